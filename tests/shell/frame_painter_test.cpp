/*
 * Checks, pixel by pixel, what the frame painter puts on the play field and on the overlay. The
 * fixture builds small synthetic pictures, each in a colour of its own, and hands the painter both
 * canvases and the picture table. Tests set the global `game`, call one Show method and read
 * pixels back; BeginFrame and EndFrame bracket a real frame by clearing both canvases and then
 * combining the overlay into the field. DrawSprite is also tested alone, on a bitmap small enough
 * to reach its border rule.
 */
#include "shell/frame_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/error.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "shell/picture_files.h"
#include "world/game_state.h"
#include "world/round_view.h"

namespace {

using platform::Color;
using world::game;

// Each colour is a different single bit, so a pixel tells which pictures reached it even where
// sprites are OR-combined: a heroine over an enemy would read 0x000101.
constexpr Color kHero = 0x000001;
constexpr Color kAfter[3] = {0x000002, 0x000004, 0x000008};
constexpr Color kEnemy = 0x000100;
constexpr Color kRare = 0x000200;

class FramePainterTest : public ::testing::Test {
 protected:
  FramePainterTest() : field(400, 300), overlay(400, 300) {
    // The painter already exists when this body runs, as members are built first. It sees the
    // pictures filled in here, and later a slot reset by a test, because it refers to this table.
    for (auto& p : pictures) p = std::make_unique<platform::Bitmap>();
    PaintSprite(shell::kHeroinePicture, kHero);
    PaintSprite(shell::kMousePicture, kEnemy);
    for (int k = 0; k < shell::kAfterimages; ++k) PaintSprite(shell::kFirstAfterimagePicture + k, kAfter[k]);
    PaintSprite(shell::kGoldenMousePicture, kRare);
    Picture(shell::kDarkBombPicture).SetSize(300, 380);
    // One marked corner is enough to find where the bomb's picture lands.
    Picture(shell::kDarkBombPicture).SetPixel(0, 0, 0x0F0000);
  }

  // `game` is global, so values left by an earlier test would otherwise show up in this one.
  void SetUp() override { world::ResetState(); }

  platform::Bitmap& Picture(int slot) { return *pictures.at(static_cast<std::size_t>(slot)); }

  // Makes `slot` a 50 x 50 sprite of one colour with a black (transparent)
  // bottom-left pixel.
  void PaintSprite(int slot, Color c) {
    platform::Bitmap& b = Picture(slot);
    b.SetSize(50, 50);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) b.SetPixel(x, y, c);
    b.SetPixel(0, 49, platform::kBlack);
    b.transparent = true;
  }

  static void Fill(platform::Bitmap& b, Color c) {
    b.canvas().brush = platform::Brush{c, platform::BrushStyle::Solid};
    b.canvas().FillRect(0, 0, b.Width(), b.Height());
  }

  // Both bitmaps and the table must stay declared above `painter`, whose initialiser uses them.
  platform::Bitmap field;
  platform::Bitmap overlay;
  shell::PictureTable pictures;
  shell::FramePainter painter{field.canvas(), overlay.canvas(), pictures};
};

TEST_F(FramePainterTest, ClearsBothCanvasesAndLightsTheOverlayUpOverTheField) {
  // Both start in a colour other than black, so the zeros below prove that BeginFrame cleared
  // them. The loops sample every 7th pixel.
  Fill(field, 0x123456);
  Fill(overlay, 0x654321);
  painter.BeginFrame();
  for (int y = 0; y < 300; y += 7)
    for (int x = 0; x < 400; x += 7) {
      ASSERT_EQ(field.Pixel(x, y), 0u) << x << "," << y;
      ASSERT_EQ(overlay.Pixel(x, y), 0u) << x << "," << y;
    }
  // The two values share no bits, so the combined 0x010101 shows that both the field's and the
  // overlay's parts arrive whole.
  overlay.SetPixel(300, 20, 0x010000);
  field.SetPixel(300, 20, 0x000101);
  painter.EndFrame();
  EXPECT_EQ(field.Pixel(300, 20), 0x010101u);
  EXPECT_EQ(field.Pixel(300, 21), 0u);
  EXPECT_EQ(overlay.Pixel(300, 20), 0x010000u) << "the overlay itself stays";
}

TEST_F(FramePainterTest, GroundLinesRunFromTheirLeftToTheRightEdgeInTheirShades) {
  // At rest: each line 3 rows below and 16 pixels left of the one above.
  for (int line = 0; line < world::kGroundLines; ++line) painter.ShowGroundLine(line, 70 - 16 * line);
  const struct {
    int x, y;
    Color c;
  } pixels[] = {{70, 250, 0xFF00FF}, {69, 250, 0},        {54, 253, 0xDD00DD}, {53, 253, 0},
                {6, 262, 0x770077},  {5, 262, 0},         {399, 256, 0xBB00BB}, {300, 259, 0x990099},
                {300, 251, 0}};
  for (const auto& p : pixels) EXPECT_EQ(field.Pixel(p.x, p.y), p.c) << p.x << "," << p.y;
}

TEST_F(FramePainterTest, EnemiesAreDrawnWithTheirKindsPicture) {
  // Positions are centres: x = 100 with half_size 25 puts the left edge at 75, so column 74 stays
  // dark.
  const world::Enemy mouse{.points = 3, .hittable = true, .x = 100, .y = 100, .half_size = 25, .age = 2, .kind = world::EnemyKind::Mouse};
  const world::Enemy golden{.points = 10, .hittable = false, .x = 300, .y = 200, .half_size = 25, .age = 2, .kind = world::EnemyKind::GoldenMouse};
  painter.ShowEnemy(mouse);
  painter.ShowEnemy(golden);
  EXPECT_EQ(field.Pixel(100, 100), kEnemy);
  EXPECT_EQ(field.Pixel(75, 75), kEnemy) << "its top-left corner, half its size up and left";
  EXPECT_EQ(field.Pixel(74, 75), 0u);
  EXPECT_EQ(field.Pixel(300, 200), kRare);
  EXPECT_TRUE(overlay.Pixel(100, 100) == 0 && overlay.Pixel(300, 200) == 0);
}

// The heroine is drawn where she is, her afterimages at her places of the
// frames before: the farthest with the faintest picture.
TEST_F(FramePainterTest, HeroineAndHerAfterimagesFromTheTrail) {
  game.hero.x = 100;
  game.hero.y = 250;
  game.hero.half = 25;
  // The afterimages come from the last three entries; the first two hold her present place. Entry
  // 2 gets kAfter[0], and entry 4, the oldest, gets kAfter[2].
  game.trail_x = {100, 100, 160, 220, 280};
  game.trail_y = {250, 250, 150, 100, 50};
  painter.ShowHeroine();
  EXPECT_EQ(field.Pixel(100, 250), kHero);
  EXPECT_EQ(field.Pixel(160, 150), kAfter[0]);
  EXPECT_EQ(field.Pixel(220, 100), kAfter[1]);
  EXPECT_EQ(field.Pixel(280, 50), kAfter[2]);
  // 40 mirrors 160 about her x of 100; a pixel here would mean an afterimage placed on the wrong
  // side.
  EXPECT_EQ(field.Pixel(40, 150), 0u);
}

TEST_F(FramePainterTest, SpritesAreOrCombinedAwayFromTheBordersAndPastedAtThem) {
  platform::Bitmap target(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) target.SetPixel(x, y, 0x000100);
  platform::Bitmap sprite(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sprite.SetPixel(x, y, 0x000011);
  // The bottom-left pixel sets the transparent colour, so black is left out when the sprite is
  // pasted.
  sprite.SetPixel(0, 3, 0x000000);
  sprite.transparent = true;

  // Away from the border 0x000100 | 0x000011 gives 0x000111, and the black pixel changes nothing.
  // The sprite covers 8 to 11, so (12, 12) is just outside.
  shell::DrawSprite(target.canvas(), sprite, 10, 10, 2);  // top-left (8, 8): OR copy, black included
  EXPECT_EQ(target.Pixel(8, 8), 0x000111u);
  EXPECT_EQ(target.Pixel(8, 11), 0x000100u);
  EXPECT_EQ(target.Pixel(12, 12), 0x000100u);

  // Pasting replaces the background instead of combining with it, hence 0x000011 without the
  // 0x000100 bit. The black corner at (1, 11) is skipped.
  shell::DrawSprite(target.canvas(), sprite, 3, 10, 2);  // left edge at 1: transparent paste
  EXPECT_EQ(target.Pixel(1, 8), 0x000011u);
  EXPECT_EQ(target.Pixel(1, 11), 0x000100u);

  shell::DrawSprite(target.canvas(), sprite, 10, 3, 2);  // top edge at 1
  EXPECT_EQ(target.Pixel(8, 1), 0x000011u);
}

// An effect is drawn with the dark bomb's picture and the world's tick.
TEST_F(FramePainterTest, EffectsAreDrawnWithTheBombPictureAndTheTick) {
  const std::string scheme = "1";
  // An even and an odd tick, because the dots change colour with the tick's parity. The overlay is
  // blacked out each time so that the first drawing cannot mix into the second.
  for (int32_t tick : {998, 999}) {
    Fill(overlay, 0);
    game.tick = tick;
    painter.ShowEffect(world::ShownEffect{world::EffectKind::SmallDotBurst, 2, 60, 20, scheme, 0});
    EXPECT_EQ(overlay.Pixel(60, 51), tick % 2 ? 0x5500FFu : 0xAA99FFu) << tick;
  }
  const std::string none;
  painter.ShowEffect(world::ShownEffect{world::EffectKind::DarkBomb, 10, 200, 200, none, 0});
  // The 300 by 380 picture is centred on (200, 200), so its marked corner lands at 200 - 150 = 50
  // and 200 - 190 = 10, on the field and not the overlay.
  EXPECT_EQ(field.Pixel(50, 10), 0x0F0000u);
}

TEST_F(FramePainterTest, AMissingPictureIsNamedBySlot) {
  pictures[7].reset();
  // Caught by hand because the message is checked as well as the type.
  try {
    painter.Picture(7);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& error) {
    EXPECT_EQ(std::string(error.what()), "no picture in bitmap slot 7");
  }
  // Slots outside the table throw the same exception type as an empty slot.
  EXPECT_THROW(painter.Picture(shell::kPictureSlots), platform::Exception);
  EXPECT_THROW(painter.Picture(-1), platform::Exception);
}

// The columns of the field that hold a white pixel within rows [top, bottom).
std::pair<int, int> WhiteColumns(const platform::Bitmap& b, int top, int bottom) {
  // These starting values survive when no white pixel is found, so an empty band gives left >
  // right and a right of -1, which the callers test for.
  int left = 400, right = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < 400; ++x)
      if (b.Pixel(x, y) == platform::kWhite) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

TEST_F(FramePainterTest, RoundOverShowsThreeCentredTexts) {
  game.score = 1234;
  game.record.hi_score = 5678;
  painter.ShowRoundOver();

  // These are the settings of the last text, left on the canvas. The measurements below reuse that
  // font and change only its size, which must be set before each height or width is taken.
  platform::Canvas& c = field.canvas();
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
  EXPECT_EQ(WhiteColumns(field, 0, 60).second, -1) << "nothing above the first text";
  const int bands[][2] = {{60, 60 + h1}, {60 + h1, 60 + h1 + h2}, {60 + h1 + h2, 60 + h1 + h2 + h3}};
  for (const auto& band : bands) {
    const auto [left, right] = WhiteColumns(field, band[0], band[1]);
    ASSERT_LE(left, right) << band[0];
    // Text centred in columns 0 to 399 has left + right = 399, for example 100 + 299. The
    // tolerance allows for blank margins inside the glyphs.
    EXPECT_NEAR(left + right, 399, 8) << band[0];
  }
  EXPECT_EQ(WhiteColumns(field, 60 + h1 + h2 + h3, 300).second, -1);

  // The second text is "SCORE:1234ﾈｽﾞﾐ" exactly, joined without blanks.
  platform::Bitmap reference(400, 300);
  platform::Canvas& r = reference.canvas();
  r.brush.style = platform::BrushStyle::Clear;
  // Copying the painter's font carries over its colour and other settings, so that only the text
  // and its place can make the two bitmaps differ.
  r.font = c.font;
  r.font.size = 25;
  r.DrawText((400 - w2) / 2, 60 + h1, score);
  for (int y = 60 + h1; y < 60 + h1 + h2; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(field.Pixel(x, y), reference.Pixel(x, y)) << x << "," << y;
}

}  // namespace
