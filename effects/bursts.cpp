#include "effects/bursts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/gfx/canvas.h"
#include "world/random.h"

namespace effects {

namespace {

struct DotShape {
  int32_t dots;   // dots per ring
  int32_t a;      // degrees between dots of a ring
  int32_t b;      // degrees a ring turns per unit of r
  int32_t step;   // distance per unit of r
  int32_t start;  // distance at r = 0
};

DotShape DotShapeOf(EffectKind kind) {
  switch (kind) {
    case EffectKind::MediumDotBurst: return {12, 30, 20, 8, 40};
    case EffectKind::LargeDotBurst: return {16, 20, 10, 16, 80};
    default: return {9, 40, 30, 4, 20};  // EffectKind::SmallDotBurst
  }
}

struct SquareColors {
  platform::Color fill;
  platform::Color outline;
};

// Colours by the range of r: 3 to 5, 6 to 8, 9 to 11, 12 to 15.
constexpr SquareColors kHitSquares[4] = {
    {0xCC44DD, 0xAA33BB}, {0xAA33BB, 0x662477}, {0x662477, 0x220044}, {0x220044, 0x000000}};
constexpr SquareColors kBombSquares[4] = {
    {0xEE44EE, 0xEE33EE}, {0xAA33BB, 0x992499}, {0x662477, 0x440044}, {0x220044, 0x000000}};

int ColorBand(int32_t r) {
  if (r <= 5) return 0;
  if (r <= 8) return 1;
  if (r <= 11) return 2;
  return 3;
}

}  // namespace

BurstPoint PointAt(int32_t x, int32_t y, int32_t degrees, int32_t rho) {
  const double radians = degrees * 3.1415 / 180;
  return {x + static_cast<int32_t>(std::cos(radians) * rho),
          y + static_cast<int32_t>(std::sin(radians) * rho)};
}

void DrawDotBurst(platform::Canvas& overlay, EffectKind kind, int32_t age, int32_t x, int32_t y,
                  std::string_view scheme, int32_t tick) {
  int32_t number = 0;
  std::from_chars(scheme.data(), scheme.data() + scheme.size(), number);
  // Scheme 1 is the only one the game queues; any other text keeps the
  // canvas's colours rather than failing the frame.
  if (number == 1) {
    overlay.brush.color = tick % 2 == 0 ? 0xAA99FF : 0x5500FF;
    overlay.pen.color = 0x2200CC;
  }
  const DotShape shape = DotShapeOf(kind);
  for (int32_t i = 1; i <= 6; ++i) {
    const int32_t r = std::min(age + i, 15);
    const int32_t rho = shape.step * r + shape.start;
    const int32_t s = 4 - r / 5;
    for (int32_t j = 1; j <= shape.dots; ++j) {
      const BurstPoint c = PointAt(x, y, shape.a * j + shape.b * r, rho);
      overlay.Ellipse(c.x - s, c.y - s, c.x + s, c.y + s);
    }
  }
}

void DrawSquareBurst(platform::Canvas& overlay, EffectKind kind, int32_t age, int32_t x, int32_t y,
                     world::RandomSequence random) {
  const bool bomb = kind == EffectKind::BlastSquares;
  const SquareColors* colors = bomb ? kBombSquares : kHitSquares;
  overlay.brush.style = platform::BrushStyle::Solid;
  for (int32_t i = 1; i <= 6; ++i) {
    const int32_t r = std::min(age + i, 15);
    const SquareColors c = colors[ColorBand(r)];
    overlay.brush.color = c.fill;
    overlay.pen.color = c.outline;
    const int32_t rho = (bomb ? 3 : 2) * r + 10;
    const int32_t s = (bomb ? 5 : 4) - r / 5;
    for (int32_t j = 1; j <= 5; ++j) {
      const BurstPoint p = PointAt(x, y, random.Next(60) * j, rho);
      // The square's centre is lifted r pixels above the point.
      overlay.Rectangle(p.x - s, p.y - s - r, p.x + s, p.y + s - r);
    }
  }
}

}  // namespace effects
