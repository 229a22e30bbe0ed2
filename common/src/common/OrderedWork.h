// Work done on several threads and taken back in order.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/OnThreads.h"
#include "common/ProgramStart.h"

namespace common {

// Runs a three-step pipeline over a sequence of items:
//   produce(item)        on the calling thread, in order; false when there is
//                        no further item;
//   work(item, worker)   on one of `threads` worker threads (worker is 0 to
//                        threads - 1, for scratch storage of its own);
//   consume(item)        on the calling thread, in the order produced; false
//                        stops the pipeline (the items after it are dropped).
// At most 2 * workers + 2 items are in flight, so memory stays bounded. The
// result of a run is the same for every thread count whenever consume's
// effect depends only on the items and their order, so a worker the system
// cannot start (no memory for its stack) leaves the work to those that
// started; when none can, the run ends as out of memory.
//
// The items live in `items`, which a caller that runs the pipeline again
// keeps: the next run reuses them and the memory they hold, where fresh
// items would fault in fresh pages on the reading thread.
template <typename Item, typename Produce, typename Work, typename Consume>
void RunOrdered(std::vector<Item>& items, int threads, Produce&& produce, Work&& work,
                Consume&& consume) {
  // Sized once the workers are started; they touch neither before an item
  // is produced.
  size_t slots = 0;
  std::vector<char> done;
  std::mutex lock;
  std::condition_variable workReady;
  std::condition_variable workDone;
  size_t produced = 0;  // items produced so far (sequence numbers 0 .. produced - 1)
  size_t taken = 0;     // items a worker has taken
  size_t consumed = 0;  // items consumed
  bool stop = false;

  auto serve = [&](int w) {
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
  };
  std::vector<std::thread> workers;
  while (static_cast<int>(workers.size()) < threads) {
    const int w = static_cast<int>(workers.size());
    if (!StartThread(workers, [&serve, w] { serve(w); })) break;
  }
  if (workers.empty()) OutOfMemory();
  slots = 2 * workers.size() + 2;
  // No move of an Item, which may not have one.
  if (items.size() < slots) items = std::vector<Item>(slots);
  done.assign(slots, 0);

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

template <typename Item, typename Produce, typename Work, typename Consume>
void RunOrdered(int threads, Produce&& produce, Work&& work, Consume&& consume) {
  std::vector<Item> items;
  RunOrdered(items, threads, std::forward<Produce>(produce), std::forward<Work>(work),
             std::forward<Consume>(consume));
}

}  // namespace common
