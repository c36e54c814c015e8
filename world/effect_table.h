#pragma once
// The effects in play: five parallel arrays of 256 slots, of which AddEffect
// fills slots 0 to 49 in ring order. They belong to the round's rules, not
// only to its picture: the dark bomb blasts on its effect's twelfth frame,
// and every square burst takes random numbers from the world's sequence
// while it shows. effects/ draws them. Loop thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/effect_kind.h"

namespace world {

class RoundView;

constexpr int kEffectSlots = 256;
constexpr int kEffectRing = 50;  // AddEffect writes slots 0..49 only

struct EffectTable {
  std::array<std::string, kEffectSlots> text;  // UTF-8
  std::array<int32_t, kEffectSlots> age{};     // 0 free, 1 queued, 2.. shown
  std::array<int32_t, kEffectSlots> x{};
  std::array<int32_t, kEffectSlots> y{};
  std::array<EffectKind, kEffectSlots> kind{};
  std::size_t cursor = 0;  // the slot written by the latest AddEffect
};

// Queues an effect in the slot after the cursor (1, 2, ..., 49, 0, ...),
// replacing whatever the slot held.
void AddEffect(int32_t x, int32_t y, EffectKind kind, const std::string& text);
// Frees every slot (a round's start); texts, places, kinds and the cursor stay.
void ClearEffectAges();

// The effects' part of a frame: every live effect ages by one and is shown,
// in slot order; the dark bomb moves and, on its twelfth frame, blasts every
// enemy; a square burst takes its 30 random numbers; an effect past its last
// frame is freed.
void StepEffects(RoundView& view);

// The frame on which an effect of `kind` is shown for the last time.
int32_t LastShownAge(EffectKind kind);

}  // namespace world
