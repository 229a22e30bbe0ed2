// Work done on several threads and taken back in order.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

// Runs a three-step pipeline over a sequence of items:
//   produce(item)        on the calling thread, in order; false when there is
//                        no further item;
//   work(item, worker)   on one of `threads` worker threads (worker is 0 to
//                        threads - 1, for scratch storage of its own);
//   consume(item)        on the calling thread, in the order produced; false
//                        stops the pipeline (the items after it are dropped).
// At most 2 * threads + 2 items are in flight, so memory stays bounded. The
// result of a run is the same for every thread count whenever consume's
// effect depends only on the items and their order.
template <typename Item, typename Produce, typename Work, typename Consume>
void RunOrdered(int threads, Produce&& produce, Work&& work, Consume&& consume) {
  const size_t slots = 2 * static_cast<size_t>(threads) + 2;
  std::vector<Item> items(slots);
  std::vector<char> done(slots, 0);
  std::mutex lock;
  std::condition_variable workReady;
  std::condition_variable workDone;
  size_t produced = 0;  // items produced so far (sequence numbers 0 .. produced - 1)
  size_t taken = 0;     // items a worker has taken
  size_t consumed = 0;  // items consumed
  bool stop = false;

  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      for (;;) {
        size_t seq;
        {
          std::unique_lock<std::mutex> guard(lock);
          workReady.wait(guard, [&] { return stop || taken < produced; });
          if (stop) return;
          seq = taken++;
        }
        work(items[seq % slots], w);
        {
          std::lock_guard<std::mutex> guard(lock);
          done[seq % slots] = 1;
        }
        workDone.notify_one();
      }
    });
  }

  bool ended = false;
  for (;;) {
    while (!ended && produced - consumed < slots) {
      // The slot is free: its previous item was consumed.
      if (!produce(items[produced % slots])) {
        ended = true;
        break;
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        done[produced % slots] = 0;
        ++produced;
      }
      workReady.notify_one();
    }
    if (consumed == produced) break;
    {
      std::unique_lock<std::mutex> guard(lock);
      workDone.wait(guard, [&] { return done[consumed % slots] != 0; });
    }
    const bool more = consume(items[consumed % slots]);
    ++consumed;
    if (!more) break;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  workReady.notify_all();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace common
