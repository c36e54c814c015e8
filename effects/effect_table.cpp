#include "effects/effect_table.h"

EffectTable effects;
