#pragma once
// The message of the mixer error an action raises, or "no error".
#include <functional>
#include <string>

#include "mixer/wavemix.h"

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EWaveMixError& e) {
    return e.what();
  }
  return "no error";
}
