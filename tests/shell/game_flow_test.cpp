#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "records/game_folders.h"
#include "records/record_file.h"
#include "shell/test_game.h"
#include "world/effect_table.h"

namespace {

using world::EffectKind;
using world::Enemy;
using world::EnemyKind;
using world::game;
using world::JumpRequest;

class GameFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe.emplace(t.Start());
    ASSERT_TRUE(t.window->StartedUp());
  }
  TestGame t;
  std::optional<shell::GameProbe> probe;
  const world::EffectTable& table = game.effects;
};

TEST_F(GameFlowTest, TitleAnimationDrawsElevenStepsOnce) {
  for (int step = 1; step <= 11; ++step) {
    probe->StepTitle();
    EXPECT_EQ(game.tick, step);
    const platform::Color expected = test_folder::TitleColor(step == 11 ? 0 : step);
    EXPECT_EQ(probe->PlayField().Pixel(200, 150), expected) << step;
    // Every picture's transparent corner is left out: the background shows.
    EXPECT_EQ(probe->PlayField().Pixel(0, 299), test_folder::kBackground) << step;
  }
  probe->PlayField().SetPixel(200, 150, 0x123456);
  probe->StepTitle();
  EXPECT_EQ(probe->PlayField().Pixel(200, 150), 0x123456u) << "tick 12 draws nothing";

  // Past 999 it wraps and the steps run again.
  game.tick = 999;
  probe->StepTitle();
  EXPECT_EQ(game.tick, 0);
  probe->StepTitle();
  EXPECT_EQ(probe->PlayField().Pixel(200, 150), test_folder::TitleColor(1));
}

TEST_F(GameFlowTest, StartInMidRoundSetsEveryValueOfARound) {
  probe->PressStart();
  // Dirty everything a round touches.
  world::PlayerRecord& record = game.record;
  world::Heroine& hero = game.hero;
  game.combo = 7;
  game.score = 900;
  game.bombs = 0;
  game.lives = 1;
  hero.y = 120;
  hero.vy = 8;
  hero.hurt_frames = 5;
  hero.jump_phase = 9;
  game.chain_count = 4;
  record.rounds_played = 12;
  record.hi_score = 950;
  game.combo_timer = 33;
  game.round_seconds = 41;
  game.jump_request = JumpRequest::Started;
  game.last_three_stomped = {true, true, true};
  game.time_text_x = 390;
  game.score_text_x = 400;
  game.combo_text_x = 400;
  game.ground_slide_x = 70;
  game.trail_x = {1, 2, 3, 4, 5};
  game.tick = 555;
  game.round_best_combo = 7;
  game.round_chains = 2;
  game.round_frames = 400;
  for (Enemy& enemy : game.enemies) enemy = Enemy{.points = 10, .hittable = true, .x = 5, .y = 6, .vx = 7, .vy = 8, .half_size = 25, .age = 9, .kind = EnemyKind::GoldenMouse};
  game.spawn_cursor = 41;
  world::AddEffect(1, 2, EffectKind::ScoreText, "3Pt.");
  probe->Cues().TakeCues();

  probe->PressStart();

  EXPECT_FALSE(probe->RoundOver());
  EXPECT_FALSE(probe->TitleShowing());
  EXPECT_FALSE(probe->TitleTimer().Enabled());
  EXPECT_EQ(probe->Cues().TakeCues(), (std::vector<std::string>{"0:start.wav"}));
  EXPECT_EQ(game.combo, 0);
  EXPECT_EQ(game.combo_timer, 0);
  EXPECT_EQ(game.round_seconds, 0);
  EXPECT_EQ(game.bombs, 1);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.jump_request, JumpRequest::None);
  EXPECT_EQ(game.last_three_stomped, (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(hero.jump_phase, 0);
  EXPECT_EQ(hero.x, 100);
  EXPECT_EQ(hero.y, 250);
  EXPECT_EQ(hero.vy, 0);
  EXPECT_EQ(hero.hurt_frames, 0);
  EXPECT_TRUE(hero.on_field);
  EXPECT_EQ(game.lives, 3);
  EXPECT_EQ(hero.half, 25);
  EXPECT_EQ(game.time_text_x, 590);
  EXPECT_EQ(game.score_text_x, 650);
  EXPECT_EQ(game.combo_text_x, 690);
  EXPECT_EQ(game.ground_slide_x, 600);
  EXPECT_EQ(game.round_best_combo, 0);
  EXPECT_EQ(game.round_chains, 0);
  EXPECT_EQ(game.round_frames, 0);
  for (std::size_t i = 0; i < world::kEffectSlots; ++i) EXPECT_EQ(table.age[i], 0) << i;

  // Every slot is free but the round's first enemy, in the slot after the cursor.
  for (std::size_t i = 0; i < world::kEnemySlots; ++i) {
    const Enemy& enemy = game.enemies[i];
    if (i == 42) continue;
    EXPECT_EQ(enemy.age, 0) << i;
    EXPECT_FALSE(enemy.hittable) << i;
    EXPECT_EQ(enemy.kind, EnemyKind::None) << i;
    EXPECT_EQ(enemy.points, 10) << "points stay";
  }
  EXPECT_EQ(game.spawn_cursor, 42);
  EXPECT_EQ(game.enemies[42].x, 500);
  EXPECT_EQ(game.enemies[42].kind, EnemyKind::Mouse);

  // Left alone: the abandoned round is not counted.
  EXPECT_EQ(record.rounds_played, 12);
  EXPECT_EQ(record.hi_score, 950);
  EXPECT_EQ(game.chain_count, 4);
  EXPECT_EQ(game.tick, 555);
  EXPECT_EQ(game.trail_x, (std::array<int32_t, world::kTrailLength>{1, 2, 3, 4, 5}));
}

TEST_F(GameFlowTest, RightClickFiresTheDarkBombOncePerRound) {
  // At program start there is no bomb: nothing at all happens.
  probe->Click(platform::MouseButton::Right);
  EXPECT_TRUE(probe->Cues().TakeCues().empty());
  EXPECT_EQ(game.hero.y, 0);
  EXPECT_EQ(table.cursor, 0);

  probe->PressStart();
  probe->Cues().TakeCues();
  game.jump_request = JumpRequest::Started;
  probe->Click(platform::MouseButton::Right);
  EXPECT_EQ(game.bombs, 0);
  EXPECT_EQ(game.hero.y, -10);
  EXPECT_EQ(game.hero.jump_phase, 1);
  EXPECT_EQ(game.jump_request, JumpRequest::None);
  EXPECT_EQ(game.combo_timer, 60);
  EXPECT_EQ(probe->Cues().TakeCues(), (std::vector<std::string>{"5:ankoku.wav"}));
  const std::size_t slot = table.cursor;
  EXPECT_EQ(table.age[slot], 1);
  EXPECT_EQ(table.kind[slot], EffectKind::DarkBomb);
  EXPECT_EQ(table.x[slot], 200);
  EXPECT_EQ(table.y[slot], 375);

  probe->Click(platform::MouseButton::Right);
  EXPECT_TRUE(probe->Cues().TakeCues().empty());
  EXPECT_EQ(table.cursor, slot);
}

TEST_F(GameFlowTest, LeftAndMiddleClicksAskForAJumpOnlyFromIdle) {
  struct Case {
    platform::MouseButton button;
    JumpRequest before, after;
  } cases[] = {{platform::MouseButton::Left, JumpRequest::None, JumpRequest::Asked},
               {platform::MouseButton::Middle, JumpRequest::None, JumpRequest::Asked},
               {platform::MouseButton::Left, JumpRequest::Asked, JumpRequest::Asked},
               {platform::MouseButton::Left, JumpRequest::Started, JumpRequest::Started},
               {platform::MouseButton::Middle, JumpRequest::Started, JumpRequest::Started}};
  for (const Case& c : cases) {
    game.jump_request = c.before;
    probe->Click(c.button);
    EXPECT_EQ(game.jump_request, c.after);
  }
  EXPECT_TRUE(probe->Cues().TakeCues().empty());
}

TEST_F(GameFlowTest, EnterAsksBeforeResettingTheBests) {
  struct Case {
    platform::DialogAnswer answer;
    bool reset;
  } cases[] = {{platform::DialogAnswer::No, false},
               {platform::DialogAnswer::Closed, false},
               {platform::DialogAnswer::Yes, true}};
  for (const Case& c : cases) {
    game.record.hi_score = 500;
    game.record.rounds_played = 9;
    game.record.best_combo = 12;
    game.record.best_chain = 3;
    game.score = 40;
    t.boxes.clear();
    t.answer = c.answer;
    probe->PressKey(platform::Key::Enter);
    EXPECT_EQ(t.boxes, (std::vector<std::string>{"question: 初期化しますがよろしいですか？"}));
    EXPECT_EQ(probe->Cues().TakeCues(), (std::vector<std::string>{"0:1.wav"}));
    const int32_t z = c.reset ? 0 : 1;
    EXPECT_EQ(game.record.hi_score, 500 * z);
    EXPECT_EQ(game.record.rounds_played, 9 * z);
    EXPECT_EQ(game.record.best_combo, 12 * z);
    EXPECT_EQ(game.record.best_chain, 3 * z);
    EXPECT_EQ(game.score, 40);
  }
  t.boxes.clear();
  probe->PressKey(platform::Key::Space);
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_TRUE(probe->Cues().TakeCues().empty());
}

TEST_F(GameFlowTest, AfterStartEnterPressesStartInstead) {
  probe->PressStart();
  game.score = 77;
  probe->Cues().TakeCues();
  t.answer = platform::DialogAnswer::Yes;
  game.record.hi_score = 500;
  probe->PressKey(platform::Key::Enter);
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_EQ(game.record.hi_score, 500);
  EXPECT_EQ(probe->Cues().TakeCues(), (std::vector<std::string>{"0:start.wav"}));
  EXPECT_EQ(game.score, 0);
}

// A reset answered Yes and a round's end are saved at once, not only at the
// close, and whoever asked hears of each save; with saving at the close only
// (the headless driver), neither touches the file.
struct SaveCase {
  bool save_every_round;
  int32_t rounds_on_disk_after_reset;  // -1: the file is not there
  int32_t rounds_on_disk_after_round;
  int saves_heard;
};

class GameFlowSaveTest : public GameFlowTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(GameFlowSaveTest, ResetAndRoundEndAreSavedAtOnce) {
  const SaveCase& c = GetParam();
  const std::string path = records::RecordFilePath();
  std::filesystem::remove(path);
  auto rounds_on_disk = [&]() -> int32_t {
    if (!std::filesystem::exists(path)) return -1;
    world::PlayerRecord read;
    records::LoadRecord(read);
    return read.rounds_played;
  };
  int saves_heard = 0;
  probe->SetSaveEveryRound(c.save_every_round);
  t.window->SetOnSaved([&] { ++saves_heard; });
  game.record.rounds_played = 9;
  game.record.hi_score = 500;

  t.answer = platform::DialogAnswer::Yes;
  probe->PressKey(platform::Key::Enter);  // on the title: the reset question
  ASSERT_EQ(game.record.rounds_played, 0);
  EXPECT_EQ(rounds_on_disk(), c.rounds_on_disk_after_reset);
  probe->PressStart();
  probe->EndRound();
  EXPECT_EQ(rounds_on_disk(), c.rounds_on_disk_after_round);
  EXPECT_EQ(saves_heard, c.saves_heard);
}

INSTANTIATE_TEST_SUITE_P(SavedOrNot, GameFlowSaveTest,
                         ::testing::Values(SaveCase{true, 0, 1, 2}, SaveCase{false, -1, -1, 0}));

// A save that fails at a round's end or a reset is shown to the player at
// once, with its message, but once per cause: the same failure at the next
// rounds shows nothing more, another cause shows again, and so does the same
// one after a save that went through.
TEST_F(GameFlowTest, AFailedSaveIsShownOncePerCause) {
  const std::filesystem::path dat = t.folder.Path() / "dat";
  const std::string record = (dat / "my.dat").string();
  auto errors = [&] {
    std::vector<std::string> shown;
    for (const std::string& box : t.boxes) {
      if (box.rfind("error: ", 0) == 0) shown.push_back(box.substr(7));
    }
    return shown;
  };
  auto play_a_round = [&] {
    probe->PressStart();
    probe->EndRound();
  };
  const std::string no_folder = "Cannot write the record file \"" + record + "\": No such file or directory";
  const std::string a_folder = "Cannot write the record file \"" + record + "\": it is a folder, not a regular file";

  std::filesystem::rename(dat, t.folder.Path() / "dat away");
  t.answer = platform::DialogAnswer::Yes;
  probe->PressKey(platform::Key::Enter);  // on the title: the reset, whose save fails
  play_a_round();  // and the rounds' saves fail the same way
  play_a_round();
  EXPECT_EQ(errors(), std::vector<std::string>{no_folder});

  std::filesystem::create_directories(dat / "my.dat");
  play_a_round();
  play_a_round();
  EXPECT_EQ(errors(), (std::vector<std::string>{no_folder, a_folder}));

  std::filesystem::remove(dat / "my.dat");
  play_a_round();  // saved
  EXPECT_EQ(errors().size(), 2u);
  std::filesystem::remove_all(dat);
  play_a_round();
  EXPECT_EQ(errors(), (std::vector<std::string>{no_folder, a_folder, no_folder}));
}

// Rounds played stop at the largest count the record holds, in the game and
// on disk: no wrap to a negative count, no overflow.
TEST_F(GameFlowTest, RoundsPlayedStopAtTheLargestCount) {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  const int32_t cases[][2] = {{0, 1}, {kLargest - 1, kLargest}, {kLargest, kLargest}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    game.record.rounds_played = before;
    records::SaveRecord(game.record);  // what this copy read: the round's end adds one to it
    probe->PressStart();
    probe->EndRound();
    EXPECT_EQ(game.record.rounds_played, after);
    world::PlayerRecord on_disk;
    records::LoadRecord(on_disk);
    EXPECT_EQ(on_disk.rounds_played, after);
  }
}

// The round's end is counted and sounded, and its texts are drawn over
// the play field (frame_painter_test has them pixel by pixel).
TEST_F(GameFlowTest, EndRoundCountsTheRoundAndShowsItsTexts) {
  probe->PressStart();
  probe->Cues().TakeCues();
  game.score = 1234;
  game.record.hi_score = 5678;
  probe->Painter().Field().brush.color = 0;
  probe->Painter().Field().FillRect(0, 0, 400, 300);
  const int rounds = game.record.rounds_played;
  probe->EndRound();
  EXPECT_TRUE(probe->RoundOver());
  EXPECT_EQ(game.record.rounds_played, rounds + 1);
  EXPECT_EQ(probe->Cues().TakeCues(), (std::vector<std::string>{"3:crap.wav"}));
  int white = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) white += probe->PlayField().Pixel(x, y) == platform::kWhite;
  EXPECT_GT(white, 100);
}

// The last life lost ends the round in the middle of a frame; the record is
// saved once that frame is done.
TEST_F(GameFlowTest, ARoundEndedInAFrameIsSavedAfterTheFrame) {
  probe->PressStart();
  game.record.rounds_played = 4;
  records::SaveRecord(game.record);
  game.lives = 1;
  game.enemies[3] = Enemy{.points = 3, .hittable = true, .x = 100, .y = 250, .half_size = 25, .age = 1, .kind = EnemyKind::Mouse};  // on her
  auto rounds_on_disk = [] {
    world::PlayerRecord read;
    records::LoadRecord(read);
    return read.rounds_played;
  };
  std::vector<int32_t> during_frame;
  probe->SetOnFrame([&] { during_frame.push_back(rounds_on_disk()); });
  probe->FrameTick();
  EXPECT_TRUE(probe->RoundOver());
  EXPECT_EQ(during_frame, std::vector<int32_t>{4}) << "not saved while the frame ran";
  EXPECT_EQ(rounds_on_disk(), 5);
}

}  // namespace
