#include "platform/gfx/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/fonts.h"

namespace platform {

namespace {

// Twice a coordinate times a slope needs more than 64 bits on the longest
// lines; both compilers have this type, which the language itself lacks.
__extension__ typedef __int128 Wide;

// A box of pixels [left, right) x [top, bottom) after clipping.
struct Box {
  int left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};

// Corners are taken wide, so that a box near the ends of int cannot overflow.
Box ClipTo(const Bitmap& b, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return Box{static_cast<int>(std::clamp<int64_t>(left, 0, b.Width())),
             static_cast<int>(std::clamp<int64_t>(top, 0, b.Height())),
             static_cast<int>(std::clamp<int64_t>(right, 0, b.Width())),
             static_cast<int>(std::clamp<int64_t>(bottom, 0, b.Height()))};
}

void FillSpan(Bitmap& b, int y, int x0, int x1, Color c) {
  // Callers pass coordinates already clipped to the bitmap.
  std::fill(b.Row(y) + x0, b.Row(y) + x1, c);
}

void FillBox(Bitmap& b, int64_t left, int64_t top, int64_t right, int64_t bottom, Color c) {
  const Box box = ClipTo(b, left, top, right, bottom);
  if (box.Empty()) return;
  for (int y = box.top; y < box.bottom; ++y) FillSpan(b, y, box.left, box.right, c);
}

// The one place a raster operation combines source pixels with the destination.
void CombineRow(Color* dst, const Color* src, std::size_t count, RasterOp op) {
  switch (op) {
    case RasterOp::Copy:
      std::memmove(dst, src, sizeof(Color) * count);
      break;
    case RasterOp::Or:
      if (dst > src && dst < src + count) {
        for (std::size_t i = count; i-- > 0;) dst[i] |= src[i];  // overlapping, source on the left
      } else {
        for (std::size_t i = 0; i < count; ++i) dst[i] |= src[i];
      }
      break;
  }
}

void BlitBitmap(Bitmap& d, int x, int y, int width, int height, const Bitmap& s, int sx, int sy, RasterOp op);

// The corners of a rectangle or an ellipse may come in either order.
void Normalize(int& left, int& top, int& right, int& bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

// The pixels of row `y` inside the ellipse inscribed in the box: the pixels
// whose centres lie inside it. An empty span has first > last, and first and
// last so far apart that a neighbour's empty span leaves no interior.
struct Span {
  int first, last;
};

Span EllipseSpan(int left, int top, int right, int bottom, int y) {
  constexpr Span kEmpty{INT32_MAX, INT32_MIN};
  if (y < top || y >= bottom) return kEmpty;
  const double a = (static_cast<double>(right) - left) / 2.0;
  const double b = (static_cast<double>(bottom) - top) / 2.0;
  const double cx = left + a;
  const double cy = top + b;
  const double dy = (y + 0.5 - cy) / b;
  const double inside = 1.0 - dy * dy;
  if (inside < 0) return kEmpty;
  const double half = a * std::sqrt(inside);
  const double first = std::max(std::ceil(cx - half - 0.5), static_cast<double>(left));
  const double last = std::min(std::floor(cx + half - 0.5), static_cast<double>(right) - 1);
  return {static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace

void Canvas::FillRect(int left, int top, int right, int bottom) {
  if (brush.style == BrushStyle::Clear) return;
  FillBox(target_, left, top, right, bottom, brush.color);
}

void Canvas::Rectangle(int left_in, int top_in, int right_in, int bottom_in) {
  Normalize(left_in, top_in, right_in, bottom_in);
  const int64_t left = left_in, top = top_in, right = right_in, bottom = bottom_in;
  if (left == right || top == bottom) return;
  if (brush.style == BrushStyle::Solid) FillBox(target_, left + 1, top + 1, right - 1, bottom - 1, brush.color);
  FillBox(target_, left, top, right, top + 1, pen.color);
  FillBox(target_, left, bottom - 1, right, bottom, pen.color);
  FillBox(target_, left, top + 1, left + 1, bottom - 1, pen.color);
  FillBox(target_, right - 1, top + 1, right, bottom - 1, pen.color);
}

void Canvas::Ellipse(int left, int top, int right, int bottom) {
  Normalize(left, top, right, bottom);
  const Box rows = ClipTo(target_, left, top, right, bottom);
  if (rows.Empty()) return;
  const int width = target_.Width();
  for (int y = rows.top; y < rows.bottom; ++y) {
    const Span here = EllipseSpan(left, top, right, bottom, y);
    if (here.first > here.last) continue;
    const Span above = EllipseSpan(left, top, right, bottom, y - 1);
    const Span below = EllipseSpan(left, top, right, bottom, y + 1);
    // The outline is every pixel of the span with a 4-neighbour outside the
    // ellipse: the span's ends and the parts the rows above and below lack.
    const int inner_first = std::max({here.first + 1, above.first, below.first});
    const int inner_last = std::min({here.last - 1, above.last, below.last});
    Color* row = target_.Row(y);
    const int x0 = std::max(here.first, 0);
    const int x1 = std::min(here.last, width - 1);
    for (int x = x0; x <= x1; ++x) {
      const bool interior = x >= inner_first && x <= inner_last;
      if (!interior) {
        row[x] = pen.color;
      } else if (brush.style == BrushStyle::Solid) {
        row[x] = brush.color;
      }
    }
  }
}

void Canvas::MoveTo(int x, int y) {
  pen_x_ = x;
  pen_y_ = y;
}

void Canvas::LineTo(int x, int y) {
  const int64_t x0 = pen_x_, y0 = pen_y_;
  pen_x_ = x;
  pen_y_ = y;
  const int64_t dx = x - x0, dy = y - y0;
  const int64_t steps = std::max(std::abs(dx), std::abs(dy));
  if (steps == 0) return;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int64_t major0 = x_major ? x0 : y0;
  const int64_t major_step = (x_major ? dx : dy) > 0 ? 1 : -1;
  const int64_t major_size = x_major ? target_.Width() : target_.Height();
  // Clip along the major axis first, so a long line costs no more than the
  // bitmap is wide: step i lies at major0 + i * major_step.
  int64_t first = 0, last = steps - 1;  // the end point is not drawn
  if (major_step > 0) {
    first = std::max<int64_t>(first, -major0);
    last = std::min<int64_t>(last, major_size - 1 - major0);
  } else {
    first = std::max<int64_t>(first, major0 - (major_size - 1));
    last = std::min<int64_t>(last, major0);
  }
  const int64_t minor0 = x_major ? y0 : x0;
  const int64_t minor_delta = x_major ? dy : dx;
  const int64_t minor_size = x_major ? target_.Height() : target_.Width();
  for (int64_t i = first; i <= last; ++i) {
    // The minor coordinate rounds i * minor_delta / steps to the nearest pixel.
    const Wide num = static_cast<Wide>(2 * i) * std::abs(minor_delta) + steps;
    const int64_t offset = static_cast<int64_t>(num / (2 * steps));
    const int64_t minor = minor0 + (minor_delta >= 0 ? offset : -offset);
    if (minor < 0 || minor >= minor_size) continue;
    const int64_t major = major0 + i * major_step;
    if (x_major) {
      target_.SetPixel(static_cast<int>(major), static_cast<int>(minor), pen.color);
    } else {
      target_.SetPixel(static_cast<int>(minor), static_cast<int>(major), pen.color);
    }
  }
}

void Canvas::DrawText(int x, int y, std::string_view utf8) {
  const TextImage text = RenderText(font.name, FontPixelSize(font.size), font.bold, font.italic, utf8);
  if (brush.style == BrushStyle::Solid) {
    FillBox(target_, x, y, int64_t{x} + text.width, int64_t{y} + text.height, brush.color);
  }
  BlendText(target_, x, y, text, font.color);
}

int Canvas::TextWidth(std::string_view utf8) {
  return RenderText(font.name, FontPixelSize(font.size), font.bold, font.italic, utf8).width;
}

int Canvas::TextHeight(std::string_view utf8) {
  return RenderText(font.name, FontPixelSize(font.size), font.bold, font.italic, utf8).height;
}

void Canvas::Draw(int x, int y, const Bitmap& picture) {
  if (!picture.transparent) {
    BlitBitmap(target_, x, y, picture.Width(), picture.Height(), picture, 0, 0, RasterOp::Copy);
    return;
  }
  const Box box = ClipTo(target_, x, y, int64_t{x} + picture.Width(), int64_t{y} + picture.Height());
  if (box.Empty()) return;
  const Color key = picture.TransparentColor();
  for (int py = box.top; py < box.bottom; ++py) {
    const Color* src = picture.Row(py - y) + (box.left - x);
    Color* dst = target_.Row(py) + box.left;
    for (int px = box.left; px < box.right; ++px, ++src, ++dst) {
      if (*src != key) *dst = *src;
    }
  }
}

void Blit(Canvas& dest, int x, int y, int width, int height, const Canvas& source, int sx, int sy,
          RasterOp op) {
  BlitBitmap(dest.target(), x, y, width, height, source.target(), sx, sy, op);
}

namespace {

void BlitBitmap(Bitmap& d, int x, int y, int width, int height, const Bitmap& s, int sx, int sy, RasterOp op) {
  if (width <= 0 || height <= 0) return;
  // Clip the block to the source, then to the destination, moving both corners together.
  int64_t left = 0, top = 0, right = width, bottom = height;  // block-relative
  left = std::max<int64_t>({left, -int64_t{sx}, -int64_t{x}});
  top = std::max<int64_t>({top, -int64_t{sy}, -int64_t{y}});
  right = std::min<int64_t>({right, int64_t{s.Width()} - sx, int64_t{d.Width()} - x});
  bottom = std::min<int64_t>({bottom, int64_t{s.Height()} - sy, int64_t{d.Height()} - y});
  if (left >= right || top >= bottom) return;
  const auto count = static_cast<std::size_t>(right - left);
  const bool same = &d == &s;
  // Within one bitmap, walk the rows so that no source row is overwritten before it is read.
  const bool upward = same && y > sy;
  for (int64_t i = 0; i < bottom - top; ++i) {
    const int64_t row = upward ? bottom - 1 - i : top + i;
    Color* dst = d.Row(static_cast<int>(y + row)) + (x + left);
    const Color* src = s.Row(static_cast<int>(sy + row)) + (sx + left);
    CombineRow(dst, src, count, op);
  }
}

}  // namespace

}  // namespace platform
