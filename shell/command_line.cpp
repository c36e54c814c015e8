#include "shell/command_line.h"

#include <string_view>

namespace shell {

namespace {

constexpr std::string_view kScaleOption = "--scale";
constexpr std::string_view kHelpOption = "--help";
constexpr const char* kUsage = "usage: piyorakku [--scale N] [--help]";

// A whole number from 1 to kMaxWindowScale, written as plain digits.
int ParseScale(std::string_view value) {
  if (value.size() == 1 && value[0] >= '1' && value[0] <= '0' + kMaxWindowScale) return value[0] - '0';
  throw UsageError("--scale takes a whole number from 1 to " + std::to_string(kMaxWindowScale) + ", not '" +
                   std::string(value) + "'");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == kHelpOption) {
      line.help = true;
    } else if (word == kScaleOption) {
      if (i + 1 == words.size()) throw UsageError("--scale needs a number from 1 to " + std::to_string(kMaxWindowScale));
      line.window_scale = ParseScale(words[++i]);
    } else if (word.size() > kScaleOption.size() && word.substr(0, kScaleOption.size() + 1) == "--scale=") {
      line.window_scale = ParseScale(word.substr(kScaleOption.size() + 1));
    } else {
      throw UsageError("unknown option '" + std::string(word) + "'");
    }
  }
  return line;
}

std::string UsageLine(const UsageError& error) { return "piyorakku: " + std::string(error.what()) + "; " + kUsage; }

std::string UsageText() {
  return std::string(kUsage) +
         "\n"
         "\n"
         "ぴよらっく☆: a round chick jumps on mice in a 60-second arcade game.\n"
         "Free software under the zlib licence, its pictures and sounds included.\n"
         "\n"
         "options:\n"
         "  --scale N  show the window N times larger, N from 1 to 4 (pixels repeated,\n"
         "             clicks mapped back); without it, the normal size, enlarged only\n"
         "             by a high-density display's own factor\n"
         "  --help     print this help and exit\n";
}

}  // namespace shell
