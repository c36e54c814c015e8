#include "world/frame_step.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/fake_round_view.h"
#include "world/effect_table.h"
#include "world/game_state.h"
#include "world/round.h"

namespace {

using world::Cue;
using world::EffectKind;
using world::Enemy;
using world::EnemyKind;
using world::game;
using world::JumpRequest;
using world::StepFrame;

class FrameStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorld();
    world::StartRound(view);
    game.enemies = {};  // without the round's first mouse
    game.combo = 1;     // past the round's first frame
    view.Clear();
  }
  Enemy& Put(std::size_t slot, EnemyKind kind, int x, int y, int vx) {
    Enemy& enemy = game.enemies[slot];
    enemy = Enemy{.points = kind == EnemyKind::GoldenMouse ? 10 : 3, .hittable = true, .x = x, .y = y, .vx = vx, .half_size = 25, .age = 1, .kind = kind};
    return enemy;
  }
  // The log entries that begin with `prefix`, in order.
  std::vector<std::string> Entries(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& entry : view.log)
      if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    return found;
  }
  FakeRoundView view;
};

TEST_F(FrameStepTest, JumpArcAndLanding) {
  game.jump_request = JumpRequest::Asked;
  std::vector<int> ys;
  for (int frame = 1; frame <= 10; ++frame) {
    StepFrame(view);
    ys.push_back(game.hero.y);
    EXPECT_EQ(game.jump_request, JumpRequest::Started) << frame;
  }
  EXPECT_EQ(ys, (std::vector<int>{240, 232, 226, 222, 220, 222, 226, 232, 240, 250}));
  EXPECT_EQ(view.cues, std::vector<Cue>{Cue::Jump});
  EXPECT_EQ(game.hero.jump_phase, 11);

  game.last_three_stomped = {true, true, false};
  StepFrame(view);
  EXPECT_EQ(game.hero.y, 250);
  EXPECT_EQ(game.hero.vy, 0);
  EXPECT_EQ(game.hero.jump_phase, 0);
  EXPECT_EQ(game.jump_request, JumpRequest::None);
  EXPECT_EQ(game.last_three_stomped, (std::array<bool, 3>{false, false, false}));
}

TEST_F(FrameStepTest, StompOnTheLandingFrameBouncesHer) {
  game.jump_request = JumpRequest::Asked;
  for (int frame = 1; frame <= 10; ++frame) StepFrame(view);
  ASSERT_EQ(game.hero.jump_phase, 11);
  view.Clear();
  // The hit pass sees the enemy where it stood before it moves.
  Enemy& o = Put(40, EnemyKind::Mouse, 112, 250, -8);
  StepFrame(view);
  EXPECT_FALSE(o.hittable);
  EXPECT_EQ(game.hero.jump_phase, 2) << "the arc restarts at 1 and counts on";
  EXPECT_EQ(game.hero.y, 240);
  EXPECT_EQ(game.lives, 3);
  EXPECT_EQ(view.cues, (std::vector<Cue>{Cue::Stomp, Cue::Cheer}));
  // The burst is queued first, at the enemy, then its score text; both show
  // on this very frame.
  EXPECT_EQ(game.effects.kind[1], EffectKind::StompSquares);
  EXPECT_EQ(game.effects.x[1], 112);
  EXPECT_EQ(game.effects.y[1], 250);
  EXPECT_EQ(game.effects.kind[2], EffectKind::ScoreText);
  EXPECT_EQ(view.Count("effect 6 age 2 112,250"), 1);
  // Downed: it moved with its old speed this frame and falls from the next.
  EXPECT_EQ(o.x, 104);
  EXPECT_EQ(o.vx, 0);
  EXPECT_EQ(o.vy, 3);
  StepFrame(view);
  EXPECT_EQ(o.x, 104);
  EXPECT_EQ(o.y, 253);
}

TEST_F(FrameStepTest, RareStompGivesALifeAndSoundsLast) {
  game.hero.jump_phase = 3;
  game.hero.y = 240;
  Put(7, EnemyKind::GoldenMouse, 100, 250, -10);
  StepFrame(view);
  EXPECT_EQ(game.lives, 4);
  EXPECT_EQ(view.cues, (std::vector<Cue>{Cue::Stomp, Cue::Cheer, Cue::GoldenMouse}));
}

TEST_F(FrameStepTest, TwoEnemiesStompedInOneFrame) {
  game.hero.jump_phase = 8;
  game.hero.y = 240;
  Put(3, EnemyKind::Mouse, 105, 250, -8);
  Put(60, EnemyKind::Mouse, 95, 250, -8);
  StepFrame(view);
  EXPECT_FALSE(game.enemies[3].hittable);
  EXPECT_FALSE(game.enemies[60].hittable);
  EXPECT_EQ(view.Count("cue Stomp"), 2);
  // Slots are tested from 99 down: the first burst is the one at 95.
  EXPECT_EQ(game.effects.kind[1], EffectKind::StompSquares);
  EXPECT_EQ(game.effects.x[1], 95);
}

TEST_F(FrameStepTest, GroundHitStartsTheHurtCountdownAndBlinking) {
  Enemy& o = Put(0, EnemyKind::Mouse, 100, 250, 0);  // parked on her
  std::vector<int> hurt, lives;
  std::vector<bool> shown;
  for (int frame = 0; frame < 10; ++frame) {
    game.tick = frame;
    const int before = view.heroine_shown;
    StepFrame(view);
    hurt.push_back(game.hero.hurt_frames);
    lives.push_back(game.lives);
    shown.push_back(view.heroine_shown > before);
  }
  EXPECT_EQ(hurt, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1, 0, 8}));
  EXPECT_EQ(lives, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 1}));
  // Hurt she shows on even ticks only; unhurt always.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true, false, true, false, true, false}));
  EXPECT_TRUE(o.hittable) << "the enemy walks on";
  EXPECT_EQ(view.Count("cue Hurt"), 2);
  EXPECT_EQ(view.end_rounds, 0);
}

TEST_F(FrameStepTest, TrailAdvancesOnlyWhenSheIsShown) {
  struct Case {
    const char* what;
    bool on_field;
    int32_t hurt_frames, tick;
    bool shown;
  };
  const Case cases[] = {{"unhurt", true, 0, 1, true},
                        {"blinking, odd tick", true, 4, 1, false},
                        {"blinking, even tick", true, 4, 2, true},
                        {"before the first round", false, 0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.Clear();
    game.hero.on_field = c.on_field;
    game.hero.hurt_frames = c.hurt_frames;
    game.tick = c.tick;
    game.trail_x = {0, 11, 12, 13, 14};
    game.trail_y = {0, 21, 22, 23, 24};
    // She is shown from the trail as it stands once it has moved on.
    std::array<int32_t, world::kTrailLength> shown_from_x{}, shown_from_y{};
    view.on_entry = [&](const std::string& entry) {
      if (entry != "heroine") return;
      shown_from_x = game.trail_x;
      shown_from_y = game.trail_y;
    };
    StepFrame(view);
    EXPECT_EQ(view.heroine_shown, c.shown ? 1 : 0);
    if (c.shown) {
      EXPECT_EQ(game.trail_x, (std::array<int32_t, 5>{100, 100, 11, 12, 13}));
      EXPECT_EQ(game.trail_y, (std::array<int32_t, 5>{250, 250, 21, 22, 23}));
      EXPECT_EQ(shown_from_x, game.trail_x);
      EXPECT_EQ(shown_from_y, game.trail_y);
    } else {
      EXPECT_EQ(game.trail_x, (std::array<int32_t, 5>{0, 11, 12, 13, 14}));
      EXPECT_EQ(game.trail_y, (std::array<int32_t, 5>{0, 21, 22, 23, 24}));
    }
  }
}

TEST_F(FrameStepTest, LastLifeEndsTheRoundAndTheFrameGoesOn) {
  game.lives = 1;
  world::AddEffect(300, 100, EffectKind::ScoreText, "3Pt.");
  Put(5, EnemyKind::Mouse, 110, 250, -8);
  Put(6, EnemyKind::Mouse, 95, 250, -8);  // a second touch in the same pass does not hurt again
  StepFrame(view);
  EXPECT_EQ(view.end_rounds, 1);
  EXPECT_EQ(game.lives, 0);
  EXPECT_TRUE(world::RoundOver());
  EXPECT_EQ(game.record.rounds_played, 1);
  EXPECT_EQ(view.cues, (std::vector<Cue>{Cue::Hurt, Cue::RoundOver}));
  // The end shows its texts and is reported, then the enemies still move,
  // the effects still run and the frame ends as usual.
  const std::vector<std::string> order = {"cue Hurt", "round over", "end", "enemy 102,250", "enemy 87,250",
                                          "effect 4 age 2 300,100", "status", "end frame"};
  for (std::size_t i = 1; i < order.size(); ++i) {
    ASSERT_NE(view.IndexOf(order[i]), -1) << order[i];
    EXPECT_LT(view.IndexOf(order[i - 1]), view.IndexOf(order[i])) << order[i - 1] << " before " << order[i];
  }
  EXPECT_EQ(view.log.back(), "end frame");
}

TEST_F(FrameStepTest, DarkBombFlightFallsBackToTheGround) {
  game.hero.y = -10;
  game.hero.jump_phase = 1;
  std::vector<int> ys;
  for (int frame = 1; frame <= 23; ++frame) {
    StepFrame(view);
    ys.push_back(game.hero.y);
  }
  EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + 7), (std::vector<int>{-20, -28, -34, -38, -40, -38, -34}));
  EXPECT_EQ(ys[20], 232);  // -40 + 16 * 17
  EXPECT_EQ(ys[21], 250);  // clamped in the 22nd frame
  EXPECT_EQ(game.hero.jump_phase, 0);  // landed in the 23rd
}

TEST_F(FrameStepTest, ClicksDuringABounce) {
  struct Case {
    int phase;
    int lift;
  } cases[] = {{2, 10}, {5, 10}, {6, 0}, {9, 0}};
  for (const Case& c : cases) {
    SetUp();
    game.hero.jump_phase = c.phase;
    game.hero.y = 200;
    game.jump_request = JumpRequest::Asked;
    StepFrame(view);
    // The arc restarts at phase 1 (speed -10) after the optional lift.
    EXPECT_EQ(game.hero.y, 200 - c.lift - 10) << "phase " << c.phase;
    EXPECT_EQ(game.hero.jump_phase, 2);
    EXPECT_EQ(game.jump_request, JumpRequest::Started);
  }
}

TEST_F(FrameStepTest, EnemiesLeaveTheFieldAndTheirSlotsAreCleared) {
  Enemy& walker = Put(0, EnemyKind::Mouse, 400, 250, -8);
  walker.y = 150;  // out of her way
  int frames = 0;
  while (walker.age >= 1 && frames < 100) {
    StepFrame(view);
    ++frames;
  }
  EXPECT_EQ(frames, 54);
  EXPECT_EQ(walker.x, 400 - 8 * 54) << "kept until the next frame's sweep";
  EXPECT_EQ(view.Count("enemy -32,150"), 1) << "shown on the frame it left";
  StepFrame(view);
  EXPECT_EQ(walker.x, 0);
  EXPECT_EQ(walker.kind, EnemyKind::None);

  Enemy& faller = Put(1, EnemyKind::Mouse, 300, 322, 0);
  faller.hittable = false;
  faller.vy = 3;
  StepFrame(view);
  EXPECT_EQ(faller.age, 2) << "centre at 325 is still in";
  StepFrame(view);
  EXPECT_EQ(faller.age, 0) << "centre at 328 has left the field";
}

// A frame shows its parts in drawing order, each line of the ground after
// its own step of the slide.
TEST_F(FrameStepTest, AFrameShowsItsPartsInDrawingOrder) {
  Put(9, EnemyKind::Mouse, 300, 150, -8);
  world::AddEffect(50, 60, EffectKind::ScoreText, "3Pt.");
  StepFrame(view);
  EXPECT_EQ(view.log, (std::vector<std::string>{"begin", "ground 0 546", "ground 1 482", "ground 2 423",
                                                "ground 3 368", "ground 4 317", "enemy 292,150", "heroine",
                                                "effect 4 age 2 50,60", "status", "end frame"}));
}

TEST_F(FrameStepTest, GroundLinesSlideInAndRest) {
  std::vector<int> slide;
  for (int frame = 0; frame < 12; ++frame) {
    view.Clear();
    StepFrame(view);
    slide.push_back(game.ground_slide_x);
  }
  EXPECT_EQ(slide, (std::vector<int>{381, 251, 174, 129, 103, 87, 78, 73, 70, 70, 70, 70}));
  // At rest each line starts 16 pixels left of the one above.
  EXPECT_EQ(Entries("ground "),
            (std::vector<std::string>{"ground 0 70", "ground 1 54", "ground 2 38", "ground 3 22", "ground 4 6"}));
}

// The status lines slide a step before the frame shows them.
TEST_F(FrameStepTest, StatusLinesSlideInAndRest) {
  const std::vector<int32_t> time_x = {523, 478, 448, 428, 415, 406, 400, 396, 393, 391, 390, 390, 390};
  std::vector<int32_t> shown_at;
  view.on_entry = [&](const std::string& entry) {
    if (entry == "status") shown_at.push_back(game.time_text_x);
  };
  for (size_t f = 0; f < time_x.size(); ++f) {
    StepFrame(view);
    EXPECT_EQ(game.time_text_x, time_x[f]) << "frame " << f + 1;
  }
  EXPECT_EQ(shown_at, time_x);
  for (int f = 0; f < 10; ++f) StepFrame(view);
  EXPECT_EQ(game.score_text_x, 400);
  EXPECT_EQ(game.combo_text_x, 400);
}

}  // namespace
