#pragma once
// Turning downed enemies into points: the kill itself, the stomp history and
// the chain bonus. Loop thread only.
#include <cstdint>

class WorldHost;

void ScoreKill(WorldHost& host, int32_t x, int32_t y, int32_t base);
void CheckTriple(WorldHost& host, int32_t mark);
void ScoreChain(WorldHost& host, int32_t x, int32_t y, int32_t base);
