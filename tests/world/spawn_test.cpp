/*
 * Checks which slot of the shared enemy table SpawnEnemy takes and what it writes there. Each test
 * sets the cursor and some slots' ages in the global game state by hand, spawns, then reads both
 * back. The search starts at the slot after the cursor, passes live slots, wraps at the end of the
 * table and leaves the cursor on the slot it filled. The fixture resets that state before each
 * test, so the tests don't depend on their order.
 */
#include "world/spawn.h"

#include <gtest/gtest.h>

#include "world/game_state.h"

namespace {

using world::Enemy;
using world::EnemyKind;
using world::game;
using world::kEnemySlots;
using world::SpawnEnemy;

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override { world::ResetState(); }
  // Every slot live but `free_slot`; kEnemySlots leaves none free.
  void FillAllBut(std::size_t free_slot) {
    for (std::size_t i = 0; i < kEnemySlots; ++i) {
      game.enemies[i] = Enemy{};
      if (i != free_slot) game.enemies[i].age = 5;
    }
  }
};

TEST_F(SpawnTest, FillsTheSlotAfterTheCursorWithTheKindsValues) {
  struct Case {
    EnemyKind kind;
    int vx, points;
  } cases[] = {{EnemyKind::Mouse, -8, 3}, {EnemyKind::GoldenMouse, -10, 10}};
  for (const Case& c : cases) {
    // SetUp runs once per test, not per case: without this reset the first case's enemy would
    // still hold slot 42 and the second would land elsewhere.
    world::ResetState();
    game.spawn_cursor = 41;
    SpawnEnemy(400, 250, c.kind);
    EXPECT_EQ(game.spawn_cursor, 42);
    const Enemy& enemy = game.enemies[42];
    EXPECT_EQ(enemy.age, 1);
    EXPECT_EQ(enemy.x, 400);
    EXPECT_EQ(enemy.y, 250);
    EXPECT_EQ(enemy.kind, c.kind);
    EXPECT_EQ(enemy.half_size, 25);
    EXPECT_EQ(enemy.vx, c.vx);
    EXPECT_EQ(enemy.vy, 0);
    EXPECT_TRUE(enemy.hittable);
    EXPECT_EQ(enemy.points, c.points);
  }
}

TEST_F(SpawnTest, CursorWrapsFrom99To0) {
  game.spawn_cursor = 99;
  SpawnEnemy(500, 250, EnemyKind::Mouse);
  EXPECT_EQ(game.spawn_cursor, 0);
  EXPECT_EQ(game.enemies[0].x, 500);
}

TEST_F(SpawnTest, NeverOverwritesALiveSlot) {
  // Slots 11 and 12 are live, so a search from 10 has to pass both and settle on 13.
  game.spawn_cursor = 10;
  game.enemies[11].age = 3;
  game.enemies[11].x = 77;
  game.enemies[12].age = 1;
  SpawnEnemy(400, 250, EnemyKind::Mouse);
  EXPECT_EQ(game.spawn_cursor, 13);
  EXPECT_EQ(game.enemies[11].x, 77);
  EXPECT_EQ(game.enemies[13].age, 1);
}

TEST_F(SpawnTest, FullTableChangesNothing) {
  for (const std::size_t cursor : {0u, 37u, 99u}) {
    FillAllBut(kEnemySlots);
    game.spawn_cursor = cursor;
    const auto before = game.enemies;
    SpawnEnemy(400, 250, EnemyKind::GoldenMouse);
    EXPECT_EQ(game.spawn_cursor, cursor);
    for (std::size_t i = 0; i < kEnemySlots; ++i) {
      EXPECT_EQ(game.enemies[i].kind, before[i].kind) << i;
      EXPECT_EQ(game.enemies[i].age, before[i].age) << i;
    }
  }
}

TEST_F(SpawnTest, OneFreeSlotIsFoundFromAnyCursor) {
  for (const std::size_t free_slot : {0u, 50u, 99u}) {
    // The cursor on the free slot itself is the longest search, 100 steps round; the slot after it
    // takes 99 and the slot before it, free_slot + 99, takes one.
    for (const std::size_t cursor :
         {std::size_t{0}, free_slot, (free_slot + 1) % 100, (free_slot + 99) % 100, std::size_t{63}}) {
      // Refilled for each cursor, because the previous spawn took the only free slot.
      FillAllBut(free_slot);
      game.spawn_cursor = cursor;
      SpawnEnemy(400, 250, EnemyKind::Mouse);
      EXPECT_EQ(game.spawn_cursor, free_slot) << "cursor " << cursor;
      EXPECT_EQ(game.enemies[free_slot].age, 1) << "cursor " << cursor;
    }
  }
}

}  // namespace
