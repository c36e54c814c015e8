#pragma once
// The game's command line: `piyorakku [--scale N] [--replay FILE [--speed N]]`
// and `piyorakku --help`.
#include <stdexcept>
#include <string>
#include <vector>

namespace shell {

// The largest window scale a player may ask for.
constexpr int kMaxWindowScale = 4;

struct CommandLine {
  int window_scale = 0;  // 1 to kMaxWindowScale; 0 when not asked for (the display's own factor)
  bool help = false;     // print the help text and exit
  std::string replay;    // a replay file to watch instead of playing; empty: play
  int speed = 1;         // how fast the replay plays: 1, 2 or 4
};

// A command line the game does not take; what() says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the words after the program's name. Throws UsageError for an
// unknown word, a missing --scale value or one outside 1 to kMaxWindowScale,
// a --replay without its file, a --speed other than 1, 2 or 4, or a --speed
// without --replay.
CommandLine ParseCommandLine(const std::vector<std::string>& words);

// The one line printed on standard error for a refused command line.
std::string UsageLine(const UsageError& error);

// The usage and the options, for --help.
std::string UsageText();

}  // namespace shell
