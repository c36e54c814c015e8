#pragma once
// The effect table: five parallel arrays of 256 slots, of which AddEffect
// fills slots 0 to 49 in ring order. Global game state, loop thread only.
#include <array>
#include <cstdint>
#include <string>

constexpr int kEffectSlots = 256;
constexpr int kEffectRing = 50;  // AddEffect writes slots 0..49 only

struct EffectTable {
  std::array<std::string, kEffectSlots> effect_text;  // UTF-8
  std::array<int32_t, kEffectSlots> effect_age{};     // 0 free, 1 queued, 2.. drawn
  std::array<int32_t, kEffectSlots> effect_x{};
  std::array<int32_t, kEffectSlots> effect_y{};
  std::array<int32_t, kEffectSlots> effect_kind{};
  int32_t effect_cursor = 0;  // the slot written by the latest AddEffect
};

extern EffectTable effects;

// Queues an effect in the slot after effect_cursor (1, 2, ..., 49, 0, ...),
// replacing whatever the slot held.
void AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text);
// Frees every slot (a round's start); texts, places, kinds and the cursor stay.
void ClearEffectAges();
