#include "shell/command_line.h"

#include <string_view>

#include "shell/replay_watch.h"

namespace shell {

namespace {

constexpr std::string_view kScaleOption = "--scale";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kReplayOption = "--replay";
constexpr std::string_view kSpeedOption = "--speed";
constexpr const char* kUsage = "usage: piyorakku [--scale N] [--replay FILE [--speed N]] [--help]";

// How many bytes the UTF-8 character at the start of `text` takes when it
// is well formed and printable; 0 for a control character (C0, DEL, C1), a
// stray or overlong byte, a surrogate or a truncated sequence.
size_t PrintableCharacterLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7f ? 1 : 0;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    if (lead == 0xc2) low = 0xa0;  // U+0080 to U+009F are the C1 controls
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// A word from the command line as it may be echoed to a terminal: printable
// characters as they are, every other byte as \xNN, so that an escape
// sequence in a mistyped value is shown, not obeyed. A backslash is doubled
// to keep the two apart.
std::string Escaped(std::string_view word) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  while (!word.empty()) {
    const size_t length = PrintableCharacterLength(word);
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(word[0]);
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
      word.remove_prefix(1);
      continue;
    }
    if (word[0] == '\\') shown += '\\';
    shown.append(word.substr(0, length));
    word.remove_prefix(length);
  }
  return shown;
}

// A whole number from 1 to kMaxWindowScale, written as plain digits.
int ParseScale(std::string_view value) {
  if (value.size() == 1 && value[0] >= '1' && value[0] <= '0' + kMaxWindowScale) return value[0] - '0';
  throw UsageError("--scale takes a whole number from 1 to " + std::to_string(kMaxWindowScale) + ", not '" +
                   Escaped(value) + "'");
}

int ParseSpeed(std::string_view value) {
  if (value.size() == 1 && IsWatchSpeed(value[0] - '0')) return value[0] - '0';
  throw UsageError("--speed takes 1, 2 or 4, not '" + Escaped(value) + "'");
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  bool speed_given = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == kHelpOption) {
      line.help = true;
    } else if (word == kScaleOption) {
      if (i + 1 == words.size()) throw UsageError("--scale needs a number from 1 to " + std::to_string(kMaxWindowScale));
      line.window_scale = ParseScale(words[++i]);
    } else if (word.size() > kScaleOption.size() && word.substr(0, kScaleOption.size() + 1) == "--scale=") {
      line.window_scale = ParseScale(word.substr(kScaleOption.size() + 1));
    } else if (word == kReplayOption) {
      if (i + 1 == words.size()) throw UsageError("--replay needs a replay file");
      line.replay = words[++i];
      if (line.replay.empty()) throw UsageError("--replay needs a replay file");
    } else if (word == kSpeedOption) {
      if (i + 1 == words.size()) throw UsageError("--speed needs 1, 2 or 4");
      line.speed = ParseSpeed(words[++i]);
      speed_given = true;
    } else {
      throw UsageError("unknown option '" + Escaped(word) + "'");
    }
  }
  if (speed_given && line.replay.empty()) throw UsageError("--speed is for watching a replay: --replay FILE --speed N");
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
         "  --replay FILE  watch the round kept in FILE instead of playing; the\n"
         "             record is neither read nor written\n"
         "  --speed N  watch it N times faster, N 1, 2 or 4\n"
         "  --help     print this help and exit\n"
         "\n"
         "Beside the record the game keeps best-round.replay, the round of the high\n"
         "score, and last-round.replay, the round that ended last.\n";
}

}  // namespace shell
