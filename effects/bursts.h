#pragma once
// The burst kinds of the effect table, drawn on the overlay: dot bursts
// (small, medium, large) and square bursts (stomp, blast). Each call draws
// one burst at age `age` centred on (x, y). Loop thread only.
#include <cstdint>
#include <string_view>

#include "world/effect_kind.h"
#include "world/random.h"

namespace platform {
class Canvas;
}

namespace effects {

using world::EffectKind;

// Six rings of dots on a spiral; `scheme` is the slot's text, "1" for the
// pink-and-red scheme; `tick` picks the fill shade.
void DrawDotBurst(platform::Canvas& overlay, EffectKind kind, int32_t age, int32_t x, int32_t y,
                  std::string_view scheme, int32_t tick);
// Six rings of five squares at random angles: the 30 numbers that follow
// `random` (a copy of the world's sequence as the burst found it).
void DrawSquareBurst(platform::Canvas& overlay, EffectKind kind, int32_t age, int32_t x, int32_t y,
                     world::RandomSequence random);

// The point at `degrees` and distance `rho` from (x, y), with the game's own
// 3.1415 for pi and the products truncated toward zero.
struct BurstPoint {
  int32_t x;
  int32_t y;
};
BurstPoint PointAt(int32_t x, int32_t y, int32_t degrees, int32_t rho);

}  // namespace effects
