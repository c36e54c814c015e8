#pragma once
// The headless driver's script of inputs: one input a line, "<ms> start",
// "<ms> click left|middle|right", "<ms> key enter yes|no", "<ms> close";
// '#' starts a comment. Tools outside the code write these scripts, so the
// language stays as it is.
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window/controls.h"

namespace headless {

// A script line that cannot be read; the message names the file and the line.
class SimScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SimInput {
  enum class Kind { Start, Click, Key, Close };
  int64_t ms = 0;  // virtual milliseconds since start-up
  Kind kind = Kind::Start;
  platform::MouseButton button = platform::MouseButton::Left;  // Click
  bool yes = false;                                             // Key: the answer to the question
  int line = 0;
};

// The inputs in time order; those of one time in file order. `file_name`
// only names the script in error messages.
std::vector<SimInput> ParseSimScript(std::istream& in, const std::string& file_name);
std::vector<SimInput> ReadSimScript(const std::string& path);

}  // namespace headless
