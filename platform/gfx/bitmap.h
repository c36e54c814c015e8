#pragma once
// A 24-bit picture in memory, with a canvas to draw on it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/canvas.h"  // so that canvas() is usable wherever a bitmap is
#include "platform/gfx/color.h"

namespace platform {

// Pixels are always held as 24-bit colours, whatever the file held.
class Bitmap {
 public:
  Bitmap();                       // empty, 0 by 0
  Bitmap(int width, int height);  // filled with black
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  void SetSize(int width, int height);  // new pixels are black
  // Loads a BMP file (any depth SDL decodes, converted to 24-bit colour) of
  // at most 4096 by 4096 pixels, from a regular file only (a pipe or a
  // device is refused before a byte is read). All bitmaps together hold at
  // most 32 Mpixel: a picture that would take them past it is refused.
  // `holders` is how many bitmaps will hold the picture, this one and its
  // copies (CopyFrom): its pixels are counted that many times, so that a
  // picture too large to be held so is refused by its own name, not the
  // next one loaded. Throws platform::Exception naming the file and what is
  // wrong; when the pictures already held leave no room, it also names the
  // file whose pictures take the most of it.
  void LoadFromFile(const std::string& path, int holders = 1);
  // Becomes an independent copy of `source`: its size and pixels.
  void CopyFrom(const Bitmap& source);
  void SaveToFile(const std::string& path) const;  // 24-bit BMP

  const std::string& SourceFile() const { return source_; }  // the file the pixels came from, or empty
  int Width() const { return width_; }
  int Height() const { return height_; }
  Color Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
  void SetPixel(int x, int y, Color c) {
    ++generation_;
    pixels_[Index(x, y)] = c;
  }
  Color* Row(int y) {
    ++generation_;  // a writable row may be written
    return pixels_.get() + Index(0, y);
  }
  const Color* Row(int y) const { return pixels_.get() + Index(0, y); }

  // With `transparent` set, Canvas::Draw leaves out every pixel of the
  // transparent colour, which is taken from the bottom-left pixel.
  bool transparent = false;
  Color TransparentColor() const;

  Canvas& canvas() { return *canvas_; }

  // Changes whenever the pixels may have changed: every writer goes through
  // SetPixel, the writable Row, SetSize or LoadFromFile. A window compares it
  // to redraw only what changed.
  uint64_t Generation() const { return generation_; }

 private:
  // Coordinates are signed for clipping; by the time one reaches the pixels
  // it is inside the picture, so the offset is never negative.
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  void SetSource(const std::string& path);

  uint64_t generation_ = 0;
  std::string source_;  // the file the pixels came from, empty for none
  int width_ = 0;
  int height_ = 0;
  // Width by height, row after row. Whatever makes the pixels writes every
  // one of them, so their room is never cleared first: clearing and copying
  // the pictures' megabytes was a good part of the browser's start.
  std::unique_ptr<Color[]> pixels_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace platform
