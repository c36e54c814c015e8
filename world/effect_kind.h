#pragma once
// The kinds of short-lived effect the world queues and the effect animator
// draws, named for what each draws. The values are what the effect table
// and the headless driver's lines carry.
#include <cstdint>

namespace world {

enum class EffectKind : int32_t {
  SmallDotBurst = 3,   // chain bonus at a low combo: nine dots a ring, on the overlay
  ScoreText = 4,       // "<points>Pt." rising from a downed enemy
  StompSquares = 6,    // squares bursting from a stomped enemy, on the overlay
  DarkBomb = 7,        // the dark bomb's picture; blasts every enemy on its twelfth frame
  ChainText = 8,       // "ｶﾁｶ→ｺﾝﾎﾞ<points>Pt." rising near the top left
  BlastSquares = 9,    // larger, brighter squares from an enemy the dark bomb downs
  MediumDotBurst = 10, // chain bonus at a higher combo: twelve dots a ring
  LargeDotBurst = 11,  // chain bonus at a high combo: sixteen dots a ring
};

}  // namespace world
