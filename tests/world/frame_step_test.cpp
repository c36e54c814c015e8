#include "world/frame_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "support/fake_world_host.h"
#include "world/game_state.h"
#include "world/world_host.h"

namespace {

using world::Enemy;
using world::EnemyKind;
using world::game;
using world::StepFrame;

constexpr platform::Color kHero = 0x000001;
constexpr platform::Color kAfter[3] = {0x000002, 0x000004, 0x000008};
constexpr platform::Color kEnemy = 0x000100;
constexpr platform::Color kRare = 0x000200;

class FrameStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorld();
    world::ResetForRound();
    game.record.combo = 1;  // past the round's first frame
    host.PaintSprite(world::kHeroinePicture, kHero);
    host.PaintSprite(world::kMousePicture, kEnemy);
    for (int k = 0; k < 3; ++k) host.PaintSprite(world::kFirstAfterimagePicture + k, kAfter[k]);
    host.PaintSprite(world::kGoldenMousePicture, kRare);
  }
  Enemy& Put(std::size_t slot, EnemyKind kind, int x, int y, int vx) {
    Enemy& enemy = game.enemies[slot];
    enemy = Enemy{.points = kind == EnemyKind::GoldenMouse ? 10 : 3, .hittable = 1, .x = x, .y = y, .vx = vx, .half_size = 25, .age = 1, .kind = kind};
    return enemy;
  }
  FakeWorldHost host;
};

TEST_F(FrameStepTest, JumpArcAndLanding) {
  game.jump_request = 1;
  std::vector<int> ys;
  for (int frame = 1; frame <= 10; ++frame) {
    StepFrame(host);
    ys.push_back(game.record.hero_y);
    EXPECT_EQ(game.jump_request, 2) << frame;
  }
  EXPECT_EQ(ys, (std::vector<int>{240, 232, 226, 222, 220, 222, 226, 232, 240, 250}));
  EXPECT_EQ(host.Count("cue 3:1.wav"), 1);
  EXPECT_EQ(game.record.jump_phase, 11);

  game.last_three = {1, 1, 0};
  StepFrame(host);
  EXPECT_EQ(game.record.hero_y, 250);
  EXPECT_EQ(game.record.hero_vy, 0);
  EXPECT_EQ(game.record.jump_phase, 0);
  EXPECT_EQ(game.jump_request, 0);
  EXPECT_EQ(game.last_three, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(FrameStepTest, StompOnTheLandingFrameBouncesHer) {
  game.jump_request = 1;
  for (int frame = 1; frame <= 10; ++frame) StepFrame(host);
  ASSERT_EQ(game.record.jump_phase, 11);
  host.log.clear();
  // The hit pass sees the enemy where it stood before it moves.
  Enemy& o = Put(40, EnemyKind::Mouse, 112, 250, -8);
  StepFrame(host);
  EXPECT_EQ(o.hittable, 0);
  EXPECT_EQ(game.record.jump_phase, 2) << "the arc restarts at 1 and counts on";
  EXPECT_EQ(game.record.hero_y, 240);
  EXPECT_EQ(game.record.lives, 3);
  ASSERT_GE(host.log.size(), 3u);
  EXPECT_EQ(host.log[0], "cue 0:pan.wav");
  EXPECT_EQ(host.log[1], "effect 6 112,250");
  EXPECT_EQ(host.Count("cue 3:yahoo.wav"), 1);
  // Downed: it moved with its old speed this frame and falls from the next.
  EXPECT_EQ(o.x, 104);
  EXPECT_EQ(o.vx, 0);
  EXPECT_EQ(o.vy, 3);
  StepFrame(host);
  EXPECT_EQ(o.x, 104);
  EXPECT_EQ(o.y, 253);
}

TEST_F(FrameStepTest, RareStompGivesALifeAndSoundsLast) {
  game.record.jump_phase = 3;
  game.record.hero_y = 240;
  Put(7, EnemyKind::GoldenMouse, 100, 250, -10);
  StepFrame(host);
  EXPECT_EQ(game.record.lives, 4);
  EXPECT_EQ(host.log[0], "cue 0:pan.wav");
  std::vector<std::string> cues;
  for (const auto& e : host.log)
    if (e.rfind("cue ", 0) == 0) cues.push_back(e);
  ASSERT_GE(cues.size(), 3u);
  EXPECT_EQ(cues.back(), "cue 2:rare.wav");
}

TEST_F(FrameStepTest, TwoEnemiesStompedInOneFrame) {
  game.record.jump_phase = 8;
  game.record.hero_y = 240;
  Put(3, EnemyKind::Mouse, 105, 250, -8);
  Put(60, EnemyKind::Mouse, 95, 250, -8);
  StepFrame(host);
  EXPECT_EQ(game.enemies[3].hittable, 0);
  EXPECT_EQ(game.enemies[60].hittable, 0);
  EXPECT_EQ(host.Count("cue 0:pan.wav"), 2);
  // Slots are tested from 99 down.
  EXPECT_EQ(host.log[1], "effect 6 95,250");
}

TEST_F(FrameStepTest, GroundHitStartsTheHurtCountdownAndBlinking) {
  Enemy& o = Put(0, EnemyKind::Mouse, 100, 250, 0);  // parked on her
  std::vector<int> states, lives;
  std::vector<bool> drawn;
  for (int frame = 0; frame < 10; ++frame) {
    game.tick = frame;
    StepFrame(host);
    states.push_back(game.record.hero_state);
    lives.push_back(game.record.lives);
    // The heroine's own colour bit at her centre, clear of the enemy's bit.
    drawn.push_back((host.field.Pixel(100, 240) & kHero) != 0);
  }
  EXPECT_EQ(states, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 9}));
  EXPECT_EQ(lives, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 1}));
  // Hurt (state 2 or more) she shows on even ticks only; at state 1 always.
  EXPECT_EQ(drawn, (std::vector<bool>{true, false, true, false, true, false, true, false, true, false}));
  EXPECT_EQ(o.hittable, 1) << "the enemy walks on";
  EXPECT_EQ(host.Count("cue 1:nya.wav"), 2);
  EXPECT_EQ(host.end_rounds, 0);
}

TEST_F(FrameStepTest, TrailAdvancesOnlyWhenSheIsDrawn) {
  game.trail_x = {0, 11, 12, 13};
  game.trail_y = {0, 21, 22, 23};
  game.record.hero_state = 5;
  game.tick = 1;  // odd: hidden
  StepFrame(host);
  EXPECT_EQ(game.trail_x, (std::array<int32_t, 4>{0, 11, 12, 13}));
  game.tick = 2;
  StepFrame(host);
  EXPECT_EQ(game.trail_x, (std::array<int32_t, 4>{100, 100, 11, 12}));
  EXPECT_EQ(game.trail_y, (std::array<int32_t, 4>{250, 250, 21, 22}));
}

TEST_F(FrameStepTest, LastLifeEndsTheRoundAndTheFrameGoesOn) {
  game.record.lives = 1;
  Put(5, EnemyKind::Mouse, 110, 250, -8);
  Put(6, EnemyKind::Mouse, 95, 250, -8);  // a second touch in the same pass does not hurt again
  StepFrame(host);
  EXPECT_EQ(host.end_rounds, 1);
  EXPECT_EQ(game.record.lives, 0);
  const auto end = std::find(host.log.begin(), host.log.end(), "end");
  const auto animate = std::find(host.log.begin(), host.log.end(), "animate");
  EXPECT_LT(end, animate) << "effects still run after the end of the round";
  EXPECT_EQ(game.enemies[5].x, 102) << "enemies still move";
}

TEST_F(FrameStepTest, DarkBombFlightFallsBackToTheGround) {
  game.record.hero_y = -10;
  game.record.jump_phase = 1;
  std::vector<int> ys;
  for (int frame = 1; frame <= 23; ++frame) {
    StepFrame(host);
    ys.push_back(game.record.hero_y);
  }
  EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + 7), (std::vector<int>{-20, -28, -34, -38, -40, -38, -34}));
  EXPECT_EQ(ys[20], 232);  // -40 + 16 * 17
  EXPECT_EQ(ys[21], 250);  // clamped in the 22nd frame
  EXPECT_EQ(game.record.jump_phase, 0);  // landed in the 23rd
}

TEST_F(FrameStepTest, ClicksDuringABounce) {
  struct Case {
    int phase;
    int lift;
  } cases[] = {{2, 10}, {5, 10}, {6, 0}, {9, 0}};
  for (const Case& c : cases) {
    SetUp();
    game.record.jump_phase = c.phase;
    game.record.hero_y = 200;
    game.jump_request = 1;
    StepFrame(host);
    // The arc restarts at phase 1 (speed -10) after the optional lift.
    EXPECT_EQ(game.record.hero_y, 200 - c.lift - 10) << "phase " << c.phase;
    EXPECT_EQ(game.record.jump_phase, 2);
    EXPECT_EQ(game.jump_request, 2);
  }
}

TEST_F(FrameStepTest, EnemiesLeaveTheFieldAndTheirSlotsAreCleared) {
  Enemy& walker = Put(0, EnemyKind::Mouse, 400, 250, -8);
  walker.y = 150;  // out of her way
  int frames = 0;
  while (walker.age >= 1 && frames < 100) {
    StepFrame(host);
    ++frames;
  }
  EXPECT_EQ(frames, 54);
  EXPECT_EQ(walker.x, 400 - 8 * 54) << "kept until the next frame's sweep";
  StepFrame(host);
  EXPECT_EQ(walker.x, 0);
  EXPECT_EQ(walker.kind, EnemyKind::None);

  Enemy& faller = Put(1, EnemyKind::Mouse, 300, 322, 0);
  faller.hittable = 0;
  faller.vy = 3;
  StepFrame(host);
  EXPECT_EQ(faller.age, 2) << "centre at 325 is still in";
  StepFrame(host);
  EXPECT_EQ(faller.age, 0) << "centre at 328 has left the field";
}

TEST_F(FrameStepTest, GroundLinesSlideInAndRest) {
  std::vector<int> first;
  for (int frame = 0; frame < 12; ++frame) {
    StepFrame(host);
    first.push_back(game.ground_slide_x);
  }
  EXPECT_EQ(first, (std::vector<int>{381, 251, 174, 129, 103, 87, 78, 73, 70, 70, 70, 70}));
  const struct {
    int x, y;
    platform::Color c;
  } pixels[] = {{70, 250, 0xFF00FF}, {69, 250, 0},        {54, 253, 0xDD00DD}, {53, 253, 0},
                {6, 262, 0x770077},  {5, 262, 0},         {399, 256, 0xBB00BB}, {300, 259, 0x990099},
                {300, 251, 0}};
  for (const auto& p : pixels) EXPECT_EQ(host.field.Pixel(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST_F(FrameStepTest, ClearsBothCanvasesAndComposesTheOverlayLast) {
  host.field.canvas().brush.color = 0x123456;
  host.field.canvas().FillRect(0, 0, 400, 300);
  host.overlay.canvas().brush.color = 0x654321;
  host.overlay.canvas().FillRect(0, 0, 400, 300);
  host.on_animate = [&] {
    host.overlay.SetPixel(300, 20, 0x010000);
    host.field.SetPixel(300, 20, 0x000101);
  };
  StepFrame(host);
  EXPECT_EQ(host.field.Pixel(300, 20), 0x010101u);
  EXPECT_EQ(host.field.Pixel(300, 21), 0u);
  EXPECT_EQ(host.overlay.Pixel(300, 21), 0u);
}

TEST_F(FrameStepTest, SpritesAreOrCombinedAwayFromTheBordersAndPastedAtThem) {
  platform::Bitmap field(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) field.SetPixel(x, y, 0x000100);
  platform::Bitmap sprite(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sprite.SetPixel(x, y, 0x000011);
  sprite.SetPixel(0, 3, 0x000000);
  sprite.transparent = true;

  world::DrawSprite(field.canvas(), sprite, 10, 10, 2);  // top-left (8, 8): OR copy, black included
  EXPECT_EQ(field.Pixel(8, 8), 0x000111u);
  EXPECT_EQ(field.Pixel(8, 11), 0x000100u);
  EXPECT_EQ(field.Pixel(12, 12), 0x000100u);

  world::DrawSprite(field.canvas(), sprite, 3, 10, 2);  // left edge at 1: transparent paste
  EXPECT_EQ(field.Pixel(1, 8), 0x000011u);
  EXPECT_EQ(field.Pixel(1, 11), 0x000100u);

  world::DrawSprite(field.canvas(), sprite, 10, 3, 2);  // top edge at 1
  EXPECT_EQ(field.Pixel(8, 1), 0x000011u);
}

}  // namespace
