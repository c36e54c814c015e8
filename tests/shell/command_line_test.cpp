// The command line the game takes, and the one line it prints for any other.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::CommandLine;
using shell::ParseCommandLine;
using shell::UsageError;

TEST(CommandLineTest, AcceptedLines) {
  struct Case {
    std::vector<std::string> words;
    int scale;
    bool help;
  };
  const Case cases[] = {
      {{}, 0, false},
      {{"--scale", "1"}, 1, false},
      {{"--scale", "4"}, 4, false},
      {{"--scale=3"}, 3, false},
      {{"--help"}, 0, true},
      {{"--scale", "2", "--help"}, 2, true},
      {{"--scale", "2", "--scale", "3"}, 3, false},  // the last one counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.window_scale, c.scale);
    EXPECT_EQ(line.help, c.help);
  }
}

TEST(CommandLineTest, RefusedLinesSayWhatIsWrongOnOneUsageLine) {
  struct Case {
    std::vector<std::string> words;
    const char* complaint;
  };
  const Case cases[] = {
      {{"--scale"}, "--scale needs a number from 1 to 4"},
      {{"--scale", "0"}, "--scale takes a whole number from 1 to 4, not '0'"},
      {{"--scale", "5"}, "not '5'"},
      {{"--scale", "-1"}, "not '-1'"},
      {{"--scale", "2x"}, "not '2x'"},
      {{"--scale", " 2"}, "not ' 2'"},
      {{"--scale", "02"}, "not '02'"},
      {{"--scale", ""}, "not ''"},
      {{"--scale="}, "not ''"},
      {{"--scales", "2"}, "unknown option '--scales'"},
      {{"-h"}, "unknown option '-h'"},
      {{"play"}, "unknown option 'play'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    try {
      ParseCommandLine(c.words);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      const std::string line = shell::UsageLine(e);
      EXPECT_NE(line.find(c.complaint), std::string::npos) << line;
      EXPECT_EQ(line.rfind("piyorakku: ", 0), 0u) << line;
      EXPECT_NE(line.find("usage: piyorakku [--scale N] [--help]"), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

}  // namespace
