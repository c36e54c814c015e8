#include "shell/status_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/game_state.h"
#include "world/round.h"
#include "world/round_view.h"

namespace {

using platform::Color;
using world::game;

// The painted extent of a block of rows of a bitmap.
struct Extent {
  int left = 400, right = -1;  // right: last painted column
  bool empty() const { return right < left; }
};

Extent PaintedIn(const platform::Bitmap& b, int top, int bottom, int from_x = 0, int to_x = 400) {
  Extent e;
  for (int y = top; y < bottom; ++y)
    for (int x = from_x; x < to_x; ++x)
      if (b.Pixel(x, y) != 0) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
      }
  return e;
}

class StatusLinesTest : public ::testing::Test {
 protected:
  StatusLinesTest() : field(400, 300), overlay(400, 300) {}

  void SetUp() override {
    world::ResetState();
    world::RoundView quiet;
    world::StartRound(quiet);
  }

  void Draw() { shell::DrawStatusLines(field.canvas(), overlay.canvas()); }

  void Clear() {
    for (platform::Bitmap* b : {&field, &overlay}) {
      b->canvas().brush = platform::Brush{platform::kBlack, platform::BrushStyle::Solid};
      b->canvas().FillRect(0, 0, 400, 300);
    }
  }

  platform::Bitmap field;
  platform::Bitmap overlay;
};

// The high score follows the score where the score changes (scoring_test),
// and the lines slide in with the frame step (frame_step_test): drawing
// only shows them.
TEST_F(StatusLinesTest, DrawingChangesNothingOfTheWorld) {
  game.record.hi_score = 100;
  game.score = 120;
  Draw();
  EXPECT_EQ(game.record.hi_score, 100);
  EXPECT_EQ(game.time_text_x, 590);
  EXPECT_EQ(game.score_text_x, 650);
  EXPECT_EQ(game.combo_text_x, 690);
}

TEST_F(StatusLinesTest, ComboBarPixels) {
  game.combo_timer = 50;
  game.tick = 4;  // even: brush 0xCC4444, pen 0x990000
  Draw();
  const platform::Bitmap& o = overlay;
  EXPECT_EQ(o.Pixel(350, 75), 0x990000u);
  EXPECT_EQ(o.Pixel(399, 79), 0x990000u);
  EXPECT_EQ(o.Pixel(350, 77), 0x990000u);
  EXPECT_EQ(o.Pixel(375, 77), 0xCC4444u);
  EXPECT_EQ(o.Pixel(398, 78), 0xCC4444u);
  EXPECT_EQ(o.Pixel(349, 77), 0u);
  EXPECT_EQ(o.Pixel(375, 74), 0u);
  EXPECT_EQ(o.Pixel(375, 80), 0u);
  const Extent bar = PaintedIn(o, 60, 100);
  EXPECT_EQ(bar.left, 350);
  EXPECT_EQ(bar.right, 399);

  Clear();
  game.tick = 5;  // odd: brush 0xFFAAAA, pen 0xCC4444
  game.combo_timer = 3;
  Draw();
  EXPECT_EQ(o.Pixel(397, 75), 0xCC4444u);
  EXPECT_EQ(o.Pixel(398, 77), 0xFFAAAAu);
  EXPECT_EQ(o.Pixel(396, 77), 0u);

  Clear();
  game.combo_timer = 0;
  Draw();
  EXPECT_TRUE(PaintedIn(o, 0, 300).empty());  // no bar, no marks
}

TEST_F(StatusLinesTest, StompMarksPulseOutOfStep) {
  game.last_three_stomped = {true, false, true};
  game.tick = 0;  // radii (0 + j) mod 3 + 5: 6 and 5 for the marks at x = 30 and 70
  Draw();
  const platform::Bitmap& o = overlay;
  EXPECT_EQ(o.Pixel(30, 10), 0xBB55CCu);
  EXPECT_EQ(o.Pixel(30, 4), 0xEE77FFu);  // top of the box 24..36
  EXPECT_EQ(o.Pixel(30, 16), 0u);
  EXPECT_EQ(o.Pixel(70, 10), 0xBB55CCu);
  EXPECT_EQ(o.Pixel(70, 5), 0xEE77FFu);  // top of the box 65..75
  EXPECT_EQ(o.Pixel(70, 4), 0u);
  EXPECT_TRUE(PaintedIn(o, 0, 30, 41, 60).empty());  // the place holding no stomp
}

// Each line stands with its right end on the edge the world has slid it to,
// at rest and on the way in.
TEST_F(StatusLinesTest, LinesAreRightAlignedOnTheirEdgesInTheirOwnFont) {
  struct Edges {
    int32_t time_x, score_x, combo_x;
  };
  for (const Edges edges : {Edges{390, 400, 400}, Edges{330, 360, 380}}) {
    SCOPED_TRACE(testing::Message() << "edges " << edges.time_x << ", " << edges.score_x << ", " << edges.combo_x);
    Clear();
    game.score = 1234;
    game.record.hi_score = 1234;
    game.combo = 0;  // a round's first frame shows combo 0
    game.time_text_x = edges.time_x;
    game.score_text_x = edges.score_x;
    game.combo_text_x = edges.combo_x;
    Draw();
    platform::Canvas& canvas = field.canvas();
    EXPECT_EQ(canvas.brush.style, platform::BrushStyle::Clear);
    EXPECT_TRUE(canvas.font.bold);
    EXPECT_FALSE(canvas.font.italic);

    struct Line {
      const char* text;
      int size;
      int top;
      int right;
    };
    const Line lines[] = {{"残り:60秒", 17, 10, edges.time_x},
                          {"SCORE:1234ﾈｽﾞﾐ", 10, 32, edges.score_x},
                          {"HI-SCORE:1234ﾈｽﾞﾐ", 9, 44, edges.score_x},
                          {"COMBO:0Combo", 9, 56, edges.combo_x},
                          {"ふんばり:1Lt.", 9, 285, 400}};
    for (const Line& l : lines) {
      SCOPED_TRACE(l.text);
      canvas.font.size = l.size;
      const int width = canvas.TextWidth(l.text);
      // Rows inside the line's glyphs, clear of the neighbouring lines.
      const Extent e = PaintedIn(field, l.top + 3, l.top + 10, 80);
      ASSERT_FALSE(e.empty());
      EXPECT_GE(e.left, l.right - width);
      EXPECT_LE(e.left, l.right - width + 3);
      EXPECT_LT(e.right, l.right);
    }
  }
}

TEST_F(StatusLinesTest, LivesMarks) {
  struct Case {
    int32_t lives;
    int marks;
  };
  for (const Case c : {Case{0, 0}, Case{-2, 0}, Case{1, 1}, Case{5, 5}}) {
    SCOPED_TRACE(c.lives);
    Clear();
    game.lives = c.lives;
    Draw();
    const Extent e = PaintedIn(field, 285, 300, 0, 200);
    if (c.marks == 0) {
      EXPECT_TRUE(e.empty());
      continue;
    }
    platform::Canvas& canvas = field.canvas();
    canvas.font.size = 9;
    const int mark = canvas.TextWidth("＊");
    ASSERT_FALSE(e.empty());
    EXPECT_LT(e.left, mark);
    EXPECT_GT(e.right, (c.marks - 1) * mark);
    EXPECT_LT(e.right, c.marks * mark);
  }
}

TEST_F(StatusLinesTest, PulseColourFollowsTheTick) {
  const Color pulse[10] = {0xFF77FF, 0xFF66FF, 0xFF55FF, 0xEE44EE, 0xDD33DD,
                           0xCC22CC, 0xDD33DD, 0xEE44EE, 0xFF55FF, 0xFF66FF};
  game.lives = 0;
  game.time_text_x = 390;  // at rest, on the field
  for (int32_t tick : {0, 3, 5, 9, 995}) {
    SCOPED_TRACE(tick);
    Clear();
    game.tick = tick;
    Draw();
    // The time line's glyphs are drawn in the pulse colour.
    bool seen = false;
    for (int y = 10; y < 30; ++y)
      for (int x = 200; x < 400; ++x)
        if (field.Pixel(x, y) == pulse[tick % 10]) seen = true;
    EXPECT_TRUE(seen);
    EXPECT_EQ(field.canvas().font.color, 0xFF00FFu);  // the bottom lines' colour is left set
  }
}

}  // namespace
