// Tests of Tolvane's options and echo.
#include <gtest/gtest.h>

#include "Tolvane/Options.h"

using namespace tolvane;

namespace {
std::string Echo(const Settings& settings) {
  testing::internal::CaptureStdout();
  PrintParameters(settings);
  return testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(TolvaneOptions, EchoShowsTheConsensusLineOnlyWhenSet) {
  Settings settings;
  const char* args[] = {"Tolvane", "-i", "a.sam", "-f", "r.fa", "-o",  "t.txt",
                        "-q",      "-5", "-l",    "-3", "-r",   "1000"};
  testing::internal::CaptureStdout();
  ASSERT_EQ(ArgsParse(13, args, settings), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Echo(settings),
            "RUN PARAMETERS\ninput file: a.sam\nreference: r.fa\noutput file: t.txt\n"
            "base quality threshold: 20\nmapping quality threshold: -5\n"
            "left read trimming: -3\nright read trimming: 1000\n\n");
  Settings debugSettings;
  const char* debug[] = {"Tolvane", "debug"};
  ASSERT_EQ(ArgsParse(2, debug, debugSettings), 0);
  EXPECT_EQ(Echo(debugSettings),
            "RUN PARAMETERS\ninput file: sam.test\nreference: ref.test\noutput file: out.test\n"
            "output FASTA: seq.test\nbase quality threshold: 20\nmapping quality threshold: 20\n"
            "left read trimming: 0\nright read trimming: 0\n\n");
}

TEST(TolvaneOptions, RequiredOptionsInOrder) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"Tolvane"}, "Invalid arguments. Specify SAM file.\n"},
      {{"Tolvane", "-i", "a"}, "Invalid arguments. Specify reference sequence.\n"},
      {{"Tolvane", "-i", "a", "-f", "b"}, "Invalid arguments. Specify output file.\n"},
      {{"Tolvane", "-Q", "41"}, "Invalid -Q base quality threshold.\n"},
  };
  for (const Case& c : cases) {
    Settings settings;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ArgsParse(static_cast<int>(c.args.size()), c.args.data(), settings), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
}
