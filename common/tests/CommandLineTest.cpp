#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {
std::string gText;
std::string gRequired;
int32_t gQuality = 20;
int32_t gNumber = 0;
bool gSwitch = false;
bool gDebug = false;

void Debug() { gDebug = true; }

const OptionSpec kOptions[] = {
    {'t', OptionKind::Text, &gText},
    {'i', OptionKind::Text, &gRequired},
    {'Q', OptionKind::Integer, &gQuality, true},
    {'n', OptionKind::Integer, &gNumber},
    {'h', OptionKind::Switch, &gSwitch},
};
const RequiredOption kRequired[] = {{&gRequired, "need -i\n"}};
const CommandLineSpec kSpec = {kOptions, 5, kRequired, 1, Debug};

struct Result {
  int status;
  std::string printed;
};

Result Parse(std::vector<const char*> args) {
  gText.clear();
  gRequired.clear();
  gQuality = 20;
  gNumber = 0;
  gSwitch = gDebug = false;
  args.insert(args.begin(), "prog");
  testing::internal::CaptureStdout();
  int status = ParseCommandLine(static_cast<int>(args.size()), args.data(), kSpec);
  return {status, testing::internal::GetCapturedStdout()};
}
}  // namespace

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
  };
  for (const Case& c : cases) {
    Result r = Parse(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.printed, c.printed);
  }
}

TEST(ParseCommandLine, StoresValues) {
  Result r = Parse({"-i", "in", "-Q", "25x", "-n", "-5", "-t", "-i", "--", "skipped", "-z", "v",
                    "-h", "0", "-t", "last"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(gRequired, "in");
  EXPECT_EQ(gQuality, 25);
  EXPECT_EQ(gNumber, -5);
  EXPECT_EQ(gText, "last");
  EXPECT_TRUE(gSwitch);
  EXPECT_EQ(Parse({"-i", "x", "-Q", "abc"}).status, 0);
  EXPECT_EQ(gQuality, 0);
  EXPECT_EQ(Parse({"-i", "x", "-Q", "40"}).status, 0);
}

TEST(ParseCommandLine, DebugAloneSkipsEveryCheck) {
  Result r = Parse({"debug"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(gDebug);
}
