#include "effects/effect_table.h"

namespace effects {

EffectTable table;

void ResetState() { table = EffectTable{}; }

void AddEffect(int32_t x, int32_t y, EffectKind kind, const std::string& text) {
  // The ring deliberately skips the state test: with 50 slots taken, the
  // oldest queued effect gives way to the new one at once.
  table.cursor = table.cursor + 1;
  if (table.cursor > kEffectRing - 1) table.cursor = 0;
  const std::size_t slot = table.cursor;
  table.age[slot] = 1;
  table.x[slot] = x;
  table.y[slot] = y;
  table.kind[slot] = kind;
  table.text[slot] = text;
}

void ClearEffectAges() { table.age.fill(0); }

}  // namespace effects
