/*
 * Checks where new effects land in the table and what is left of them once they are freed.
 * AddEffect moves the cursor on by one, wrapping from 49 to 0, and writes the slot it then points
 * at, whatever that slot held. An age of 0 marks a slot as free. All tests share the table inside
 * the global game state, so each begins by resetting the world.
 */
#include "world/effect_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_round_view.h"
#include "world/game_state.h"

namespace {

using world::AddEffect;
using world::ClearEffectAges;
using world::EffectKind;
using world::kEffectRing;
using world::kEffectSlots;

class EffectTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWorld(); }

  world::EffectTable& table = world::game.effects;
};

TEST_F(EffectTableTest, SlotsFromProgramStartRunOneToFortyNineThenZero) {
  AddEffect(10, 20, EffectKind::ScoreText, "3Pt.");
  EXPECT_EQ(table.cursor, 1);
  EXPECT_EQ(table.age[1], 1);
  EXPECT_EQ(table.x[1], 10);
  EXPECT_EQ(table.y[1], 20);
  EXPECT_EQ(table.kind[1], EffectKind::ScoreText);
  EXPECT_EQ(table.text[1], "3Pt.");
  EXPECT_EQ(table.age[0], 0);

  // With the first effect these 48 make 49, so the next wraps to slot 0, which the cursor's start
  // at 0 had skipped.
  for (int n = 2; n <= 49; ++n) AddEffect(n, 0, EffectKind::StompSquares, "");
  EXPECT_EQ(table.cursor, 49);
  AddEffect(50, 0, EffectKind::StompSquares, "");  // the 50th
  EXPECT_EQ(table.cursor, 0);
  EXPECT_EQ(table.x[0], 50);
  EXPECT_EQ(LiveEffectSlots().size(), 50u);
  for (std::size_t i = kEffectRing; i < kEffectSlots; ++i) ASSERT_EQ(table.age[i], 0) << i;
}

TEST_F(EffectTableTest, FiftyFirstEffectReplacesTheOldestLiveOneOutright) {
  AddEffect(1, 1, EffectKind::DarkBomb, "");  // slot 1
  // These fill slots 2 to 49, then 0, so the next effect falls on the bomb in slot 1.
  for (int n = 0; n < 49; ++n) AddEffect(0, 0, EffectKind::ScoreText, "x");
  table.age[1] = 12;  // the bomb is mid-flight
  table.y[1] = 100;

  AddEffect(5, 6, EffectKind::ScoreText, "new");
  EXPECT_EQ(table.cursor, 1);
  EXPECT_EQ(table.age[1], 1);
  EXPECT_EQ(table.kind[1], EffectKind::ScoreText);
  EXPECT_EQ(table.x[1], 5);
  EXPECT_EQ(table.y[1], 6);
  EXPECT_EQ(table.text[1], "new");
  EXPECT_EQ(LiveEffectSlots().size(), 50u);
}

TEST_F(EffectTableTest, StartFreesEverySlotAndTheCursorRunsOn) {
  for (int n = 0; n < 7; ++n) AddEffect(n, n + 1, EffectKind::SmallDotBurst, "1");
  table.age[200] = 5;  // never written by AddEffect, but the walk would read it
  ClearEffectAges();

  EXPECT_TRUE(LiveEffectSlots().empty());
  EXPECT_EQ(table.cursor, 7);
  // The last pass, n = 6, wrote slot 7; clearing sets only ages to 0, so its other fields stay.
  EXPECT_EQ(table.x[7], 6);
  EXPECT_EQ(table.y[7], 7);
  EXPECT_EQ(table.kind[7], EffectKind::SmallDotBurst);
  EXPECT_EQ(table.text[7], "1");

  AddEffect(0, 0, EffectKind::ScoreText, "");
  EXPECT_EQ(LiveEffectSlots(), std::vector<int>{8});
}

// The table is part of the world: putting the world back to its program
// start empties it, cursor and all.
TEST_F(EffectTableTest, ResetStateEmptiesTheTable) {
  for (int n = 0; n < 5; ++n) AddEffect(n, n, EffectKind::ChainText, "x");
  world::ResetState();
  EXPECT_TRUE(LiveEffectSlots().empty());
  EXPECT_EQ(table.cursor, 0);
  // Slot 1 again, where a mere clearing of ages would have led to slot 6.
  AddEffect(0, 0, EffectKind::ScoreText, "");
  EXPECT_EQ(LiveEffectSlots(), std::vector<int>{1});
}

}  // namespace
