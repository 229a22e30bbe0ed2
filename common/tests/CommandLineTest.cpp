// Tests of the shared command-line convention.
#include <gtest/gtest.h>

#include "common/CommandLine.h"

namespace {
// Runs ParseCommandLine on a small option table whose entries write into the members of
// TestSettings. Parse captures what is printed and returns it with the status and the settings, so
// a test can check all three from one call. Failing command lines must give status 1 and one exact
// message; passing ones print nothing and leave their values in the settings.
struct TestSettings {
  std::string Text;
  std::string Required;
  int32_t Quality = 20;
  int32_t Number = 0;
  int32_t Threads = 1;
  bool Switch = false;
  bool Debug = false;
};

void Debug(TestSettings& settings) { settings.Debug = true; }

const common::OptionSpec<TestSettings> kOptions[] = {
    {'t', &TestSettings::Text},
    {'i', &TestSettings::Required},
    {'Q', &TestSettings::Quality, common::CheckQualityRange},
    {'n', &TestSettings::Number},
    {'h', &TestSettings::Switch},
    {'w', &TestSettings::Threads, common::CheckThreadCount},
};
const common::RequiredOption<TestSettings> kRequired[] = {{&TestSettings::Required, "need -i\n"}};
const common::CommandLineSpec<TestSettings> kSpec = {kOptions, kRequired, Debug};

struct Result {
  int status;
  std::string printed;
  TestSettings settings;
};

Result Parse(std::vector<const char*> args) {
  // The parser gets a full argv, so the program name goes in front and the cases list only what
  // follows it.
  args.insert(args.begin(), "prog");
  TestSettings settings;
  testing::internal::CaptureStdout();
  int status =
      common::ParseCommandLine(static_cast<int>(args.size()), args.data(), kSpec, settings);
  return {status, testing::internal::GetCapturedStdout(), settings};
}
}  // namespace

// The message says -t although this table binds the check to 'w': its text does not follow the
// option's letter.
const char* const kBadThreads = "Invalid -t thread count: use 0 for every core, or 1 to 1024.\n";

// Some cases hold two errors, and the message shows which is found first: "-Q -1" without -i
// reports the quality, not the missing option. An empty value for -i counts as missing.
TEST(ParseCommandLine, ErrorsInTheirOrder) {
  struct Case {
    std::vector<const char*> args;
    const char* printed;
  } cases[] = {
      {{}, "need -i\n"},
      {{"Debug"}, "Invalid number of arguments.\n"},
      {{"-i", "x", "-t"}, "Invalid number of arguments.\n"},
      {{"-ix", "a"}, "Invalid use of argument flags.\n"},
      {{"-i", "a", "value", "-t"}, "Invalid use of argument flags.\n"},
      {{"-i", "a", "debug", "x"}, "Invalid use of argument flags.\n"},
      {{"-Q", "41", "-i", "x"}, "Invalid -Q base quality threshold.\n"},
      {{"-Q", "-1"}, "Invalid -Q base quality threshold.\n"},
      {{"-Q", "99999999999", "-i", "x"}, "Invalid -Q base quality threshold.\n"},
      {{"-i", ""}, "need -i\n"},
      {{"-w", "abc", "-i", "x"}, kBadThreads},
      {{"-i", "x", "-w", "-1"}, kBadThreads},
      {{"-i", "x", "-w", "99999999999"}, kBadThreads},
      {{"-i", "x", "-w", "1025"}, kBadThreads},
      {{"-i", "x", "-w", "2x"}, kBadThreads},
      {{"-i", "x", "-w", ""}, kBadThreads},
      {{"-i", "x", "-w", " 2"}, kBadThreads},
  };
  for (const Case& c : cases) {
    Result r = Parse(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.printed, c.printed);
  }
}

// Flags and values are taken in pairs, so the first -t gets the value "-i", which the later "-t
// last" replaces. The unknown "--" and "-z" are passed over with their values, and -h turns its
// switch on even with the value 0.
TEST(ParseCommandLine, StoresValues) {
  Result r = Parse({"-i", "in", "-Q", "25x", "-n", "-5", "-t", "-i", "--", "skipped", "-z", "v",
                    "-h", "0", "-t", "last"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(r.settings.Required, "in");
  EXPECT_EQ(r.settings.Quality, 25);
  EXPECT_EQ(r.settings.Number, -5);
  EXPECT_EQ(r.settings.Text, "last");
  EXPECT_TRUE(r.settings.Switch);
  // Text without digits converts to 0, which lies in the quality range and passes; the thread
  // count refuses such text.
  Result letters = Parse({"-i", "x", "-Q", "abc"});
  EXPECT_EQ(letters.status, 0);
  EXPECT_EQ(letters.settings.Quality, 0);
  EXPECT_EQ(Parse({"-i", "x", "-Q", "40"}).status, 0);
  for (const char* threads : {"0", "1", "0016", "1024"}) {
    Result counted = Parse({"-i", "x", "-w", threads});
    EXPECT_EQ(counted.status, 0) << threads;
    EXPECT_EQ(counted.settings.Threads, std::stoi(threads));
  }
}

TEST(ParseCommandLine, DebugAloneSkipsEveryCheck) {
  Result r = Parse({"debug"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.settings.Debug);
}
