#include "world/spawn.h"

#include <gtest/gtest.h>

#include "world/game_state.h"

namespace {

class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override { game = GameWorld{}; }
  void FillAllBut(int free_slot) {
    for (int i = 0; i < kObjectCount; ++i) {
      game.objects[i] = GameObject{};
      if (i != free_slot) game.objects[i].age = 5;
    }
  }
};

TEST_F(SpawnTest, FillsTheSlotAfterTheCursorWithTheKindsValues) {
  struct Case {
    int kind, vx, points;
  } cases[] = {{1, -8, 3}, {17, -10, 10}};
  for (const Case& c : cases) {
    game = GameWorld{};
    game.object_cursor = 41;
    SpawnObject(400, 250, c.kind);
    EXPECT_EQ(game.object_cursor, 42);
    const GameObject& o = game.objects[42];
    EXPECT_EQ(o.age, 1);
    EXPECT_EQ(o.x, 400);
    EXPECT_EQ(o.y, 250);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_EQ(o.half_size, 25);
    EXPECT_EQ(o.vx, c.vx);
    EXPECT_EQ(o.vy, 0);
    EXPECT_EQ(o.hittable, 1);
    EXPECT_EQ(o.points, c.points);
  }
}

TEST_F(SpawnTest, CursorWrapsFrom99To0) {
  game.object_cursor = 99;
  SpawnObject(500, 250, 1);
  EXPECT_EQ(game.object_cursor, 0);
  EXPECT_EQ(game.objects[0].x, 500);
}

TEST_F(SpawnTest, NeverOverwritesALiveSlot) {
  game.object_cursor = 10;
  game.objects[11].age = 3;
  game.objects[11].x = 77;
  game.objects[12].age = 1;
  SpawnObject(400, 250, 1);
  EXPECT_EQ(game.object_cursor, 13);
  EXPECT_EQ(game.objects[11].x, 77);
  EXPECT_EQ(game.objects[13].age, 1);
}

TEST_F(SpawnTest, FullTableChangesNothing) {
  for (int cursor : {0, 37, 99}) {
    FillAllBut(-1);
    game.object_cursor = cursor;
    const auto before = game.objects;
    SpawnObject(400, 250, 17);
    EXPECT_EQ(game.object_cursor, cursor);
    for (int i = 0; i < kObjectCount; ++i) {
      EXPECT_EQ(game.objects[i].kind, before[i].kind) << i;
      EXPECT_EQ(game.objects[i].age, before[i].age) << i;
    }
  }
}

TEST_F(SpawnTest, OneFreeSlotIsFoundFromAnyCursor) {
  for (int free_slot : {0, 50, 99}) {
    for (int cursor : {0, free_slot, (free_slot + 1) % 100, (free_slot + 99) % 100, 63}) {
      FillAllBut(free_slot);
      game.object_cursor = cursor;
      SpawnObject(400, 250, 1);
      EXPECT_EQ(game.object_cursor, free_slot) << "cursor " << cursor;
      EXPECT_EQ(game.objects[free_slot].age, 1) << "cursor " << cursor;
    }
  }
}

}  // namespace
