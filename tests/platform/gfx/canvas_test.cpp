// Pixel tests of the software canvas: every primitive is painted into a tiny
// bitmap and checked pixel by pixel, drawn as a picture of characters.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace platform {
namespace {

constexpr Color kBack = 0x102030;
constexpr Color kPen = 0x0000FF;
constexpr Color kFill = 0x00FF00;

// The bitmap as rows of characters: '.' background, '#' pen, 'o' brush, '?' anything else.
std::vector<std::string> Art(const Bitmap& b, std::map<Color, char> legend = {}) {
  legend.emplace(kBack, '.');
  legend.emplace(kPen, '#');
  legend.emplace(kFill, 'o');
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string row;
    for (int x = 0; x < b.Width(); ++x) {
      auto it = legend.find(b.Pixel(x, y));
      row += it == legend.end() ? '?' : it->second;
    }
    rows.push_back(row);
  }
  return rows;
}

void Clear(Bitmap& b, Color c = kBack) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, c);
}

Bitmap& Fresh(Bitmap& b, int w, int h) {
  b.SetSize(w, h);
  Clear(b);
  b.canvas().pen.color = kPen;
  b.canvas().brush = Brush{kFill, BrushStyle::Solid};
  return b;
}

TEST(Canvas, FillRectCoversLeftTopButNotRightBottom) {
  Bitmap b;
  Fresh(b, 6, 5).canvas().FillRect(1, 1, 4, 3);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"......", ".ooo..", ".ooo..", "......", "......"}));

  // Reversed corners fill nothing, and neither does a clear brush.
  Fresh(b, 3, 3).canvas().FillRect(2, 2, 1, 1);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"...", "...", "..."}));
  Fresh(b, 3, 3).canvas().brush.style = BrushStyle::Clear;
  b.canvas().FillRect(0, 0, 3, 3);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"...", "...", "..."}));
}

TEST(Canvas, RectangleIsPenOutlineAroundBrushFill) {
  Bitmap b;
  Fresh(b, 7, 6).canvas().Rectangle(1, 1, 6, 5);
  const std::vector<std::string> solid{".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."};
  EXPECT_EQ(Art(b), solid);

  Fresh(b, 7, 6).canvas().Rectangle(6, 5, 1, 1);  // corners in either order
  EXPECT_EQ(Art(b), solid);

  Fresh(b, 7, 6).canvas().brush.style = BrushStyle::Clear;
  b.canvas().Rectangle(1, 1, 6, 5);
  EXPECT_EQ(Art(b), (std::vector<std::string>{".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}));

  // The combo bar: left 400 - t, top 75, right 400, bottom 80; nothing at t = 0.
  Fresh(b, 5, 3).canvas().Rectangle(5, 0, 5, 3);
  EXPECT_EQ(Art(b), (std::vector<std::string>{".....", ".....", "....."}));
}

TEST(Canvas, EllipseFitsItsBoxWithOutlineAndFill) {
  Bitmap b;
  Fresh(b, 12, 12).canvas().Ellipse(1, 1, 11, 11);  // a circle of radius 5, as the stomp marks draw
  EXPECT_EQ(Art(b), (std::vector<std::string>{
                        "............",
                        "....####....",
                        "..##oooo##..",
                        "..#oooooo#..",
                        ".#oooooooo#.",
                        ".#oooooooo#.",
                        ".#oooooooo#.",
                        ".#oooooooo#.",
                        "..#oooooo#..",
                        "..##oooo##..",
                        "....####....",
                        "............",
                    }));

  // Any box: touches all four edges, stays inside, symmetric, outline closed around the fill.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 7}, {8, 3}, {15, 15}, {30, 11}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Fresh(b, w + 4, h + 4).canvas().Ellipse(2, 2, 2 + w, 2 + h);
    const auto rows = Art(b);
    const auto art = [&](int x, int y) { return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]; };
    bool top = false, bottom = false, left = false, right = false;
    for (int y = 0; y < h + 4; ++y) {
      for (int x = 0; x < w + 4; ++x) {
        const char c = art(x, y);
        const bool in_box = x >= 2 && x < 2 + w && y >= 2 && y < 2 + h;
        if (!in_box) {
          EXPECT_EQ(c, '.') << x << "," << y;
          continue;
        }
        EXPECT_EQ(c, art(w + 3 - x, y)) << "mirror in x at " << x << "," << y;
        EXPECT_EQ(c, art(x, h + 3 - y)) << "mirror in y at " << x << "," << y;
        if (c == '.') continue;
        top |= y == 2;
        bottom |= y == 1 + h;
        left |= x == 2;
        right |= x == 1 + w;
        if (c == 'o') {  // a fill pixel never touches the outside
          EXPECT_NE(art(x, y - 1), '.');
          EXPECT_NE(art(x, y + 1), '.');
          EXPECT_NE(art(x - 1, y), '.');
          EXPECT_NE(art(x + 1, y), '.');
        }
      }
    }
    EXPECT_TRUE(top && bottom && left && right);
  }

  Fresh(b, 12, 12).canvas().brush.style = BrushStyle::Clear;
  b.canvas().Ellipse(1, 1, 11, 11);
  EXPECT_EQ(Art(b)[5], ".#........#.");
}

TEST(Canvas, LineToLeavesOutItsEndPointAndMovesThePen) {
  Bitmap b;
  Canvas& c = Fresh(b, 6, 5).canvas();
  c.MoveTo(1, 1);
  c.LineTo(5, 1);  // horizontal: 1..4
  c.LineTo(5, 4);  // vertical from the last end point: rows 1..3 at x 5
  c.MoveTo(0, 4);
  c.LineTo(3, 1);  // diagonal: (0,4) (1,3) (2,2)
  EXPECT_EQ(Art(b), (std::vector<std::string>{"......", ".#####", "..#..#", ".#...#", "#....."}));

  // A shallow slope steps once, in the middle.
  Fresh(b, 6, 2).canvas().MoveTo(0, 0);
  b.canvas().LineTo(6, 1);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"###...", "...###"}));

  // Far outside at both ends: only the pixels inside are drawn, quickly.
  Fresh(b, 4, 3).canvas().MoveTo(-2000000000, 1);
  b.canvas().LineTo(2000000000, 1);
  b.canvas().MoveTo(2, -2000000000);
  b.canvas().LineTo(2, 2000000000);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"..#.", "####", "..#."}));

  // A ground line whose left end lies past the right edge shows nothing.
  Fresh(b, 4, 1).canvas().MoveTo(4, 0);
  b.canvas().LineTo(4, 0);
  b.canvas().MoveTo(600, 0);
  b.canvas().LineTo(400, 0);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"...."}));
}

Bitmap& Picture(Bitmap& p) {
  // 3 x 2: bottom-left is the transparent colour 0x111111.
  p.SetSize(3, 2);
  p.SetPixel(0, 0, 0x0000F0);
  p.SetPixel(1, 0, 0x111111);
  p.SetPixel(2, 0, 0x00F000);
  p.SetPixel(0, 1, 0x111111);
  p.SetPixel(1, 1, 0xF00000);
  p.SetPixel(2, 1, 0x111111);
  return p;
}

TEST(Canvas, DrawLeavesOutTheTransparentColourOnlyWhenTransparent) {
  Bitmap p;
  Picture(p);
  const std::map<Color, char> legend{{0x0000F0, 'r'}, {0x00F000, 'g'}, {0xF00000, 'b'}, {0x111111, 'k'}};
  Bitmap b;
  EXPECT_EQ(p.TransparentColor(), 0x111111u);
  Fresh(b, 5, 4).canvas().Draw(1, 1, p);
  EXPECT_EQ(Art(b, legend), (std::vector<std::string>{".....", ".rkg.", ".kbk.", "....."}));
  p.transparent = true;
  Fresh(b, 5, 4).canvas().Draw(1, 1, p);
  EXPECT_EQ(Art(b, legend), (std::vector<std::string>{".....", ".r.g.", "..b..", "....."}));
  Fresh(b, 5, 4).canvas().Draw(-1, 3, p);  // clipped at the left and the bottom
  EXPECT_EQ(Art(b, legend), (std::vector<std::string>{".....", ".....", ".....", ".g..."}));
}

TEST(Canvas, BlitCopiesOrCombinesWithOr) {
  Bitmap src(2, 2), b;
  src.SetPixel(0, 0, 0x00FF0F);
  src.SetPixel(1, 0, 0x000000);
  src.SetPixel(0, 1, 0xF00000);
  src.SetPixel(1, 1, 0x0F0F0F);
  Fresh(b, 4, 3);
  Clear(b, 0x0F00F0);
  Blit(b.canvas(), 1, 1, 2, 2, src.canvas(), 0, 0, RasterOp::Or);
  EXPECT_EQ(b.Pixel(1, 1), 0x0FFFFFu);
  EXPECT_EQ(b.Pixel(2, 1), 0x0F00F0u);  // black leaves the destination as it is
  EXPECT_EQ(b.Pixel(1, 2), 0xFF00F0u);
  EXPECT_EQ(b.Pixel(2, 2), 0x0F0FFFu);
  EXPECT_EQ(b.Pixel(0, 1), 0x0F00F0u);
  EXPECT_EQ(b.Pixel(3, 2), 0x0F00F0u);

  Clear(b, 0x0F00F0);
  Blit(b.canvas(), 1, 0, 2, 2, src.canvas(), 0, 0, RasterOp::Copy);
  EXPECT_EQ(b.Pixel(1, 0), 0x00FF0Fu);
  EXPECT_EQ(b.Pixel(2, 0), 0x000000u);
  EXPECT_EQ(b.Pixel(2, 1), 0x0F0F0Fu);

  // A block partly outside the source copies only what the source has.
  Clear(b, kBack);
  Blit(b.canvas(), 0, 0, 4, 3, src.canvas(), -1, -1, RasterOp::Copy);
  EXPECT_EQ(Art(b, {{0x00FF0F, 'a'}, {0x000000, 'k'}, {0xF00000, 'b'}, {0x0F0F0F, 'c'}}),
            (std::vector<std::string>{"....", ".ak.", ".bc."}));

  // Within one bitmap, overlapping blocks read the source before overwriting it.
  Bitmap row(5, 1);
  for (int x = 0; x < 5; ++x) row.SetPixel(x, 0, 1u << x);
  Blit(row.canvas(), 1, 0, 4, 1, row.canvas(), 0, 0, RasterOp::Copy);
  EXPECT_EQ(row.Pixel(4, 0), 8u);
  for (int x = 0; x < 5; ++x) row.SetPixel(x, 0, 1u << x);
  Blit(row.canvas(), 1, 0, 4, 1, row.canvas(), 0, 0, RasterOp::Or);
  EXPECT_EQ(row.Pixel(4, 0), 24u);
  EXPECT_EQ(row.Pixel(1, 0), 3u);
}

// Drawing near or across any edge gives exactly the pixels that drawing the
// same thing into a larger bitmap would give, cut to the small one.
TEST(Canvas, EveryPrimitiveClipsAtEveryEdge) {
  Bitmap picture;
  Picture(picture).transparent = true;
  Bitmap src(3, 3);
  for (int i = 0; i < 9; ++i) src.SetPixel(i % 3, i / 3, 0x010101u * static_cast<Color>(i + 1));
  using Paint = std::function<void(Canvas&, int, int)>;  // draws with its top-left at (x, y)
  const std::vector<std::pair<const char*, Paint>> primitives{
      {"FillRect", [](Canvas& c, int x, int y) { c.FillRect(x, y, x + 5, y + 4); }},
      {"Rectangle", [](Canvas& c, int x, int y) { c.Rectangle(x, y, x + 5, y + 4); }},
      {"Ellipse", [](Canvas& c, int x, int y) { c.Ellipse(x, y, x + 7, y + 6); }},
      {"LineTo", [](Canvas& c, int x, int y) { c.MoveTo(x, y); c.LineTo(x + 6, y + 4); }},
      {"Draw", [&](Canvas& c, int x, int y) { c.Draw(x, y, picture); }},
      {"Copy", [&](Canvas& c, int x, int y) { Blit(c, x, y, 3, 3, src.canvas(), 0, 0, RasterOp::Copy); }},
      {"Or", [&](Canvas& c, int x, int y) { Blit(c, x, y, 3, 3, src.canvas(), 0, 0, RasterOp::Or); }},
  };
  constexpr int kW = 6, kH = 5, kMargin = 10;
  for (const auto& [name, paint] : primitives) {
    for (int y = -7; y <= kH + 1; ++y) {
      for (int x = -8; x <= kW + 1; ++x) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(x) + "," + std::to_string(y));
        Bitmap small, large;
        paint(Fresh(small, kW, kH).canvas(), x, y);
        paint(Fresh(large, kW + 2 * kMargin, kH + 2 * kMargin).canvas(), x + kMargin, y + kMargin);
        bool same = true;
        for (int py = 0; py < kH; ++py)
          for (int px = 0; px < kW; ++px) same &= small.Pixel(px, py) == large.Pixel(px + kMargin, py + kMargin);
        ASSERT_TRUE(same);
      }
    }
  }
}

TEST(Canvas, CoordinatesAtTheEndsOfIntAreSafe) {
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  Bitmap picture(2, 2);
  Bitmap b;
  Canvas& c = Fresh(b, 4, 3).canvas();
  c.Rectangle(kMin, kMin, kMax, kMax);  // the outline lies far outside: all fill
  EXPECT_EQ(Art(b), (std::vector<std::string>{"oooo", "oooo", "oooo"}));
  c.brush.color = kPen;
  c.FillRect(kMin, kMin, kMax, kMax);
  EXPECT_EQ(Art(b), (std::vector<std::string>{"####", "####", "####"}));
  Fresh(b, 4, 3);
  c.Ellipse(kMin, kMin, kMax, kMax);
  c.Ellipse(kMax - 1, kMax - 1, kMax, kMax);
  c.MoveTo(kMin, kMin);
  c.LineTo(kMax, kMax);
  c.MoveTo(kMax, kMin);
  c.LineTo(kMin, kMax);
  c.Draw(kMax, kMax, picture);
  c.Draw(kMin, kMin, picture);
  Blit(c, kMax, kMax, kMax, kMax, picture.canvas(), 0, 0, RasterOp::Or);
  Blit(c, 0, 0, kMax, kMax, picture.canvas(), kMin, kMin, RasterOp::Copy);
  c.DrawText(kMax, kMax, "ﾈｽﾞﾐ");
  c.DrawText(kMin, kMin, "ﾈｽﾞﾐ");
  EXPECT_EQ(b.Pixel(3, 0), kFill);  // inside the huge ellipse
  EXPECT_EQ(b.Pixel(1, 1), kPen);   // on the diagonal line
}

TEST(Canvas, TextIsInkInTheFontColourInsideItsMeasuredBox) {
  Bitmap b;
  Canvas& c = Fresh(b, 320, 60).canvas();
  c.font.size = 17;
  c.font.bold = true;
  c.font.color = 0xFF77FF;
  c.brush.style = BrushStyle::Clear;
  const std::string text = "残り:60秒 ﾈｽﾞﾐ ｶﾁｶ→ｺﾝﾎﾞ";
  const int w = c.TextWidth(text);
  const int h = c.TextHeight(text);
  ASSERT_GT(w, 0);
  ASSERT_LT(w, 320 - 10);
  ASSERT_GT(h, 17);  // 17 pt is 23 px at 96 dpi
  c.DrawText(5, 7, text);
  int ink = 0, other = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const Color p = b.Pixel(x, y);
      const bool in_box = x >= 5 && x < 5 + w && y >= 7 && y < 7 + h;
      if (!in_box) {
        ASSERT_EQ(p, kBack) << x << "," << y;
      } else if (p == 0xFF77FF) {
        ++ink;
      } else if (p != kBack) {
        ++other;  // antialiased edges: between the two colours
      }
    }
  }
  EXPECT_GT(ink, 50);
  EXPECT_GT(other, 0);

  // A solid brush fills the text's box first.
  Fresh(b, 320, 60).canvas().font = c.font;
  b.canvas().brush = Brush{kFill, BrushStyle::Solid};
  b.canvas().DrawText(5, 7, text);
  EXPECT_EQ(b.Pixel(5, 7), kFill);
  EXPECT_EQ(b.Pixel(5 + w - 1, 7 + h - 1), kFill);
  EXPECT_EQ(b.Pixel(5 + w, 7), kBack);
  EXPECT_EQ(b.Pixel(4, 7), kBack);

  // Cut off at every edge without harm.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-30, 0}, {300, 0}, {0, -15}, {0, 50}, {-500, -500}}) {
    b.canvas().DrawText(x, y, text);
  }
}

TEST(Canvas, TextMeasuresGrowWithTextAndSize) {
  Bitmap b(1, 1);
  Canvas& c = b.canvas();
  c.font.size = 9;
  int last = 0;
  for (const char* text : {"", "ぴ", "ぴよ", "ぴよらっく", "ぴよらっく☆", "ぴよらっく☆ ﾈｽﾞﾐ→"}) {
    const int w = c.TextWidth(text);
    EXPECT_GT(w, last - (last == 0 ? 1 : 0)) << text;
    last = w;
  }
  EXPECT_EQ(c.TextWidth(""), 0);
  for (const char* glyph : {"ｶ", "→", "ぴ", "＊"}) EXPECT_GT(c.TextWidth(glyph), 0) << glyph;
  const int small_h = c.TextHeight("SCORE:0");
  const int small_w = c.TextWidth("SCORE:0");
  c.font.size = 50;
  EXPECT_GT(c.TextHeight("SCORE:0"), 3 * small_h);
  EXPECT_GT(c.TextWidth("SCORE:0"), 3 * small_w);
  EXPECT_EQ(c.TextHeight(""), c.TextHeight("SCORE:0"));
}

// IPAPGothic has no bold or italic face: the styles must still show.
TEST(Canvas, BoldAndItalicChangeTheInk) {
  auto ink = [](bool bold, bool italic) {
    Bitmap b(200, 30);
    Canvas& c = b.canvas();
    c.font = Font{};
    c.font.size = 13;
    c.font.bold = bold;
    c.font.italic = italic;
    c.font.color = kWhite;
    c.brush.style = BrushStyle::Clear;
    c.DrawText(2, 2, "ﾈｽﾞﾐ SCORE");
    std::vector<Color> pixels;
    int64_t lit = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 200; ++x) {
        pixels.push_back(b.Pixel(x, y));
        lit += b.Pixel(x, y) & 0xFF;  // the amount of ink
      }
    return std::make_pair(lit, pixels);
  };
  const auto regular = ink(false, false);
  const auto bold = ink(true, false);
  const auto italic = ink(false, true);
  EXPECT_GT(bold.first, regular.first + regular.first / 5);  // heavier strokes
  EXPECT_NE(italic.second, regular.second);
}

}  // namespace
}  // namespace platform
