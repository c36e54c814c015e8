#pragma once
// The golden replays of tests/world/golden/: rounds recorded from scripts by
// the headless driver, whose results the tests pin.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "support/shipped_waves.h"

namespace support {

inline constexpr const char* kGoldenReplays[] = {"golden-mouse", "dark-bomb", "last-life", "bomb-and-last-life"};

inline std::string GoldenReplayPath(const std::string& name) {
  return (SourceFolder() / "tests" / "world" / "golden" / (name + ".replay")).string();
}

// The bytes of golden replay `name`.
inline std::string ReadGoldenReplay(const std::string& name) {
  std::ifstream in(GoldenReplayPath(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open the golden replay " + GoldenReplayPath(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace support
