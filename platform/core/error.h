#pragma once
// The platform's base exception class: every failure the platform and the
// game raise derives from it, so the message loop can show any of them.
#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform
