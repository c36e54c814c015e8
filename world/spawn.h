#pragma once
// Putting new enemies into the enemy table. Loop thread only.
#include <cstdint>

#include "world/game_state.h"

namespace world {

// Fills the next free slot after spawn_cursor (ring order) with an enemy of
// `kind` at (x, y). With every slot live nothing changes, not even the cursor.
void SpawnEnemy(int32_t x, int32_t y, EnemyKind kind);

// A frame's spawns, by the tick and the round's seconds: mice come more
// often as the round goes on, a golden mouse whenever the tick is a multiple
// of 300.
void SpawnOnSchedule();

}  // namespace world
