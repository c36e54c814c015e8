#pragma once
#include <cstdint>

namespace platform {

// A 24-bit colour written 0xBBGGRR: blue in the high byte, red in the low byte.
using Color = uint32_t;

constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;

}  // namespace platform
