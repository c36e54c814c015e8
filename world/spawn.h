#pragma once
// Putting a new enemy into the object table. Loop thread only.
#include <cstdint>

// Fills the next free slot after object_cursor (ring order) with an object of
// `kind` (1 or 17) at (x, y). With every slot live nothing changes, not even
// the cursor.
void SpawnObject(int32_t x, int32_t y, int32_t kind);
