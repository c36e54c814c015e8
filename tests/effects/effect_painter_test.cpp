// Drawing one shown effect: rising texts and the dark bomb on the field,
// bursts on the overlay.
#include "effects/effect_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/bursts.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/game_state.h"
#include "world/random.h"
#include "world/round_view.h"

namespace {

using platform::Color;
using world::EffectKind;

class EffectPainterTest : public ::testing::Test {
 protected:
  EffectPainterTest() : field(400, 300), overlay(400, 300), bomb(300, 380) {
    // One lit pixel at its top-left corner marks where the picture lands.
    bomb.SetPixel(0, 0, 0x000F00);
  }

  void Paint(EffectKind kind, int32_t age, int32_t x, int32_t y, const std::string& text = "",
             uint32_t random_state = 0, int32_t tick = 0) {
    const world::ShownEffect shown{kind, age, x, y, text, random_state};
    effects::PaintEffect(field.canvas(), overlay.canvas(), bomb, shown, tick);
  }

  static void Fill(platform::Bitmap& b, Color c) {
    b.canvas().brush = platform::Brush{c, platform::BrushStyle::Solid};
    b.canvas().FillRect(0, 0, b.Width(), b.Height());
  }

  static bool IsBlack(const platform::Bitmap& b) {
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if (b.Pixel(x, y) != 0) return false;
    return true;
  }

  platform::Bitmap field;
  platform::Bitmap overlay;
  platform::Bitmap bomb;
};

TEST_F(EffectPainterTest, BombIsOrCombinedOntoTheFieldCentredOnItsPlace) {
  for (const int top : {140, 95, 4, 0, 286, -6}) {
    SCOPED_TRACE(top);
    Fill(field, 0x0000F0);
    Paint(EffectKind::DarkBomb, 10, 200, top + 190);
    if (top >= 0) {
      // The field's own colour survives beside the picture's.
      EXPECT_EQ(field.Pixel(50, top), 0x000FF0u);
      EXPECT_EQ(field.Pixel(51, top), 0x0000F0u);
      EXPECT_EQ(field.Pixel(49, top), 0x0000F0u);
    } else {
      EXPECT_EQ(field.Pixel(50, 0), 0x0000F0u) << "its corner lies above the field";
    }
  }
  EXPECT_TRUE(IsBlack(overlay));
}

TEST_F(EffectPainterTest, TextKindsPulseAndLeaveTheirFontOnTheField) {
  struct Case {
    EffectKind kind;
    int32_t age;
    Color color;
    int size;
    bool italic;
  };
  const Case cases[] = {
      {EffectKind::ScoreText, 2, 0xBBAB91, 10, false},   // c2
      {EffectKind::ScoreText, 5, 0x716146, 10, false},   // c5
      {EffectKind::ScoreText, 9, 0xD0C5B3, 10, false},   // c1
      {EffectKind::ScoreText, 10, 0xF0ECE6, 10, false},  // c0
      {EffectKind::ChainText, 2, 0x990099, 13, true},
      {EffectKind::ChainText, 6, 0xDD00DD, 13, true},    // c4
      {EffectKind::ChainText, 7, 0xBB00BB, 13, true},    // c3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " age " << c.age);
    Paint(c.kind, c.age, 100, 150, "30Pt.");
    const platform::Canvas& canvas = field.canvas();
    EXPECT_EQ(canvas.font.color, c.color);
    EXPECT_EQ(canvas.font.size, c.size);
    EXPECT_TRUE(canvas.font.bold);
    EXPECT_EQ(canvas.font.italic, c.italic);
    EXPECT_EQ(canvas.brush.style, platform::BrushStyle::Solid);
  }
  EXPECT_TRUE(IsBlack(overlay));
}

TEST_F(EffectPainterTest, ScoreTextRisesFromTwoPixelsAboveItsPlace) {
  Paint(EffectKind::ScoreText, 2, 100, 150, "30Pt.");  // top-left at (100, 148)
  int top = 300, left = 400;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      if (field.Pixel(x, y) != 0) {
        top = std::min(top, y);
        left = std::min(left, x);
      }
  ASSERT_LT(top, 300) << "nothing drawn";
  EXPECT_GE(top, 148);
  EXPECT_LT(top, 148 + 8);
  EXPECT_GE(left, 100);
  EXPECT_LT(left, 100 + 4);
  EXPECT_TRUE(IsBlack(overlay));
}

TEST_F(EffectPainterTest, SmallDotBurstPixels) {
  // A small dot burst at (60, 20), age 2: the innermost ring (r = 3) puts its ninth dot
  // at 450 degrees, 32 pixels out. With 3.1415 for pi, sin gives 31.99.., so
  // the dot's centre is (60, 51), not (60, 52); half-size 4.
  Paint(EffectKind::SmallDotBurst, 2, 60, 20, "1", 0, 998);  // even tick: the pale fill
  const platform::Bitmap& o = overlay;
  EXPECT_EQ(o.Pixel(60, 51), 0xAA99FFu);  // fill
  EXPECT_EQ(o.Pixel(56, 51), 0x2200CCu);  // left outline
  EXPECT_EQ(o.Pixel(63, 50), 0x2200CCu);  // right outline, last column of the box
  EXPECT_EQ(o.Pixel(64, 50), 0x000000u);  // right edge of the box is exclusive
  EXPECT_EQ(o.Pixel(60, 47), 0x2200CCu);  // top outline
  EXPECT_EQ(o.Pixel(60, 54), 0x2200CCu);  // bottom outline
  EXPECT_EQ(o.Pixel(60, 55), 0x000000u);
  EXPECT_EQ(o.Pixel(60, 20), 0x000000u);  // the centre itself stays dark
  EXPECT_TRUE(IsBlack(field));

  // On an odd tick the fill is the strong shade; 999 wraps to 0, still alternating.
  for (int32_t tick : {999, 0}) {
    Fill(overlay, 0);
    Paint(EffectKind::SmallDotBurst, 2, 60, 20, "1", 0, tick);
    EXPECT_EQ(o.Pixel(60, 51), tick % 2 ? 0x5500FFu : 0xAA99FFu) << tick;
  }
}

TEST_F(EffectPainterTest, PointAtTruncatesTowardZero) {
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

// A square burst draws its squares at the 30 numbers that follow the state
// it is handed, and leaves the world's own sequence where it is.
TEST_F(EffectPainterTest, SquareBurstDrawsAtTheNumbersAfterItsState) {
  world::SetRandomSeed(5);
  // The blast squares at age 14: every ring at r = 15, fill 0x220044 with a
  // black outline; squares of half-size 2 at 55 pixels, lifted 15.
  Paint(EffectKind::BlastSquares, 14, 200, 150, "", 77);
  EXPECT_EQ(world::game.random.state, 5u);
  int lit = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      const Color c = overlay.Pixel(x, y);
      if (c == 0) continue;
      ++lit;
      EXPECT_EQ(c, 0x220044u) << x << "," << y;
      EXPECT_GE(x, 200 - 57);
      EXPECT_LT(x, 200 + 57);
      EXPECT_GE(y, 150 - 72);
      EXPECT_LT(y, 150 + 42);
    }
  EXPECT_GT(lit, 0);
  EXPECT_TRUE(IsBlack(field));

  // The same state draws the same squares; the state 30 steps on, others.
  auto squares = [&](uint32_t state) {
    Fill(overlay, 0);
    Paint(EffectKind::StompSquares, 5, 200, 150, "", state);
    std::vector<Color> pixels;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) pixels.push_back(overlay.Pixel(x, y));
    return pixels;
  };
  world::RandomSequence later{77};
  later.Skip(30);
  const std::vector<Color> first = squares(77);
  EXPECT_EQ(squares(77), first);
  EXPECT_NE(squares(later.state), first);
}

}  // namespace
