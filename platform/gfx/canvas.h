#pragma once
// A software canvas over a Bitmap. Right and bottom edges of a box are
// exclusive, shapes are a pen outline of width 1 around a brush fill, text is
// drawn at its top-left point with a solid or a clear background. Everything
// is clipped to the bitmap.
#include <string>
#include <string_view>

#include "platform/gfx/color.h"

namespace platform {

class Bitmap;

enum class BrushStyle { Solid, Clear };
enum class RasterOp { Copy, Or };  // Or: destination OR source, which only brightens

struct Brush {
  Color color = kWhite;
  BrushStyle style = BrushStyle::Solid;
};

struct Pen {
  Color color = kBlack;  // width is always 1
};

struct Font {
  std::string name = "ＭＳ Ｐゴシック";  // resolved to a font file, see font_lookup.h
  int size = 9;                          // points at 96 dots per inch
  bool bold = false;
  bool italic = false;
  Color color = kBlack;
};

class Canvas {
 public:
  explicit Canvas(Bitmap& target) : target_(target) {}

  Brush brush;
  Pen pen;
  Font font;

  void FillRect(int left, int top, int right, int bottom);   // brush only, no outline
  void Rectangle(int left, int top, int right, int bottom);  // pen outline, brush fill
  void Ellipse(int left, int top, int right, int bottom);    // in the box, outline and fill
  void MoveTo(int x, int y);
  void LineTo(int x, int y);  // pen colour; the end point is not drawn

  void DrawText(int x, int y, std::string_view utf8);  // top-left at (x, y); brush.style picks the background
  int TextWidth(std::string_view utf8);
  int TextHeight(std::string_view utf8);

  // Draws a picture with its top-left at (x, y); a transparent picture leaves
  // out the pixels of its transparent colour.
  void Draw(int x, int y, const Bitmap& picture);

  Bitmap& target() { return target_; }
  const Bitmap& target() const { return target_; }

 private:
  Bitmap& target_;
  int pen_x_ = 0;
  int pen_y_ = 0;
};

// Copies a width x height block from `source` at (sx, sy) onto `dest` at (x, y)
// with the given raster operation, clipped to both bitmaps.
void Blit(Canvas& dest, int x, int y, int width, int height, const Canvas& source, int sx, int sy,
          RasterOp op);

}  // namespace platform
