#include "world/scoring.h"

// Placeholder until scoring lands.
void ScoreKill(WorldHost&, int32_t, int32_t, int32_t) {}
void CheckTriple(WorldHost&, int32_t) {}
void ScoreChain(WorldHost&, int32_t, int32_t, int32_t) {}
