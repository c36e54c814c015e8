#pragma once
// The message of the error an action raises, for tests that check it to the
// letter. Only an error of type E counts: any other exception escapes and
// fails the test as itself; no error at all gives "no error".
#include <functional>
#include <string>

namespace support {

template <typename E>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace support
