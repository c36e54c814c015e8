#include "world/spawn.h"

#include "world/game_state.h"

namespace {

void AdvanceCursor() {
  game.object_cursor = game.object_cursor + 1;
  if (game.object_cursor >= kObjectCount) game.object_cursor = 0;
}

}  // namespace

void SpawnObject(int32_t x, int32_t y, int32_t kind) {
  AdvanceCursor();
  // The search goes at most ten times round the ring, so a full table ends it
  // with the cursor back where it started.
  int further = 0;
  while (game.objects[game.object_cursor].age >= 1 && further < 999) {
    AdvanceCursor();
    ++further;
  }
  if (further >= 900) return;

  GameObject& o = game.objects[game.object_cursor];
  o.age = 1;
  o.x = x;
  o.y = y;
  o.kind = kind;
  o.half_size = 25;
  o.vy = 0;
  o.hittable = 1;
  if (kind == 17) {
    o.vx = -10;
    o.points = 10;
  } else {
    o.vx = -8;
    o.points = 3;
  }
}
