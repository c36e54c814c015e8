#pragma once
// The message of the mixer error an action raises, or "no error".
#include <functional>
#include <string>

#include "mixer/mixer.h"

namespace mixer {

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace mixer
