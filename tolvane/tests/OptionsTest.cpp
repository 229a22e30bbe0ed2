// Tests of Tolvane's options and echo.
#include <gtest/gtest.h>

#include "Tolvane/Options.h"

using namespace tolvane;

namespace {
// Returns what PrintParameters writes to stdout, so a test can compare the whole echo as one
// string. GoogleTest allows one stdout capture at a time, so callers must end theirs before
// calling this.
std::string Echo(const Settings& settings) {
  testing::internal::CaptureStdout();
  PrintParameters(settings);
  return testing::internal::GetCapturedStdout();
}
}  // namespace

// A leading minus sign does not make a value an option: -5 and -3 reach the echo as thresholds and
// trims. -Q is not given, so its line shows the default 20.
TEST(TolvaneOptions, EchoShowsTheConsensusLineOnlyWhenSet) {
  Settings settings;
  const char* args[] = {"Tolvane", "-i", "a.sam", "-f", "r.fa", "-o",  "t.txt",
                        "-q",      "-5", "-l",    "-3", "-r",   "1000"};
  // Whatever ArgsParse prints is captured and dropped, and the capture is closed before Echo opens
  // another.
  testing::internal::CaptureStdout();
  ASSERT_EQ(ArgsParse(13, args, settings), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Echo(settings),
            "RUN PARAMETERS\ninput file: a.sam\nreference: r.fa\noutput file: t.txt\n"
            "base quality threshold: 20\nmapping quality threshold: -5\n"
            "left read trimming: -3\nright read trimming: 1000\n\n");
  // Fresh settings, because the word debug alone has to supply every file name, including an
  // output FASTA that adds a line to the echo.
  Settings debugSettings;
  const char* debug[] = {"Tolvane", "debug"};
  ASSERT_EQ(ArgsParse(2, debug, debugSettings), 0);
  EXPECT_EQ(Echo(debugSettings),
            "RUN PARAMETERS\ninput file: sam.test\nreference: ref.test\noutput file: out.test\n"
            "output FASTA: seq.test\nbase quality threshold: 20\nmapping quality threshold: 20\n"
            "left read trimming: 0\nright read trimming: 0\n\n");
}

// Each of the first three rows supplies one more file than the row before, so the message moves on
// to the next one missing. The last row names no file and still gets the -Q message: a bad value
// is reported ahead of missing files.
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

TEST(TolvaneOptions, ConsensusAndTableOptions) {
  Settings settings;
  const char* args[] = {"Tolvane", "-i", "a.sam", "-f",   "r.fa", "-o",    "t.txt", "-c", "1",
                        "-m",      "10", "-p",    "0.75", "-F",   "0xF04", "-e",    "yes"};
  testing::internal::CaptureStdout();
  ASSERT_EQ(ArgsParse(17, args, settings), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(settings.ConsensusWithIndels());
  EXPECT_TRUE(settings.CountIndels());  // -c counts reads with indels, as -d does
  EXPECT_TRUE(settings.ExtendedTable());
  EXPECT_EQ(settings.MINDEPTH, 10);
  // The fraction is kept over a power of ten as typed: 0.75 is 75 / 100, not reduced to 3 / 4.
  EXPECT_EQ(settings.MinFraction.Numerator, 75u);
  EXPECT_EQ(settings.MinFraction.Denominator, 100u);
  EXPECT_EQ(settings.SkippedFlags(), 0xF04u);
  EXPECT_EQ(Echo(settings),
            "RUN PARAMETERS\ninput file: a.sam\nreference: r.fa\noutput file: t.txt\n"
            "base quality threshold: 20\nmapping quality threshold: 20\n"
            "left read trimming: 0\nright read trimming: 0\nconsensus with indels: 1\n"
            "minimum consensus depth: 10\nminimum consensus fraction: 0.75\n"
            "skipped FLAG bits: 0xF04\nextended table: yes\n\n");

  // The accepted forms of each value, and what they mean.
  struct Value {
    const char* flag;
    const char* text;
    uint64_t expected;  // -m the depth; -p the fraction in billionths; -F the mask
  } values[] = {
      {"-m", "0", 0},
      {"-m", "2147483647", 2147483647},
      {"-p", "1", 1000000000},
      {"-p", "0", 0},
      {"-p", ".5", 500000000},
      {"-p", "0.333333333", 333333333},
      {"-p", "1.000", 1000000000},
      {"-F", "1024", 1024},
      {"-F", "0x10", 16},
      {"-F", "0XfFfF", 65535},
  };
  for (const Value& v : values) {
    Settings parsed;
    const char* one[] = {"Tolvane", "-i", "a", "-f", "b", "-o", "c", v.flag, v.text};
    testing::internal::CaptureStdout();
    ASSERT_EQ(ArgsParse(9, one, parsed), 0) << v.flag << " " << v.text;
    testing::internal::GetCapturedStdout();
    uint64_t got = parsed.SkippedFlags();
    if (v.flag[1] == 'm') got = static_cast<uint64_t>(parsed.MINDEPTH);
    // Scaling to billionths makes different denominators comparable: 75 / 100 would give 75 *
    // 10000000 = 750000000. The division comes first and is exact for powers of ten up to 10^9,
    // which covers nine decimals.
    if (v.flag[1] == 'p')
      got = parsed.MinFraction.Numerator * (1000000000 / parsed.MinFraction.Denominator);
    EXPECT_EQ(got, v.expected) << v.flag << " " << v.text;
  }
}

// Several rows sit one step past a limit that the test above accepts: 2147483648 after 2147483647,
// 65536 and 0x10000 after 65535, ten decimals after nine. Others show that the whole text must be
// a number, so 5x and 0.5x are refused, not read up to the x.
TEST(TolvaneOptions, ConsensusAndTableValuesOutOfRange) {
  const char* depth = "Invalid -m minimum depth: use a whole number of reads, 0 or more.\n";
  const char* fraction = "Invalid -p minimum fraction: use a decimal from 0 to 1, such as 0.5.\n";
  const char* mask =
      "Invalid -F FLAG mask: use a number from 0 to 65535, decimal or 0x hexadecimal.\n";
  struct Case {
    const char* flag;
    const char* text;
    const char* message;
  } cases[] = {
      {"-m", "-1", depth},      {"-m", "ten", depth},     {"-m", "2147483648", depth},
      {"-m", "", depth},        {"-m", "5x", depth},      {"-p", "1.5", fraction},
      {"-p", "-0.1", fraction}, {"-p", "0.5x", fraction}, {"-p", "", fraction},
      {"-p", ".", fraction},    {"-p", "1e-3", fraction}, {"-p", "0.1234567891", fraction},
      {"-p", "10", fraction},   {"-F", "65536", mask},    {"-F", "0x", mask},
      {"-F", "0x10000", mask},  {"-F", "-4", mask},       {"-F", "DUP", mask},
      {"-F", "", mask},         {"-F", "0xg", mask},
  };
  for (const Case& c : cases) {
    Settings settings;
    const char* args[] = {"Tolvane", "-i", "a", "-f", "b", "-o", "c", c.flag, c.text};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ArgsParse(9, args, settings), 1) << c.flag << " '" << c.text << "'";
    // The output must equal the message exactly, so a second complaint printed after it would fail
    // the case.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.flag << " " << c.text;
  }
}
