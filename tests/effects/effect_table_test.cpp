/*
 * Checks how the effect table hands out its slots, using the global table that the fixture resets
 * before each test. AddEffect steps the cursor first and then writes at it, so slots fill 1 to 49,
 * then 0, and an overwrite needs no free slot. Clearing touches the ages alone.
 */
#include "effects/effect_table.h"

#include <gtest/gtest.h>

#include <string>

#include "effects/fake_host.h"

namespace {

class EffectTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWorld(); }
};

TEST_F(EffectTableTest, SlotsFromProgramStartRunOneToFortyNineThenZero) {
  AddEffect(10, 20, 4, "3Pt.");
  EXPECT_EQ(effects.effect_cursor, 1);
  EXPECT_EQ(effects.effect_age[1], 1);
  EXPECT_EQ(effects.effect_x[1], 10);
  EXPECT_EQ(effects.effect_y[1], 20);
  EXPECT_EQ(effects.effect_kind[1], 4);
  EXPECT_EQ(effects.effect_text[1], "3Pt.");
  EXPECT_EQ(effects.effect_age[0], 0);

  // With slot 1 taken above, these 48 adds bring the cursor to 49, the last slot before it wraps.
  for (int n = 2; n <= 49; ++n) AddEffect(n, 0, 6, "");
  EXPECT_EQ(effects.effect_cursor, 49);
  AddEffect(50, 0, 6, "");  // the 50th
  EXPECT_EQ(effects.effect_cursor, 0);
  EXPECT_EQ(effects.effect_x[0], 50);
  EXPECT_EQ(LiveSlots().size(), 50u);
  for (int i = kEffectRing; i < kEffectSlots; ++i) ASSERT_EQ(effects.effect_age[i], 0) << i;
}

TEST_F(EffectTableTest, FiftyFirstEffectReplacesTheOldestLiveOneOutright) {
  AddEffect(1, 1, 7, "");  // slot 1
  // These 49 adds fill slots 2 to 49 and then 0, so the cursor's next step lands on slot 1 again.
  for (int n = 0; n < 49; ++n) AddEffect(0, 0, 4, "x");
  effects.effect_age[1] = 12;  // the bomb is mid-flight
  effects.effect_y[1] = 100;

  AddEffect(5, 6, 4, "new");
  EXPECT_EQ(effects.effect_cursor, 1);
  EXPECT_EQ(effects.effect_age[1], 1);
  EXPECT_EQ(effects.effect_kind[1], 4);
  EXPECT_EQ(effects.effect_x[1], 5);
  EXPECT_EQ(effects.effect_y[1], 6);
  EXPECT_EQ(effects.effect_text[1], "new");
  EXPECT_EQ(LiveSlots().size(), 50u);
}

TEST_F(EffectTableTest, StartFreesEverySlotAndTheCursorRunsOn) {
  for (int n = 0; n < 7; ++n) AddEffect(n, n + 1, 3, "1");
  effects.effect_age[200] = 5;  // never written by AddEffect, but the walk would read it
  ClearEffectAges();

  EXPECT_TRUE(LiveSlots().empty());
  EXPECT_EQ(effects.effect_cursor, 7);
  EXPECT_EQ(effects.effect_x[7], 6);
  EXPECT_EQ(effects.effect_y[7], 7);
  EXPECT_EQ(effects.effect_kind[7], 3);
  EXPECT_EQ(effects.effect_text[7], "1");

  // The cursor stayed at 7, so the next effect takes slot 8 although slot 1 is free too.
  AddEffect(0, 0, 4, "");
  EXPECT_EQ(LiveSlots(), std::vector<int>{8});
}

}  // namespace
