#include "effects/effect_table.h"

EffectTable effects;

void AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text) {
  // The ring deliberately skips the state test: with 50 slots taken, the
  // oldest queued effect gives way to the new one at once.
  effects.effect_cursor = effects.effect_cursor + 1;
  if (effects.effect_cursor > kEffectRing - 1) effects.effect_cursor = 0;
  const int32_t slot = effects.effect_cursor;
  effects.effect_age[slot] = 1;
  effects.effect_x[slot] = x;
  effects.effect_y[slot] = y;
  effects.effect_kind[slot] = kind;
  effects.effect_text[slot] = text;
}

void ClearEffectAges() { effects.effect_age.fill(0); }
