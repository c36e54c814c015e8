#pragma once
// Turning downed enemies into points: the kill itself, the stomp history,
// the chain bonus and the dark bomb's blast. The high score follows the score
// wherever it rises. Loop thread only.
#include <cstdint>

namespace world {

class RoundView;

// Pays `base` times the combo, queues the rising score text near (x, y),
// raises the combo and restarts its timer.
void ScoreKill(int32_t x, int32_t y, int32_t base);
// Notes a stomp in the history of the last three; three in a row pay the
// chain bonus with its burst.
void CheckTriple(RoundView& view);
// Pays the chain bonus: `base` times the combo, with its sound and text.
void ScoreChain(RoundView& view, int32_t x, int32_t y, int32_t base);
// The dark bomb's blast: downs every hittable enemy, each with its burst of
// squares, and pays each at the combo of its turn.
void BlastEnemies(RoundView& view);

}  // namespace world
