#include "world/spawn.h"

#include <algorithm>

#include "world/game_state.h"

#include "world/random.h"

namespace world {

namespace {

constexpr int32_t kSpawnX = 400;  // the field's right edge

void AdvanceCursor() {
  game.spawn_cursor = game.spawn_cursor + 1;
  if (game.spawn_cursor >= kEnemySlots) game.spawn_cursor = 0;
}

}  // namespace

void SpawnEnemy(int32_t x, int32_t y, EnemyKind kind) {
  AdvanceCursor();
  // The search goes at most ten times round the ring, so a full table ends it
  // with the cursor back where it started.
  int further = 0;
  while (game.enemies[game.spawn_cursor].age >= 1 && further < 999) {
    AdvanceCursor();
    ++further;
  }
  if (further >= 900) return;

  Enemy& enemy = game.enemies[game.spawn_cursor];
  enemy.age = 1;
  enemy.x = x;
  enemy.y = y;
  enemy.kind = kind;
  enemy.half_size = 25;
  enemy.vy = 0;
  enemy.hittable = true;
  if (kind == EnemyKind::GoldenMouse) {
    enemy.vx = -10;
    enemy.points = 10;
  } else {
    enemy.vx = -8;
    enemy.points = 3;
  }
}

void SpawnOnSchedule() {
  // The schedule tightens every six seconds of the round.
  const int32_t level = game.round_seconds / 6;
  const int32_t period = std::max(20 - level, 10);
  const int32_t odds = std::max(3 - level, 1);
  // The random number is drawn only on a matching tick, so the sequence a
  // seed gives depends on nothing else.
  if (game.tick % period == 1 && world::Random(odds) == 0) SpawnEnemy(kSpawnX, kGroundY, EnemyKind::Mouse);
  if (game.tick % 300 == 0) SpawnEnemy(kSpawnX, kGroundY, EnemyKind::GoldenMouse);
}

}  // namespace world
