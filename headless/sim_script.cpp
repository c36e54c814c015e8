/*
 * Turns a script of timed inputs into a list sorted by time. ReadSimScript opens the file and
 * hands the stream to ParseSimScript, which takes one bounded line at a time, cuts it into words
 * and checks them. The first bad line throws a SimScriptError naming the file and line, so a
 * caller gets the whole script or nothing.
 */
#include "headless/sim_script.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <sstream>

namespace headless {

namespace {

// A script is a few hundred short lines; these bounds are far beyond any,
// and keep a wrong file (a device that never ends, a huge log) from filling
// the memory before it is refused.
constexpr size_t kMaxScriptBytes = size_t{16} << 20;
constexpr size_t kMaxLineBytes = 4096;

SimScriptError LineError(const std::string& file, int line, const std::string& what) {
  return SimScriptError(file + ":" + std::to_string(line) + ": " + what);
}

// Accepts digits only, so a sign is refused and a time is never negative. At most 15 digits fit
// easily in an int64_t, so stoll cannot overflow; ms is left alone on failure.
bool ParseMillis(const std::string& word, int64_t& ms) {
  if (word.empty() || word.size() > 15) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  ms = std::stoll(word);
  return true;
}

// The Left returned for an unknown name is only a filler; callers must look at ok first.
platform::MouseButton ButtonNamed(const std::string& name, bool& ok) {
  ok = true;
  if (name == "left") return platform::MouseButton::Left;
  if (name == "middle") return platform::MouseButton::Middle;
  if (name == "right") return platform::MouseButton::Right;
  ok = false;
  return platform::MouseButton::Left;
}

}  // namespace

std::vector<SimInput> ParseSimScript(std::istream& in, const std::string& file_name) {
  std::vector<SimInput> inputs;
  std::string text;
  int line = 0;
  size_t total = 0;
  // One line at most kMaxLineBytes long into `text`; false at the end.
  auto next_line = [&]() {
    text.clear();
    std::streambuf* buffer = in.rdbuf();
    for (;;) {
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        in.setstate(std::ios::eofbit);
        // A last line without a newline still counts; only an empty rest ends the loop.
        return !text.empty();
      }
      // Newlines and comments count too: exactly 16 MiB passes and the next byte throws.
      if (++total > kMaxScriptBytes) {
        throw SimScriptError(file_name + ": larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
      }
      if (c == '\n') return true;
      // Checked before the byte is added, so 4096 bytes pass and one more throws. The counter goes
      // up only after the line is complete, hence line + 1.
      if (text.size() == kMaxLineBytes) {
        throw LineError(file_name, line + 1, "longer than " + std::to_string(kMaxLineBytes) + " bytes");
      }
      text += static_cast<char>(c);
    }
  };
  while (next_line()) {
    ++line;
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    // Splitting at whitespace also drops a carriage return, so files with CRLF line ends parse the
    // same.
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Blank and comment lines were counted above, which keeps the reported line numbers true to
    // the file.
    if (w.empty()) continue;

    SimInput input;
    input.line = line;
    if (!ParseMillis(w[0], input.ms)) {
      throw LineError(file_name, line, "expected a time in milliseconds, found '" + w[0] + "'");
    }
    if (w.size() < 2) throw LineError(file_name, line, "the time is not followed by an input");
    const std::string& what = w[1];
    // The number of words the input takes, its time included.
    size_t expected = 2;
    if (what == "start") {
      input.kind = SimInput::Kind::Start;
    } else if (what == "close") {
      input.kind = SimInput::Kind::Close;
    } else if (what == "click") {
      input.kind = SimInput::Kind::Click;
      // Starts as false so that a missing button gives the same error as an unknown one.
      bool ok = false;
      if (w.size() >= 3) input.button = ButtonNamed(w[2], ok);
      if (!ok) throw LineError(file_name, line, "click needs left, middle or right");
      expected = 3;
    } else if (what == "key") {
      input.kind = SimInput::Kind::Key;
      if (w.size() < 4 || w[2] != "enter" || (w[3] != "yes" && w[3] != "no")) {
        throw LineError(file_name, line, "expected 'key enter yes' or 'key enter no'");
      }
      input.yes = w[3] == "yes";
      expected = 4;
    } else {
      throw LineError(file_name, line, "unknown input '" + what + "'");
    }
    // For "100 start now" there are 3 words against 2 expected, and w[2], "now", is named.
    if (w.size() > expected) {
      throw LineError(file_name, line, "unexpected '" + w[expected] + "' after the input");
    }
    inputs.push_back(input);
  }
  if (in.bad()) throw SimScriptError(file_name + ": cannot be read");
  // Inputs are delivered in time order; those of one time in file order.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const SimInput& a, const SimInput& b) { return a.ms < b.ms; });
  return inputs;
}

std::vector<SimInput> ReadSimScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SimScriptError(path + ": cannot be opened");
  return ParseSimScript(in, path);
}

}  // namespace headless
