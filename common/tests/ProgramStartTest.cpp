// Tests of the end of a run that runs out of memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "TestFiles.h"
#include "common/OutputFile.h"
#include "common/ProgramStart.h"

namespace {
// Runs `body` in a child process whose standard output goes to `console`;
// returns its exit status (-1 when it did not exit).
template <typename Body>
int InChild(const std::string& console, Body body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    std::printf("before\n");
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
}  // namespace

TEST(OutOfMemory, EndsTheRunAndRemovesUnfinishedOutputs) {
  const std::string console = TestPath("console");
  const std::string done = TestPath("done.txt");
  const std::string partial = TestPath("partial.txt");
  const std::string compressed = TestPath("partial.txt.gz");
  const int status = InChild(console, [&] {
    // In a child, whose status is the test: a file that cannot be opened
    // ends it with a status of its own.
    common::OutputFile finished;
    if (!finished.Open(done)) _exit(3);
    finished.Write("complete\n");
    if (!finished.Close()) _exit(3);
    common::OutputFile open, gz;
    if (!open.Open(partial)) _exit(3);
    open.Write(std::string(3 << 20, 'x'));  // some of it already on disk
    if (!gz.Open(compressed)) _exit(3);
    gz.Write("half");
    common::OutOfMemory();
  });
  EXPECT_EQ(status, 1);
  // The console text before the message is kept, in order.
  EXPECT_EQ(ReadWholeFile(console), "before\nError: not enough memory.\n");
  EXPECT_EQ(ReadWholeFile(done), "complete\n");
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_FALSE(std::filesystem::exists(compressed));
}

TEST(OutOfMemory, AFailedAllocationEndsTheRun) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "an address-space limit leaves no room for the shadow memory";
  const std::string console = TestPath("console");
  const int status = InChild(console, [] {
    common::StartProgram();
    rlimit limit{size_t{256} << 20, size_t{256} << 20};
    setrlimit(RLIMIT_AS, &limit);
    // Beyond the limit: operator new fails and the handler ends the run.
    volatile char* big = new char[size_t{1} << 30];
    big[0] = 1;
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadWholeFile(console), "before\nError: not enough memory.\n");
}
