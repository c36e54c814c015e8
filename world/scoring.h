#pragma once
// Turning downed enemies into points: the kill itself, the stomp history and
// the chain bonus. Loop thread only.
#include <cstdint>

namespace world {

class WorldHost;

// Pays `base` times the combo, queues the rising score text near (x, y),
// raises the combo and restarts its timer.
void ScoreKill(WorldHost& host, int32_t x, int32_t y, int32_t base);
// Notes a hit (`mark` 1: a stomp) in the history of the last three; three
// equal marks in a row pay the chain bonus with its burst.
void CheckTriple(WorldHost& host, int32_t mark);
// Pays the chain bonus: `base` times the combo, with its sound and text.
void ScoreChain(WorldHost& host, int32_t x, int32_t y, int32_t base);

}  // namespace world
