// The effects' part of a frame: ageing, the dark bomb's path and blast, and
// the random numbers the square bursts take.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/fake_round_view.h"
#include "world/effect_table.h"
#include "world/game_state.h"
#include "world/random.h"

namespace {

using world::AddEffect;
using world::ClearEffectAges;
using world::Cue;
using world::EffectKind;
using world::Enemy;
using world::EnemyKind;
using world::game;

class EffectStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorld();
    world::SetRandomSeed(1234);
  }

  void Frame() { world::StepEffects(view); }

  // Puts a live, hittable enemy into the enemy table.
  Enemy& PutEnemy(int slot, int32_t x, int32_t y, int32_t points) {
    Enemy& enemy = game.enemies[static_cast<std::size_t>(slot)];
    enemy = Enemy{};
    enemy.age = 3;
    enemy.hittable = true;
    enemy.x = x;
    enemy.y = y;
    enemy.points = points;
    enemy.kind = points == 10 ? EnemyKind::GoldenMouse : EnemyKind::Mouse;
    enemy.half_size = 25;
    return enemy;
  }

  world::EffectTable& table = game.effects;
  FakeRoundView view;
};

TEST_F(EffectStepTest, EveryKindIsShownOnItsNumberOfFramesThenFreed) {
  struct Case {
    EffectKind kind;
    const char* text;
    int frames;
  };
  const Case cases[] = {{EffectKind::SmallDotBurst, "1", 15},   {EffectKind::ScoreText, "3Pt.", 50},
                        {EffectKind::StompSquares, "", 15},     {EffectKind::DarkBomb, "", 30},
                        {EffectKind::ChainText, "ｶﾁｶ→ｺﾝﾎﾞ12Pt.", 50}, {EffectKind::BlastSquares, "", 15},
                        {EffectKind::MediumDotBurst, "1", 15},  {EffectKind::LargeDotBurst, "1", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ResetWorld();
    view.Clear();
    std::vector<int32_t> ages;
    view.on_effect = [&](const world::ShownEffect& shown) {
      EXPECT_EQ(shown.kind, c.kind);
      EXPECT_EQ(shown.x, 200);
      EXPECT_EQ(shown.text, c.text);
      ages.push_back(shown.age);
    };
    AddEffect(200, 150, c.kind, c.text);
    ASSERT_EQ(table.age[1], 1);
    for (int f = 1; f < c.frames; ++f) {
      Frame();
      ASSERT_EQ(table.age[1], f + 1) << "frame " << f;
    }
    Frame();  // shown at age frames + 1, then freed
    EXPECT_EQ(table.age[1], 0);
    Frame();
    ASSERT_EQ(ages.size(), static_cast<std::size_t>(c.frames)) << "shown once a frame while it lives";
    EXPECT_EQ(ages.front(), 2);
    EXPECT_EQ(ages.back(), c.frames + 1);
    // A bomb that finds no enemy still plays its blast.
    EXPECT_EQ(view.cues, c.kind == EffectKind::DarkBomb ? std::vector<Cue>{Cue::Blast} : std::vector<Cue>{});
  }
}

TEST_F(EffectStepTest, BombRisesHoversAndDropsOnItsOwnPath) {
  // Where the 300 x 380 picture's top-left lands, 190 above its centre.
  const std::vector<int> top = {140, 95, 65, 35, 22, 9, 4, -1, -6, -11, -16, -21, -16, -11, -6,
                                4,   14, 38, 62, 86, 126, 166, 206, 246, 286, 326, 366, 406, 446};
  int32_t shown_y = 0;
  view.on_effect = [&](const world::ShownEffect& shown) {
    EXPECT_EQ(shown.x, 200);
    shown_y = shown.y;
  };
  AddEffect(200, 375, EffectKind::DarkBomb, "");
  for (size_t f = 0; f < top.size(); ++f) {
    SCOPED_TRACE(f + 2);
    Frame();
    ASSERT_EQ(table.y[1] - 190, top[f]);
    EXPECT_EQ(shown_y, table.y[1]) << "shown where it moved to";
  }
  Frame();  // age 31: no move, shown once more, then freed
  EXPECT_EQ(table.y[1] - 190, 446);
  EXPECT_EQ(shown_y - 190, 446);
  EXPECT_EQ(table.age[1], 0);
}

TEST_F(EffectStepTest, BlastOnTheTwelfthFrameDownsAndScoresEveryHittableEnemy) {
  game.combo = 2;
  game.last_three_stomped = {false, true, true};  // two stomps in the air: the blast must not make them three
  PutEnemy(3, 120, 250, 3);
  PutEnemy(10, 300, 250, 10);
  Enemy& falling = PutEnemy(20, 150, 260, 3);
  falling.hittable = false;  // already downed: not downed again and earns nothing
  game.enemies[30].hittable = true;  // a free slot keeps its old hittable
  PutEnemy(99, 390, 250, 3);

  AddEffect(200, 375, EffectKind::DarkBomb, "");  // slot 1
  for (int f = 1; f <= 11; ++f) Frame();
  EXPECT_TRUE(view.cues.empty());
  EXPECT_TRUE(game.enemies[3].hittable);

  view.Clear();
  Frame();  // the twelfth frame: age 13
  EXPECT_EQ(view.cues, std::vector<Cue>{Cue::Blast});
  EXPECT_FALSE(game.enemies[3].hittable);
  EXPECT_FALSE(game.enemies[10].hittable);
  EXPECT_FALSE(game.enemies[99].hittable);
  EXPECT_TRUE(game.enemies[30].hittable);
  // The k-th enemy downed pays points x (c + k): 3x2 + 10x3 + 3x4.
  EXPECT_EQ(game.score, 6 + 30 + 12);
  EXPECT_EQ(game.combo, 5);
  EXPECT_EQ(game.combo_timer, 50);
  EXPECT_EQ(game.last_three_stomped, (std::array<bool, 3>{false, true, true}));
  EXPECT_EQ(game.chain_count, 0);

  // Each downed enemy leaves its bomb burst, then its score text; they lie
  // above the bomb's slot, so the walk showed them on this very frame.
  const EffectKind kinds[] = {EffectKind::BlastSquares, EffectKind::ScoreText, EffectKind::BlastSquares,
                              EffectKind::ScoreText,    EffectKind::BlastSquares, EffectKind::ScoreText};
  const int32_t xs[] = {120, 300, 390};
  const char* texts[] = {"6Pt.", "30Pt.", "12Pt."};
  for (std::size_t e = 0; e < 6; ++e) {
    const std::size_t slot = 2 + e;
    SCOPED_TRACE(slot);
    EXPECT_EQ(table.kind[slot], kinds[e]);
    EXPECT_EQ(table.age[slot], 2);
    if (kinds[e] == EffectKind::BlastSquares) {
      EXPECT_EQ(table.x[slot], xs[e / 2]);
      EXPECT_EQ(table.text[slot], "");
      EXPECT_EQ(view.Count("effect 9 age 2 " + std::to_string(xs[e / 2]) + ",250"), 1);
    } else {
      EXPECT_EQ(table.text[slot], texts[e / 2]);
      EXPECT_EQ(table.y[slot], 240);
    }
  }
  EXPECT_EQ(table.age[1], 13);
  EXPECT_EQ(view.IndexOf("effect 7 age 13 200,169"), 0) << "the bomb shows before the blast it sets off";

  for (int f = 13; f <= 40; ++f) Frame();
  EXPECT_EQ(view.cues.size(), 1u);  // one blast only
}

TEST_F(EffectStepTest, BlastEffectsInLowerSlotsStartOnTheNextFrame) {
  PutEnemy(0, 100, 250, 3);
  table.cursor = 48;
  AddEffect(200, 375, EffectKind::DarkBomb, "");  // slot 49
  for (int f = 1; f <= 12; ++f) Frame();
  EXPECT_EQ(table.kind[0], EffectKind::BlastSquares);
  EXPECT_EQ(table.kind[1], EffectKind::ScoreText);
  EXPECT_EQ(table.age[0], 1);
  EXPECT_EQ(table.age[1], 1);
  EXPECT_EQ(view.Count("effect 9 age 2 100,250"), 0);
  Frame();
  EXPECT_EQ(table.age[0], 2);
  EXPECT_EQ(view.Count("effect 9 age 2 100,250"), 1);
}

TEST_F(EffectStepTest, BlastThatOverwritesTheBombStillScoresEveryEnemy) {
  game.combo = 1;
  for (int i = 0; i < 30; ++i) PutEnemy(i, 10 * i, 250, 3);
  AddEffect(200, 375, EffectKind::DarkBomb, "");  // slot 1
  for (int f = 1; f <= 12; ++f) Frame();

  // 60 effects queued by the blast: the 50th lands in the bomb's own slot,
  // which then holds a fresh effect, neither shown nor freed this frame.
  int32_t expected = 0;
  for (int k = 0; k < 30; ++k) expected += 3 * (1 + k);
  EXPECT_EQ(game.score, expected);
  EXPECT_EQ(game.combo, 31);
  EXPECT_EQ(table.cursor, 11);
  EXPECT_EQ(table.age[1], 1);
  EXPECT_NE(table.kind[1], EffectKind::DarkBomb);
  EXPECT_EQ(LiveEffectSlots().size(), 50u);
  for (int f = 0; f < 60; ++f) Frame();
  EXPECT_EQ(view.cues.size(), 1u);
}

TEST_F(EffectStepTest, StartBeforeTheTwelfthFrameRemovesTheBomb) {
  PutEnemy(5, 100, 250, 3);
  AddEffect(200, 375, EffectKind::DarkBomb, "");
  for (int f = 1; f <= 11; ++f) Frame();
  ClearEffectAges();
  view.Clear();
  for (int f = 0; f < 20; ++f) Frame();
  EXPECT_TRUE(view.cues.empty());
  EXPECT_TRUE(view.log.empty()) << "nothing left to show";
  EXPECT_TRUE(game.enemies[5].hittable);
  EXPECT_EQ(game.score, 0);
}

// Each square burst takes 30 numbers of the world's sequence a frame, and
// is handed the sequence as it found it, to draw its squares at those
// numbers; no other kind takes any.
TEST_F(EffectStepTest, SquareBurstsTakeThirtyRandomNumbersAFrame) {
  AddEffect(60, 20, EffectKind::SmallDotBurst, "1");
  AddEffect(200, 150, EffectKind::BlastSquares, "");
  AddEffect(100, 100, EffectKind::ScoreText, "3Pt.");
  AddEffect(100, 100, EffectKind::StompSquares, "");
  AddEffect(200, 375, EffectKind::DarkBomb, "");
  std::vector<uint32_t> found;
  view.on_effect = [&](const world::ShownEffect& shown) { found.push_back(shown.random_state); };
  world::SetRandomSeed(77);
  Frame();

  world::RandomSequence expected{77};
  std::vector<uint32_t> states;
  states.push_back(expected.state);  // the dot burst
  states.push_back(expected.state);  // the blast squares
  expected.Skip(30);
  states.push_back(expected.state);  // the score text
  states.push_back(expected.state);  // the stomp squares
  expected.Skip(30);
  states.push_back(expected.state);  // the bomb
  EXPECT_EQ(found, states);
  EXPECT_EQ(game.random.state, expected.state);
}

}  // namespace
