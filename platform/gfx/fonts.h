#pragma once
// Resolving a face name to a font file (font_lookup.h): the face asked for
// if installed, else IPAPGothic, else any face for lang=ja. Loaded faces are
// cached by file, size and style; the canvas uses this, games do not.
// Loop thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gfx/color.h"

namespace platform {

class Bitmap;

// From now on every face is drawn from the font `file`, as the browser build
// draws every face from the one it ships (the headless driver's --font); an
// empty name goes back to looking faces up.
void DrawEveryFaceFrom(const std::string& file);

// The em height in pixels of a font of `points` points at 96 dots per inch,
// rounded to the nearest pixel, halves away from zero.
int FontPixelSize(int points);

// A text rendered once, as 8-bit coverage (0 = background, 255 = ink), one
// byte per pixel, `width` bytes a row. Valid until the next RenderText call.
struct TextImage {
  int width = 0;
  int height = 0;  // the face's line height, also for an empty text
  const uint8_t* coverage = nullptr;
};

// Renders `utf8` in the face resolved for `face` at an em height of
// `pixel_size` pixels, antialiased. Rendered texts are cached, so measuring
// and then drawing the same text renders it once. A character the face has no
// glyph for is drawn as a box and named on stderr, once for each face file.
// Throws platform::Exception when the face cannot be found or opened.
TextImage RenderText(const std::string& face, int pixel_size, bool bold, bool italic, std::string_view utf8);

// Blends a rendered text onto `target` with its top-left at (x, y) in
// `color`, clipped to the bitmap.
void BlendText(Bitmap& target, int x, int y, const TextImage& text, Color color);

// Closes every cached face and the font engine (Application::Shutdown).
void CloseFonts();

}  // namespace platform
