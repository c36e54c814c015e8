#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/bursts.h"
#include "effects/effect_animator.h"
#include "support/fake_world_host.h"
#include "world/random.h"

namespace {

using effects::AddEffect;
using effects::ClearEffectAges;
using effects::EffectKind;
using effects::table;
using platform::Color;
using world::Enemy;
using world::EnemyKind;
using world::game;

class AnimateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorld();
    world::SetRandomSeed(1234);
  }

  void Frame() { animator.AnimateEffects(host); }

  // Puts a live, hittable enemy into the enemy table.
  Enemy& PutEnemy(int slot, int32_t x, int32_t y, int32_t points) {
    Enemy& enemy = game.enemies[static_cast<std::size_t>(slot)];
    enemy = Enemy{};
    enemy.age = 3;
    enemy.hittable = 1;
    enemy.x = x;
    enemy.y = y;
    enemy.points = points;
    enemy.kind = points == 10 ? EnemyKind::GoldenMouse : EnemyKind::Mouse;
    enemy.half_size = 25;
    return enemy;
  }

  bool OverlayIsBlack() const {
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if (host.overlay.Pixel(x, y) != 0) return false;
    return true;
  }

  FakeWorldHost host;
  effects::EffectAnimator animator;
};

TEST_F(AnimateTest, EveryKindIsDrawnOnItsNumberOfFramesThenFreed) {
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
    AddEffect(200, 150, c.kind, c.text);
    ASSERT_EQ(table.age[1], 1);
    for (int f = 1; f < c.frames; ++f) {
      Frame();
      ASSERT_EQ(table.age[1], f + 1) << "frame " << f;
    }
    Frame();  // drawn at age frames + 1, then freed
    EXPECT_EQ(table.age[1], 0);
    // A bomb that finds no enemy still plays its blast.
    EXPECT_EQ(host.cues.size(), c.kind == EffectKind::DarkBomb ? 1u : 0u);
    host.cues.clear();
  }
}

TEST_F(AnimateTest, BombRisesHoversAndDropsOnItsOwnPath) {
  // A 300 x 380 picture with one lit pixel at its top-left corner marks where
  // the picture's top-left lands.
  platform::Bitmap& bomb = *host.pictures[world::kDarkBombPicture];
  bomb.SetSize(300, 380);
  bomb.SetPixel(0, 0, 0x000F00);
  const std::vector<int> top = {140, 95, 65, 35, 22, 9, 4, -1, -6, -11, -16, -21, -16, -11, -6,
                                4,   14, 38, 62, 86, 126, 166, 206, 246, 286, 326, 366, 406, 446};
  AddEffect(200, 375, EffectKind::DarkBomb, "");
  for (size_t f = 0; f < top.size(); ++f) {
    host.field.canvas().brush.color = 0x0000F0;
    host.field.canvas().FillRect(0, 0, 400, 300);
    Frame();
    SCOPED_TRACE(f + 2);
    ASSERT_EQ(table.y[1] - 190, top[f]);
    if (top[f] >= 0 && top[f] < 300) {
      // OR-ed onto the field: the field's red survives beside the picture's green.
      EXPECT_EQ(host.field.Pixel(50, top[f]), 0x000FF0u);
      EXPECT_EQ(host.field.Pixel(51, top[f]), 0x0000F0u);
    }
  }
  Frame();  // age 31: no move, drawn once more, then freed
  EXPECT_EQ(table.y[1] - 190, 446);
  EXPECT_EQ(table.age[1], 0);
}

TEST_F(AnimateTest, BlastOnTheTwelfthFrameDownsAndScoresEveryHittableEnemy) {
  game.record.combo = 2;
  game.last_three = {0, 1, 1};  // two stomps in the air: the blast must not make them three
  PutEnemy(3, 120, 250, 3);
  PutEnemy(10, 300, 250, 10);
  Enemy& falling = PutEnemy(20, 150, 260, 3);
  falling.hittable = 0;  // already downed: not downed again and earns nothing
  game.enemies[30].hittable = 1;  // a free slot keeps its old hittable
  PutEnemy(99, 390, 250, 3);

  AddEffect(200, 375, EffectKind::DarkBomb, "");  // slot 1
  for (int f = 1; f <= 11; ++f) Frame();
  EXPECT_TRUE(host.cues.empty());
  EXPECT_EQ(game.enemies[3].hittable, 1);

  Frame();  // the twelfth frame: age 13
  ASSERT_EQ(host.cues.size(), 1u);
  EXPECT_EQ(host.cues[0], (std::pair<int, std::string>{world::kBonusChannel, "crap3.wav"}));
  EXPECT_EQ(game.enemies[3].hittable, 0);
  EXPECT_EQ(game.enemies[10].hittable, 0);
  EXPECT_EQ(game.enemies[99].hittable, 0);
  EXPECT_EQ(game.enemies[30].hittable, 1);
  // The k-th enemy downed pays points x (c + k): 3x2 + 10x3 + 3x4.
  EXPECT_EQ(game.record.score, 6 + 30 + 12);
  EXPECT_EQ(game.record.combo, 5);
  EXPECT_EQ(game.combo_timer, 50);
  EXPECT_EQ(game.last_three, (std::array<int32_t, 3>{0, 1, 1}));
  EXPECT_EQ(game.record.chain_count, 0);

  // Each downed enemy leaves its bomb burst, then its score text; they lie
  // above the bomb's slot, so the walk drew them on this very frame.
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
    } else {
      EXPECT_EQ(table.text[slot], texts[e / 2]);
      EXPECT_EQ(table.y[slot], 240);
    }
  }
  EXPECT_EQ(table.age[1], 13);

  for (int f = 13; f <= 40; ++f) Frame();
  EXPECT_EQ(host.cues.size(), 1u);  // one blast only
}

TEST_F(AnimateTest, BlastEffectsInLowerSlotsStartOnTheNextFrame) {
  PutEnemy(0, 100, 250, 3);
  table.cursor = 48;
  AddEffect(200, 375, EffectKind::DarkBomb, "");  // slot 49
  for (int f = 1; f <= 12; ++f) Frame();
  EXPECT_EQ(table.kind[0], EffectKind::BlastSquares);
  EXPECT_EQ(table.kind[1], EffectKind::ScoreText);
  EXPECT_EQ(table.age[0], 1);
  EXPECT_EQ(table.age[1], 1);
  Frame();
  EXPECT_EQ(table.age[0], 2);
}

TEST_F(AnimateTest, BlastThatOverwritesTheBombStillScoresEveryEnemy) {
  game.record.combo = 1;
  for (int i = 0; i < 30; ++i) PutEnemy(i, 10 * i, 250, 3);
  AddEffect(200, 375, EffectKind::DarkBomb, "");  // slot 1
  for (int f = 1; f <= 12; ++f) Frame();

  // 60 effects queued by the blast: the 50th lands in the bomb's own slot,
  // which then holds a fresh effect, neither drawn nor freed this frame.
  int32_t expected = 0;
  for (int k = 0; k < 30; ++k) expected += 3 * (1 + k);
  EXPECT_EQ(game.record.score, expected);
  EXPECT_EQ(game.record.combo, 31);
  EXPECT_EQ(table.cursor, 11);
  EXPECT_EQ(table.age[1], 1);
  EXPECT_NE(table.kind[1], EffectKind::DarkBomb);
  EXPECT_EQ(LiveEffectSlots().size(), 50u);
  for (int f = 0; f < 60; ++f) Frame();
  EXPECT_EQ(host.cues.size(), 1u);
}

TEST_F(AnimateTest, StartBeforeTheTwelfthFrameRemovesTheBomb) {
  PutEnemy(5, 100, 250, 3);
  AddEffect(200, 375, EffectKind::DarkBomb, "");
  for (int f = 1; f <= 11; ++f) Frame();
  ClearEffectAges();
  for (int f = 0; f < 20; ++f) Frame();
  EXPECT_TRUE(host.cues.empty());
  EXPECT_EQ(game.enemies[5].hittable, 1);
  EXPECT_EQ(game.record.score, 0);
}

TEST_F(AnimateTest, TextKindsPulseAndLeaveTheirFontOnTheField) {
  struct Case {
    EffectKind kind;
    int frames;  // so the age is frames + 1
    Color color;
    int size;
    bool italic;
  };
  const Case cases[] = {
      {EffectKind::ScoreText, 1, 0xBBAB91, 10, false},  // a = 2: c2
      {EffectKind::ScoreText, 4, 0x716146, 10, false},  // a = 5: c5
      {EffectKind::ScoreText, 8, 0xD0C5B3, 10, false},  // a = 9: c1
      {EffectKind::ScoreText, 9, 0xF0ECE6, 10, false},  // a = 10: c0
      {EffectKind::ChainText, 1, 0x990099, 13, true},
      {EffectKind::ChainText, 5, 0xDD00DD, 13, true},   // a = 6: c4
      {EffectKind::ChainText, 6, 0xBB00BB, 13, true},   // a = 7: c3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " frames " << c.frames);
    ResetWorld();
    AddEffect(100, 150, c.kind, "30Pt.");
    for (int f = 0; f < c.frames; ++f) Frame();
    const platform::Canvas& field = host.field.canvas();
    EXPECT_EQ(field.font.color, c.color);
    EXPECT_EQ(field.font.size, c.size);
    EXPECT_TRUE(field.font.bold);
    EXPECT_EQ(field.font.italic, c.italic);
    EXPECT_EQ(field.brush.style, platform::BrushStyle::Solid);
  }
  EXPECT_TRUE(OverlayIsBlack());
}

TEST_F(AnimateTest, ScoreTextRisesFromTwoPixelsAboveItsPlace) {
  AddEffect(100, 150, EffectKind::ScoreText, "30Pt.");
  Frame();  // age 2: top-left at (100, 148)
  int top = 300, left = 400;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (host.field.Pixel(x, y) != 0) {
        top = std::min(top, y);
        left = std::min(left, x);
      }
  ASSERT_LT(top, 300) << "nothing drawn";
  EXPECT_GE(top, 148);
  EXPECT_LT(top, 148 + 8);
  EXPECT_GE(left, 100);
  EXPECT_LT(left, 100 + 4);
  EXPECT_TRUE(OverlayIsBlack());
}

TEST_F(AnimateTest, SmallDotBurstPixels) {
  // A small dot burst at (60, 20), age 2: the innermost ring (r = 3) puts its ninth dot
  // at 450 degrees, 32 pixels out. With 3.1415 for pi, sin gives 31.99.., so
  // the dot's centre is (60, 51), not (60, 52); half-size 4.
  game.tick = 998;  // even: the pale fill
  AddEffect(60, 20, EffectKind::SmallDotBurst, "1");
  Frame();
  const platform::Bitmap& o = host.overlay;
  EXPECT_EQ(o.Pixel(60, 51), 0xAA99FFu);  // fill
  EXPECT_EQ(o.Pixel(56, 51), 0x2200CCu);  // left outline
  EXPECT_EQ(o.Pixel(63, 50), 0x2200CCu);  // right outline, last column of the box
  EXPECT_EQ(o.Pixel(64, 50), 0x000000u);  // right edge of the box is exclusive
  EXPECT_EQ(o.Pixel(60, 47), 0x2200CCu);  // top outline
  EXPECT_EQ(o.Pixel(60, 54), 0x2200CCu);  // bottom outline
  EXPECT_EQ(o.Pixel(60, 55), 0x000000u);
  EXPECT_EQ(o.Pixel(60, 20), 0x000000u);  // the centre itself stays dark

  // On an odd tick the fill is the strong shade; 999 wraps to 0, still alternating.
  for (int32_t tick : {999, 0}) {
    ResetWorld();
    host.overlay.canvas().brush.color = 0;
    host.overlay.canvas().FillRect(0, 0, 400, 300);
    game.tick = tick;
    AddEffect(60, 20, EffectKind::SmallDotBurst, "1");
    Frame();
    EXPECT_EQ(o.Pixel(60, 51), tick % 2 ? 0x5500FFu : 0xAA99FFu) << tick;
  }
}

TEST_F(AnimateTest, PointAtTruncatesTowardZero) {
  struct Case {
    int32_t degrees, rho, x, y;
  };
  // 180 degrees falls just short of pi: cos is -0.99999.. (x - 39, not - 40)
  // and sin a hair positive (0, not -1).
  const Case cases[] = {{0, 40, 140, 20}, {90, 32, 100, 51}, {180, 40, 61, 20}, {270, 40, 100, -19},
                        {45, 100, 170, 90}};
  for (const Case& c : cases) {
    const effects::BurstPoint p = effects::PointAt(100, 20, c.degrees, c.rho);
    EXPECT_EQ(p.x, c.x) << c.degrees;
    EXPECT_EQ(p.y, c.y) << c.degrees;
  }
}

TEST_F(AnimateTest, SquareBurstTakesThirtyRandomNumbersAFrame) {
  AddEffect(200, 150, EffectKind::BlastSquares, "");
  AddEffect(100, 100, EffectKind::StompSquares, "");
  table.age[1] = 13;  // the blast squares at age 14: every ring at r = 15
  world::SetRandomSeed(77);
  Frame();
  const int32_t after = world::Random(1000000);
  world::SetRandomSeed(77);
  for (int n = 0; n < 60; ++n) world::Random(60);
  EXPECT_EQ(after, world::Random(1000000));

  // Only the blast squares at r = 15 lies near (200, 150): fill 0x220044,
  // black outline; squares of half-size 2 at 55 pixels, lifted 15.
  int lit = 0;
  for (int y = 70; y < 200; ++y)
    for (int x = 140; x < 260; ++x) {
      const Color c = host.overlay.Pixel(x, y);
      if (c == 0) continue;
      ++lit;
      EXPECT_EQ(c, 0x220044u) << x << "," << y;
      EXPECT_GE(x, 200 - 57);
      EXPECT_LT(x, 200 + 57);
      EXPECT_GE(y, 150 - 72);
      EXPECT_LT(y, 150 + 42);
    }
  EXPECT_GT(lit, 0);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(host.field.Pixel(x, y), 0u);
}

}  // namespace
