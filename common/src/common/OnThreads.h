// Running one task on several threads at once.
#pragma once
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace common {

// Starts `body` on a new thread kept in `threads`; false when the system
// cannot start one (no memory for its stack, or a limit on threads).
template <typename Body>
[[nodiscard]] bool StartThread(std::vector<std::thread>& threads, Body&& body) {
  try {
    threads.emplace_back(std::forward<Body>(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Runs `task(index)` for index 0 to threads - 1, each on a thread of its own
// (index 0 on the caller's), and returns once all are done. An index that
// no thread could be started for runs on the caller's thread after its own.
template <typename Task>
void RunOnThreads(int threads, Task&& task) {
  std::vector<std::thread> helpers;
  int started = 1;
  while (started < threads && StartThread(helpers, [&task, started] { task(started); })) ++started;
  task(0);
  for (int index = started; index < threads; ++index) task(index);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace common
