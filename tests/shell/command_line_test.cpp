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
    // Rows that leave out the last two fields expect these values: no replay and normal speed.
    std::string replay = "";
    int speed = 1;
  };
  // A scale of 0 stands for a line without --scale; it cannot be typed, as the refused lines show.
  const Case cases[] = {
      {{}, 0, false},
      {{"--scale", "1"}, 1, false},
      {{"--scale", "4"}, 4, false},
      {{"--scale=3"}, 3, false},
      {{"--help"}, 0, true},
      {{"--scale", "2", "--help"}, 2, true},
      {{"--scale", "2", "--scale", "3"}, 3, false},  // the last one counts
      {{"--replay", "best-round.replay"}, 0, false, "best-round.replay"},
      {{"--speed", "4", "--replay", "a b.replay", "--scale", "2"}, 2, false, "a b.replay", 4},
      {{"--replay", "x", "--speed", "2"}, 0, false, "x", 2},
      {{"--replay", "--help"}, 0, false, "--help"},  // a file may have any name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // A UsageError is not caught here, so a wrongly refused line fails the test by its exception.
    const CommandLine line = ParseCommandLine(c.words);
    EXPECT_EQ(line.window_scale, c.scale);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.replay, c.replay);
    EXPECT_EQ(line.speed, c.speed);
  }
}

TEST(CommandLineTest, RefusedLinesSayWhatIsWrongOnOneUsageLine) {
  struct Case {
    std::vector<std::string> words;
    const char* complaint;
  };
  // The first --scale rows give the full complaint, later ones only its tail, since the text is
  // searched for and not compared whole. In the expected texts '\\x1b' is four visible characters,
  // while '\x1b' in the words is one byte. The literal "\xc2\x9b" "2J" is split because a hex
  // escape would otherwise take the 2 as another digit.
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
      // A value is echoed with every byte a terminal would obey written as
      // \xNN; printable UTF-8 stays as typed.
      {{"--scale", "\x1b[2J\x1b[H"}, "not '\\x1b[2J\\x1b[H'"},
      {{"\x1b]0;title\x07"}, "unknown option '\\x1b]0;title\\x07'"},
      {{"--scale=2\n3\r\t\x7f"}, "not '2\\x0a3\\x0d\\x09\\x7f'"},
      {{"--scale", "\xc2\x9b" "2J"}, "not '\\xc2\\x9b2J'"},             // the one-character CSI, U+009B
      {{"--scale", "ぴよ\xc2\xa0é"}, "not 'ぴよ\xc2\xa0é'"},               // printable, U+00A0 included
      {{"--scale", "\xff\xc0\xaf\xed\xa0\x80"}, "not '\\xff\\xc0\\xaf\\xed\\xa0\\x80'"},  // stray, overlong, surrogate
      {{"--scale", "x\xe3\x81"}, "not 'x\\xe3\\x81'"},                   // cut short at the end
      {{"--scale", "\xf0\x9f\x90\xa4"}, "not '\xf0\x9f\x90\xa4'"},     // four bytes, kept
      {{"--scale", "a\\x1b"}, "not 'a\\\\x1b'"},                        // a typed backslash is doubled
      {{"--replay"}, "--replay needs a replay file"},
      {{"--replay", ""}, "--replay needs a replay file"},
      {{"--replay", "x", "--speed"}, "--speed needs 1, 2 or 4"},
      {{"--replay", "x", "--speed", "3"}, "--speed takes 1, 2 or 4, not '3'"},
      {{"--replay", "x", "--speed", "0"}, "not '0'"},
      {{"--replay", "x", "--speed", "44"}, "not '44'"},
      {{"--speed", "2"}, "--speed is for watching a replay: --replay FILE --speed N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    try {
      ParseCommandLine(c.words);
      // Reached only when no exception came. The failure is recorded and the loop goes on to the
      // next row.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      const std::string line = shell::UsageLine(e);
      EXPECT_NE(line.find(c.complaint), std::string::npos) << line;
      // rfind from position 0 can match only at the start, so this asks that the line begins with
      // the program's name.
      EXPECT_EQ(line.rfind("piyorakku: ", 0), 0u) << line;
      EXPECT_NE(line.find("usage: piyorakku [--scale N] [--replay FILE [--speed N]] [--help]"), std::string::npos)
          << line;
      // The newline is among the refused bytes, so this also proves that the message is one line,
      // with none at its end. It does not catch U+009B, whose bytes are above 0x7f; that row's
      // expected text does.
      for (const char ch : line) {
        // Where char is signed, the first byte of ぴ, 0xe3, is negative and would count as below
        // 0x20, failing the rows whose UTF-8 is kept.
        const auto byte = static_cast<unsigned char>(ch);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << "raw control byte " << int(byte) << " in " << line;
      }
    }
  }
}

}  // namespace
