#include "effects/effect_table.h"

EffectTable effects;

// Placeholders until the effect table lands.
void AddEffect(int32_t, int32_t, int32_t, const std::string&) {}
void ClearEffectAges() {}
