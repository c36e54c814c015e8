/*
 * Checks how ticks and elapsed time drive a round: when a frame is due, how the frame interval
 * adapts, when enemies come and when the round ends. The fixture starts the game and presses
 * START; each test then writes the global `game` or the probe's clock fields to set up the moment
 * it needs. FrameTick runs one frame directly, while RunFrameClock, after t.clock.Advance, runs
 * whatever has come due, and RunIdle lets a stretch of time pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/test_game.h"
#include "world/random.h"

namespace {

using world::Enemy;
using world::EnemyKind;
using world::game;

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe.emplace(t.Start());
    ASSERT_TRUE(t.window->StartedUp());
    probe->PressStart();
    // Drops the cue of START, so that a test counts only the sounds it causes itself.
    probe->Cues().TakeCues();
    // START puts a first enemy on the field, which would upset the spawn and collision checks.
    ClearEnemies();
  }
  void ClearEnemies() {
    for (Enemy& enemy : game.enemies) enemy = Enemy{};
  }
  // An age of 0 marks a free slot, so only ages from 1 up count as live.
  std::vector<EnemyKind> LiveKinds() {
    std::vector<EnemyKind> kinds;
    for (const Enemy& enemy : game.enemies)
      if (enemy.age >= 1) kinds.push_back(enemy.kind);
    return kinds;
  }
  // Declared before `probe`, so the game outlives the probe that looks into it.
  TestGame t;
  std::optional<shell::GameProbe> probe;
};

TEST_F(FrameClockTest, CaptionWindowsAdaptTheInterval) {
  struct Case {
    // Below 9 frames the interval shrinks by the shortfall, above 10 it grows by the excess: 6
    // frames give 100 - 3 = 97, 12 give 100 + 2 = 102. The last case shows the floor: 12 - 3 = 9
    // is raised to 10.
    int frames, before, after;
  } cases[] = {{8, 100, 99}, {9, 100, 100}, {10, 100, 100}, {12, 100, 102}, {6, 100, 97}, {6, 12, 10}};
  for (const Case& c : cases) {
    // One short of the case's count, because the FrameTick below adds its own frame before the
    // window closes. The caption then reports the interval used so far, not the adapted one.
    probe->Clock().frame_count = c.frames - 1;
    probe->Clock().frame_interval_ms = c.before;
    probe->Clock().next_caption_at = 0;
    probe->FrameTick();
    EXPECT_EQ(probe->Caption(), "FLM:" + std::to_string(c.frames) + " 1F@" + std::to_string(c.before) + "ms.");
    EXPECT_EQ(probe->Clock().frame_interval_ms, c.after) << c.frames;
    EXPECT_EQ(probe->Clock().frame_count, 0);
  }
  // Within the second, frames only count.
  const std::string caption = probe->Caption();
  probe->FrameTick();
  EXPECT_EQ(probe->Caption(), caption);
  EXPECT_EQ(probe->Clock().frame_count, 1);
}

TEST_F(FrameClockTest, FramesEveryHundredMillisecondsAtMostWithIdleTicksEvery30) {
  t.RunIdle(3000);
  // A frame runs on the first tick after its deadline: every 120 ms, and the
  // caption windows hold 8 or 9 frames.
  EXPECT_GE(game.tick, 24);
  EXPECT_LE(game.tick, 26);
  EXPECT_EQ(probe->Caption().rfind("FLM:", 0), 0u);
  EXPECT_EQ(game.round_seconds, 3);
}

TEST_F(FrameClockTest, TickWrapsAndTheRareEnemyComesAtZero) {
  game.tick = 997;
  std::vector<int> ticks;
  for (int i = 0; i < 4; ++i) {
    probe->FrameTick();
    ticks.push_back(game.tick);
  }
  EXPECT_EQ(ticks, (std::vector<int>{998, 999, 0, 1}));
  std::vector<EnemyKind> kinds = LiveKinds();
  // Only this kind is counted, since ticks 998 to 1 may bring ordinary enemies too.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), EnemyKind::GoldenMouse), 1);
}

TEST_F(FrameClockTest, SpawnPeriodsFollowTheRoundSeconds) {
  struct Case {
    // The period is 20 less one for each full 6 seconds: 17 / 6 = 2 gives 18, 18 / 6 = 3 gives 17.
    int seconds, period;
  } cases[] = {{12, 18}, {17, 18}, {18, 17}, {59, 11}, {60, 10}};
  for (const Case& c : cases) {
    ClearEnemies();
    game.round_seconds = c.seconds;
    game.tick = 300;  // clear of the rare enemy's ticks; no enemy leaves in 40 frames
    std::vector<int> spawned_at;
    for (int i = 0; i < 40; ++i) {
      const int before = static_cast<int>(LiveKinds().size());
      probe->FrameTick();
      if (static_cast<int>(LiveKinds().size()) > before) spawned_at.push_back(game.tick);
    }
    // With period 18 the matches in 301 to 340 are 307 and 325; with period 10 they are 301, 311,
    // 321 and 331.
    std::vector<int> expected;
    for (int tick = 301; tick <= 340; ++tick)
      if (tick % c.period == 1) expected.push_back(tick);
    EXPECT_EQ(spawned_at, expected) << c.seconds << " seconds";
  }
}

TEST_F(FrameClockTest, RandomNumbersAreDrawnOnlyOnMatchingTicks) {
  // Period 20, odds 1 in 3: from tick 2 to 20 nothing may be drawn.
  game.round_seconds = 0;
  game.tick = 1;
  world::SetRandomSeed(99);
  for (int i = 0; i < 19; ++i) probe->FrameTick();
  ASSERT_EQ(game.tick, 20);
  // Had a frame drawn a number, this draw would not be the first after the seed and would normally
  // differ from the one after reseeding.
  const int next = world::Random(1000);
  world::SetRandomSeed(99);
  EXPECT_EQ(world::Random(1000), next);
  // With level 0 the spawns come only on ticks 1, 21, 41, ...
  for (const Enemy& enemy : game.enemies) EXPECT_LT(enemy.age, 1);
}

TEST_F(FrameClockTest, ComboFallsBackWhenItsTimerRunsOut) {
  game.combo = 0;
  game.combo_timer = 0;
  probe->FrameTick();
  EXPECT_EQ(game.combo, 1);
  game.combo = 5;
  // The combo holds while the timer goes from 2 to 1 and drops in the frame that brings it to 0.
  // It drops to 1, not 0.
  game.combo_timer = 2;
  probe->FrameTick();
  EXPECT_EQ(game.combo, 5);
  EXPECT_EQ(game.combo_timer, 1);
  probe->FrameTick();
  EXPECT_EQ(game.combo, 1);
  EXPECT_EQ(game.combo_timer, 0);
}

TEST_F(FrameClockTest, RoundEndsOnceWhenTheLastLifeAndTheTimeRunOutTogether) {
  game.round_seconds = 60;
  game.lives = 1;
  game.enemies[3] = Enemy{.points = 3, .hittable = true, .x = 100, .y = 250, .half_size = 25, .age = 1, .kind = EnemyKind::Mouse};  // on her
  const int rounds = game.record.rounds_played;
  // The frame runs first and takes the last life; a second that still counted would end the round
  // again and double the record and the cue.
  t.clock.Advance(2000);  // both the frame and the second are due
  probe->RunFrameClock();
  EXPECT_TRUE(probe->RoundOver());
  EXPECT_EQ(game.round_seconds, 60) << "the second finds the round over and counts nothing";
  EXPECT_EQ(game.record.rounds_played, rounds + 1);
  const auto cues = probe->Cues().TakeCues();
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "3:crap.wav"), 1);
}

TEST_F(FrameClockTest, TimeUpEndsTheRoundAfterThatStepsFrame) {
  game.round_seconds = 60;
  // The second is due at once, but its frame goes first, so the hook still sees a running round.
  // Counting then takes 60 to 61, which ends it.
  probe->Clock().next_second_at = 0;
  int frames = 0;
  probe->SetOnFrame([&] {
    ++frames;
    EXPECT_FALSE(probe->RoundOver());
  });
  t.clock.Advance(2000);
  probe->RunFrameClock();
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(probe->RoundOver());
  // Between rounds nothing advances.
  const int tick = game.tick;
  const std::string caption = probe->Caption();
  t.RunIdle(3000);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(game.tick, tick);
  EXPECT_EQ(game.round_seconds, 61);
  EXPECT_EQ(probe->Caption(), caption);
}

}  // namespace
