// Running one task on several threads at once.
#pragma once
#include <thread>
#include <vector>

namespace common {

// Runs `task(index)` for index 0 to threads - 1, each on a thread of its own
// (index 0 on the caller's), and returns once all are done.
template <typename Task>
void RunOnThreads(int threads, Task&& task) {
  std::vector<std::thread> helpers;
  for (int index = 1; index < threads; ++index)
    helpers.emplace_back([&task, index] { task(index); });
  task(0);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace common
