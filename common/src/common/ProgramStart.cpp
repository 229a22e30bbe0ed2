// A silent standard error and the end of a run that runs out of memory.
#include "common/ProgramStart.h"

#include <htslib/hts_log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "common/StoreMemory.h"

namespace common {

namespace {
std::mutex outputsLock;
std::vector<std::string> unfinishedOutputs;
std::atomic<bool> endingForMemory{false};

void NewHandler() { OutOfMemory(); }
}  // namespace

void StartProgram() {
  hts_set_log_level(HTS_LOG_OFF);
  // htslib's CRAM codecs and its reference reader also print on their own
  // (fprintf and perror on stderr); the stream they use goes nowhere. The
  // descriptor stays as it is, for the progress line on a terminal, and so
  // that a crash report still reaches the user.
#if defined(__GLIBC__) || defined(__APPLE__)
  if (FILE* sink = std::fopen("/dev/null", "w")) stderr = sink;
#endif
  std::set_new_handler(NewHandler);
  KeepMemoryUntilExit();
}

void OutOfMemory() {
  // The first thread to run out ends the run; any other waits for the exit.
  if (endingForMemory.exchange(true)) {
    for (;;) pause();
  }
  std::fflush(stdout);
  static const char kMessage[] = "Error: not enough memory.\n";
  std::fwrite(kMessage, 1, sizeof kMessage - 1, stdout);
  std::fflush(stdout);
  // try_lock: the thread that ran out may be the one holding the lock.
  const bool locked = outputsLock.try_lock();
  for (const std::string& path : unfinishedOutputs) ::unlink(path.c_str());
  if (locked) outputsLock.unlock();
  _exit(1);
}

void OutputStarted(const std::string& path) {
  struct stat st;
  // Devices and FIFOs are not ours to remove.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> guard(outputsLock);
  unfinishedOutputs.push_back(path);
}

void OutputFinished(const std::string& path) {
  std::lock_guard<std::mutex> guard(outputsLock);
  auto it = std::find(unfinishedOutputs.begin(), unfinishedOutputs.end(), path);
  if (it != unfinishedOutputs.end()) unfinishedOutputs.erase(it);
}

int RunGuarded(int (*run)(int, const char* const*), int argc, const char* const* argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // An allocation whose size cannot even be asked for (bad_array_new_length)
    // throws without the handler.
    OutOfMemory();
  }
}

}  // namespace common
