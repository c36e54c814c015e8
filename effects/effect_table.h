#pragma once
// The effect table: five parallel arrays of 256 slots, of which AddEffect
// fills slots 0 to 49 in ring order. Global game state, loop thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/effect_kind.h"

namespace effects {

using world::EffectKind;

constexpr int kEffectSlots = 256;
constexpr int kEffectRing = 50;  // AddEffect writes slots 0..49 only

struct EffectTable {
  std::array<std::string, kEffectSlots> text;  // UTF-8
  std::array<int32_t, kEffectSlots> age{};     // 0 free, 1 queued, 2.. drawn
  std::array<int32_t, kEffectSlots> x{};
  std::array<int32_t, kEffectSlots> y{};
  std::array<EffectKind, kEffectSlots> kind{};
  std::size_t cursor = 0;  // the slot written by the latest AddEffect
};

extern EffectTable table;

// Puts the table back to its state at program start.
void ResetState();

// Queues an effect in the slot after the cursor (1, 2, ..., 49, 0, ...),
// replacing whatever the slot held.
void AddEffect(int32_t x, int32_t y, EffectKind kind, const std::string& text);
// Frees every slot (a round's start); texts, places, kinds and the cursor stay.
void ClearEffectAges();

}  // namespace effects
