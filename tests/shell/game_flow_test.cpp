#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/test_game.h"

namespace {

class GameFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = &t.Start();
    ASSERT_TRUE(form->StartedUp());
  }
  TestGame t;
  TForm1* form = nullptr;
};

TEST_F(GameFlowTest, TitleAnimationDrawsElevenStepsOnce) {
  for (int step = 1; step <= 11; ++step) {
    form->Timer1Timer();
    EXPECT_EQ(game.tick, step);
    const platform::Color expected = test_folder::TitleColor(step == 11 ? 0 : step);
    EXPECT_EQ(form->cg.picture.Pixel(200, 150), expected) << step;
    // Every picture's transparent corner is left out: the background shows.
    EXPECT_EQ(form->cg.picture.Pixel(0, 299), test_folder::kBackground) << step;
  }
  form->cg.picture.SetPixel(200, 150, 0x123456);
  form->Timer1Timer();
  EXPECT_EQ(form->cg.picture.Pixel(200, 150), 0x123456u) << "tick 12 draws nothing";

  // Past 999 it wraps and the steps run again.
  game.tick = 999;
  form->Timer1Timer();
  EXPECT_EQ(game.tick, 0);
  form->Timer1Timer();
  EXPECT_EQ(form->cg.picture.Pixel(200, 150), test_folder::TitleColor(1));
}

TEST_F(GameFlowTest, StartInMidRoundSetsEveryValueOfARound) {
  form->Button1Click();
  // Dirty everything a round touches.
  tmy& my = game.my;
  my.combo = 7;
  my.score = 900;
  my.bombs = 0;
  my.lives = 1;
  my.hero_y = 120;
  my.hero_vy = 8;
  my.hero_state = 6;
  my.jump_phase = 9;
  my.chain_count = 4;
  my.play_count = 12;
  my.hi_score = 950;
  game.combo_timer = 33;
  game.round_seconds = 41;
  game.jump_request = 2;
  game.last_three = {1, 1, 1};
  game.time_text_x = 390;
  game.score_text_x = 400;
  game.combo_text_x = 400;
  game.ground_slide_x = 70;
  game.trail_x = {1, 2, 3, 4};
  game.tick = 555;
  for (GameObject& o : game.objects) o = GameObject{10, 1, 5, 6, 7, 8, 25, 9, 17};
  game.object_cursor = 41;
  AddEffect(1, 2, 4, "3Pt.");
  form->round_over = true;
  form->TakeCues();

  form->Button1Click();

  EXPECT_FALSE(form->round_over);
  EXPECT_FALSE(form->title_showing);
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_EQ(form->TakeCues(), (std::vector<std::string>{"0:start.wav"}));
  EXPECT_EQ(my.combo, 0);
  EXPECT_EQ(game.combo_timer, 0);
  EXPECT_EQ(game.round_seconds, 0);
  EXPECT_EQ(my.bombs, 1);
  EXPECT_EQ(my.score, 0);
  EXPECT_EQ(game.jump_request, 0);
  EXPECT_EQ(game.last_three, (std::array<int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(my.jump_phase, 0);
  EXPECT_EQ(my.hero_x, 100);
  EXPECT_EQ(my.hero_y, 250);
  EXPECT_EQ(my.hero_vy, 0);
  EXPECT_EQ(my.hero_state, 1);
  EXPECT_EQ(my.lives, 3);
  EXPECT_EQ(my.hero_half, 25);
  EXPECT_EQ(game.time_text_x, 590);
  EXPECT_EQ(game.score_text_x, 650);
  EXPECT_EQ(game.combo_text_x, 690);
  EXPECT_EQ(game.ground_slide_x, 600);
  for (int i = 0; i < kEffectSlots; ++i) EXPECT_EQ(effects.effect_age[i], 0) << i;

  // Every slot is free but the round's first enemy, in the slot after the cursor.
  for (int i = 0; i < kObjectCount; ++i) {
    const GameObject& o = game.objects[i];
    if (i == 42) continue;
    EXPECT_EQ(o.age, 0) << i;
    EXPECT_EQ(o.hittable, 0) << i;
    EXPECT_EQ(o.kind, 0) << i;
    EXPECT_EQ(o.points, 10) << "points stay";
  }
  EXPECT_EQ(game.object_cursor, 42);
  EXPECT_EQ(game.objects[42].x, 500);
  EXPECT_EQ(game.objects[42].kind, 1);

  // Left alone: the abandoned round is not counted.
  EXPECT_EQ(my.play_count, 12);
  EXPECT_EQ(my.hi_score, 950);
  EXPECT_EQ(my.chain_count, 4);
  EXPECT_EQ(game.tick, 555);
  EXPECT_EQ(game.trail_x, (std::array<int32_t, 4>{1, 2, 3, 4}));
}

TEST_F(GameFlowTest, RightClickFiresTheDarkBombOncePerRound) {
  // At program start there is no bomb: nothing at all happens.
  form->cgMouseDown(platform::MouseButton::Right, 0, 10, 10);
  EXPECT_TRUE(form->TakeCues().empty());
  EXPECT_EQ(game.my.hero_y, 0);
  EXPECT_EQ(effects.effect_cursor, 0);

  form->Button1Click();
  form->TakeCues();
  game.jump_request = 2;
  form->cgMouseDown(platform::MouseButton::Right, 0, 10, 10);
  EXPECT_EQ(game.my.bombs, 0);
  EXPECT_EQ(game.my.hero_y, -10);
  EXPECT_EQ(game.my.jump_phase, 1);
  EXPECT_EQ(game.jump_request, 0);
  EXPECT_EQ(game.combo_timer, 60);
  EXPECT_EQ(form->TakeCues(), (std::vector<std::string>{"5:ankoku.wav"}));
  const int slot = effects.effect_cursor;
  EXPECT_EQ(effects.effect_age[slot], 1);
  EXPECT_EQ(effects.effect_kind[slot], 7);
  EXPECT_EQ(effects.effect_x[slot], 200);
  EXPECT_EQ(effects.effect_y[slot], 375);

  form->cgMouseDown(platform::MouseButton::Right, 0, 10, 10);
  EXPECT_TRUE(form->TakeCues().empty());
  EXPECT_EQ(effects.effect_cursor, slot);
}

TEST_F(GameFlowTest, LeftAndMiddleClicksAskForAJumpOnlyFromIdle) {
  struct Case {
    platform::MouseButton button;
    int before, after;
  } cases[] = {{platform::MouseButton::Left, 0, 1},   {platform::MouseButton::Middle, 0, 1},
               {platform::MouseButton::Left, 1, 1},   {platform::MouseButton::Left, 2, 2},
               {platform::MouseButton::Middle, 2, 2}};
  for (const Case& c : cases) {
    game.jump_request = c.before;
    form->cgMouseDown(c.button, 0, 399, 0);
    EXPECT_EQ(game.jump_request, c.after);
  }
  EXPECT_TRUE(form->TakeCues().empty());
}

TEST_F(GameFlowTest, EnterAsksBeforeResettingTheBests) {
  struct Case {
    platform::DialogAnswer answer;
    bool reset;
  } cases[] = {{platform::DialogAnswer::No, false},
               {platform::DialogAnswer::Closed, false},
               {platform::DialogAnswer::Yes, true}};
  for (const Case& c : cases) {
    game.my.hi_score = 500;
    game.my.play_count = 9;
    game.my.max_combo = 12;
    game.my.max_chain = 3;
    game.my.score = 40;
    t.boxes.clear();
    t.answer = c.answer;
    form->KeyDown(platform::kKeyEnter, platform::kShift);
    EXPECT_EQ(t.boxes, (std::vector<std::string>{"question: 初期化しますがよろしいですか？"}));
    EXPECT_EQ(form->TakeCues(), (std::vector<std::string>{"0:1.wav"}));
    const int32_t z = c.reset ? 0 : 1;
    EXPECT_EQ(game.my.hi_score, 500 * z);
    EXPECT_EQ(game.my.play_count, 9 * z);
    EXPECT_EQ(game.my.max_combo, 12 * z);
    EXPECT_EQ(game.my.max_chain, 3 * z);
    EXPECT_EQ(game.my.score, 40);
  }
  t.boxes.clear();
  form->KeyDown('A', 0);
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_TRUE(form->TakeCues().empty());
}

TEST_F(GameFlowTest, AfterStartEnterPressesStartInstead) {
  form->Button1.Click();
  game.my.score = 77;
  form->TakeCues();
  t.answer = platform::DialogAnswer::Yes;
  game.my.hi_score = 500;
  form->KeyDown(platform::kKeyEnter, 0);
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_EQ(game.my.hi_score, 500);
  EXPECT_EQ(form->TakeCues(), (std::vector<std::string>{"0:start.wav"}));
  EXPECT_EQ(game.my.score, 0);
}

// The columns of the play field that hold a white pixel within rows [top, bottom).
std::pair<int, int> WhiteColumns(const platform::Bitmap& b, int top, int bottom) {
  int left = 400, right = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 400; ++x)
      if (b.Pixel(x, y) == platform::kWhite) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST_F(GameFlowTest, EndRoundCountsThePlayAndShowsThreeCentredTexts) {
  form->Button1Click();
  form->TakeCues();
  game.my.score = 1234;
  game.my.hi_score = 5678;
  form->cg.canvas().brush.color = 0;
  form->cg.canvas().FillRect(0, 0, 400, 300);
  const int plays = game.my.play_count;
  form->EndRound();
  EXPECT_TRUE(form->round_over);
  EXPECT_EQ(game.my.play_count, plays + 1);
  EXPECT_EQ(form->TakeCues(), (std::vector<std::string>{"3:crap.wav"}));

  platform::Canvas& c = form->cg.canvas();
  EXPECT_EQ(c.brush.style, platform::BrushStyle::Clear);
  EXPECT_EQ(c.font.size, 20);
  EXPECT_EQ(c.font.color, platform::kWhite);
  // Each text sits in its own band of rows, centred on the field.
  c.font.size = 50;
  const int h1 = c.TextHeight("おちまいｏ");
  c.font.size = 25;
  const std::string score = "SCORE:1234ﾈｽﾞﾐ";
  const int h2 = c.TextHeight(score);
  const int w2 = c.TextWidth(score);
  c.font.size = 20;
  const int h3 = c.TextHeight("HI-SCORE:5678ﾈｽﾞﾐ");
  EXPECT_EQ(WhiteColumns(form->cg.picture, 0, 60).second, -1) << "nothing above the first text";
  const int bands[][2] = {{60, 60 + h1}, {60 + h1, 60 + h1 + h2}, {60 + h1 + h2, 60 + h1 + h2 + h3}};
  for (const auto& band : bands) {
    const auto [left, right] = WhiteColumns(form->cg.picture, band[0], band[1]);
    ASSERT_LE(left, right) << band[0];
    EXPECT_NEAR(left + right, 399, 8) << band[0];
  }
  EXPECT_EQ(WhiteColumns(form->cg.picture, 60 + h1 + h2 + h3, 300).second, -1);

  // The second text is "SCORE:1234ﾈｽﾞﾐ" exactly, joined without blanks.
  platform::Bitmap reference(400, 300);
  platform::Canvas& r = reference.canvas();
  r.brush.style = platform::BrushStyle::Clear;
  r.font = c.font;
  r.font.size = 25;
  r.TextOut((400 - w2) / 2, 60 + h1, score);
  for (int y = 60 + h1; y < 60 + h1 + h2; ++y)
    for (int x = 0; x < 400; ++x)
      ASSERT_EQ(form->cg.picture.Pixel(x, y), reference.Pixel(x, y)) << x << "," << y;
}

}  // namespace
