#include "world/scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/fake_host.h"
#include "platform/random.h"

namespace {

class ScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorld();
    platform::SetRandomSeed(99);
  }

  // What the hit pass does for one stomp.
  void Stomp(int32_t x, int32_t y, int32_t points) {
    ScoreKill(host, x, y, points);
    CheckTriple(host, 1);
  }

  std::vector<int32_t> QueuedKinds() const {
    std::vector<int32_t> kinds;
    for (int slot = 1; slot <= effects.effect_cursor; ++slot) kinds.push_back(effects.effect_kind[slot]);
    return kinds;
  }

  FakeHost host;
};

TEST_F(ScoringTest, KillPaysAtTheCurrentComboAndRaisesIt) {
  struct Case {
    int32_t combo, max_combo, base, pts, new_max;
  };
  const Case cases[] = {
      {1, 0, 3, 3, 2}, {1, 0, 10, 10, 2}, {10, 30, 3, 30, 30}, {0, 0, 3, 0, 1},  // first frame: combo 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "combo " << c.combo << " base " << c.base);
    ResetWorld();
    game.my.combo = c.combo;
    game.my.max_combo = c.max_combo;
    game.my.score = 100;
    platform::SetRandomSeed(5);
    const int32_t r = platform::Random(60);
    platform::SetRandomSeed(5);

    ScoreKill(host, 200, 250, c.base);
    EXPECT_EQ(game.my.score, 100 + c.pts);
    EXPECT_EQ(game.my.combo, c.combo + 1);
    EXPECT_EQ(game.my.max_combo, c.new_max);
    EXPECT_EQ(game.combo_timer, 50);
    EXPECT_EQ(effects.effect_cursor, 1);
    EXPECT_EQ(effects.effect_kind[1], 4);
    EXPECT_EQ(effects.effect_x[1], 200 + r - 30);
    EXPECT_EQ(effects.effect_y[1], 240);
    EXPECT_EQ(effects.effect_text[1], std::to_string(c.pts) + "Pt.");
  }
  EXPECT_TRUE(host.cues.empty());
}

TEST_F(ScoringTest, ThreeStompsPayTheChainBonusAndAFourthPaysItAgain) {
  game.my.combo = 1;
  game.my.max_chain = 0;
  game.my.chain_count = 0;
  Stomp(120, 250, 3);
  Stomp(130, 250, 3);
  EXPECT_EQ(game.my.score, 9);
  EXPECT_TRUE(host.cues.empty());

  platform::SetRandomSeed(8);
  platform::Random(60);  // the third stomp's score text
  const int32_t r = platform::Random(60);
  platform::SetRandomSeed(8);
  Stomp(140, 250, 3);
  // 3 + 6 + 9, then the bonus at combo 4: 12.
  EXPECT_EQ(game.my.score, 30);
  EXPECT_EQ(game.my.combo, 4);
  EXPECT_EQ(game.my.chain_count, 1);
  EXPECT_EQ(game.my.max_chain, 1);
  EXPECT_EQ(QueuedKinds(), (std::vector<int32_t>{4, 4, 4, 3, 8}));
  EXPECT_EQ(effects.effect_x[4], 60);
  EXPECT_EQ(effects.effect_y[4], 20);
  EXPECT_EQ(effects.effect_text[4], "1");
  EXPECT_EQ(effects.effect_x[5], 20 + r);
  EXPECT_EQ(effects.effect_y[5], 40);
  EXPECT_EQ(effects.effect_text[5], "ｶﾁｶ→ｺﾝﾎﾞ12Pt.");
  ASSERT_EQ(host.cues.size(), 1u);
  EXPECT_EQ(host.cues[0], (std::pair<int, std::string>{4, "kantu.wav"}));
  EXPECT_EQ(game.combo_timer, 50);

  Stomp(150, 250, 3);  // 12 at combo 4, then the bonus at combo 5: 15
  EXPECT_EQ(game.my.score, 30 + 12 + 15);
  EXPECT_EQ(game.my.combo, 5);
  EXPECT_EQ(game.my.chain_count, 2);
  EXPECT_EQ(effects.effect_text[8], "ｶﾁｶ→ｺﾝﾎﾞ15Pt.");
}

TEST_F(ScoringTest, LandingBetweenStompsStartsTheCountAgain) {
  game.my.combo = 1;
  Stomp(120, 250, 3);
  Stomp(130, 250, 3);
  game.last_three = {0, 0, 0};  // she lands
  Stomp(140, 250, 3);
  Stomp(150, 250, 3);
  EXPECT_EQ(game.my.chain_count, 0);
  EXPECT_EQ(game.last_three, (std::array<int32_t, 3>{0, 1, 1}));
  Stomp(160, 250, 3);
  EXPECT_EQ(game.my.chain_count, 1);
}

TEST_F(ScoringTest, BurstKindAndChainSoundFollowTheCombo) {
  struct Case {
    int32_t combo;
    int32_t burst;
    const char* sound;
  };
  const Case cases[] = {{1, 3, "kantu.wav"},    {10, 3, "kantu.wav"},   {11, 3, "kantu2.wav"},
                        {16, 3, "kantu2.wav"},  {17, 10, "kantu2.wav"}, {19, 10, "kantu2.wav"},
                        {20, 10, "kantu3.wav"}, {33, 10, "kantu3.wav"}, {34, 11, "kantu3.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combo);
    ResetWorld();
    host.cues.clear();
    game.my.combo = c.combo;
    game.my.max_chain = 7;
    game.my.chain_count = 2;
    game.last_three = {0, 1, 1};
    CheckTriple(host, 1);
    EXPECT_EQ(effects.effect_kind[1], c.burst);
    ASSERT_EQ(host.cues.size(), 1u);
    EXPECT_EQ(host.cues[0].second, c.sound);
    EXPECT_EQ(game.my.score, 3 * c.combo);
    EXPECT_EQ(game.my.combo, c.combo);  // the bonus leaves the combo alone
    EXPECT_EQ(game.my.chain_count, 3);
    EXPECT_EQ(game.my.max_chain, 7);  // only grows past its stored best
  }
}

}  // namespace
