/*
 * Keeps a picture as unpadded rows of colours, top row first, reading BMP files through SDL and
 * writing them byte by byte. Resizing and loading both build a new pixel array first, then move it
 * in together with its size and a raised generation count, so a throw before that point leaves the
 * old picture whole. File failures are thrown as Exception with the path and a reason.
 */
#include "platform/bitmap.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/canvas.h"
#include "platform/error.h"

namespace platform {

Bitmap::Bitmap() : canvas_(std::make_unique<Canvas>(*this)) {}

Bitmap::Bitmap(int width, int height) : Bitmap() { SetSize(width, height); }

Bitmap::~Bitmap() = default;

void Bitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw Exception("Bitmap size cannot be negative");
  // Keep the pixels that stay inside, as a resized picture does; the rest is black.
  std::vector<Color> resized(static_cast<size_t>(width) * height, kBlack);
  const int keep_w = std::min(width, width_);
  const int keep_h = std::min(height, height_);
  // Rows are copied one at a time because the two widths differ, so row y starts at a different
  // index in each array.
  for (int y = 0; y < keep_h; ++y) {
    std::memcpy(resized.data() + static_cast<size_t>(y) * width, pixels_.data() + static_cast<size_t>(y) * width_,
                sizeof(Color) * keep_w);
  }
  pixels_ = std::move(resized);
  ++generation_;
  width_ = width;
  height_ = height;
}

// The bottom-left pixel names the transparent colour; an empty bitmap has no such pixel and
// answers black.
Color Bitmap::TransparentColor() const {
  if (width_ == 0 || height_ == 0) return kBlack;
  return Pixel(0, height_ - 1);
}

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Pixels in SDL's XBGR8888 read as 0x00BBGGRR, which is exactly our Color.
constexpr uint32_t kColorFormat = SDL_PIXELFORMAT_XBGR8888;

}  // namespace

void Bitmap::LoadFromFile(const std::string& path) {
  // Cleared so that an error left by an earlier call is not reported as the reason.
  errno = 0;
  SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
  if (!file) {
    // SDL only says it could not open the file; the system says why.
    const std::string reason = errno != 0 ? std::strerror(errno) : SDL_GetError();
    throw Exception("Cannot load picture \"" + path + "\": " + reason);
  }
  // The 1 makes SDL close the file, also when loading fails.
  SurfacePtr loaded(SDL_LoadBMP_RW(file, 1));
  if (!loaded) throw Exception("Cannot load picture \"" + path + "\": " + SDL_GetError());
  SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), kColorFormat, 0));
  if (!converted) throw Exception("Cannot convert picture \"" + path + "\": " + SDL_GetError());
  const int w = converted->w;
  const int h = converted->h;
  std::vector<Color> pixels(static_cast<size_t>(w) * h);
  if (SDL_LockSurface(converted.get()) != 0) {
    throw Exception("Cannot read picture \"" + path + "\": " + SDL_GetError());
  }
  for (int y = 0; y < h; ++y) {
    // The pitch counts bytes and may exceed four per pixel, so the row is found in bytes before
    // the cast.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(converted->pixels) +
                                                        static_cast<size_t>(y) * converted->pitch);
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(converted.get());
  // Only a complete load replaces the picture.
  pixels_ = std::move(pixels);
  ++generation_;
  width_ = w;
  height_ = h;
}

void Bitmap::SaveToFile(const std::string& path) const {
  // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const uint32_t row_bytes = (static_cast<uint32_t>(width_) * 3 + 3) & ~3u;
  const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(height_);
  uint8_t header[54] = {};
  auto put16 = [&](int at, uint32_t v) {
    header[at] = v & 0xFF;
    header[at + 1] = (v >> 8) & 0xFF;
  };
  auto put32 = [&](int at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  header[0] = 'B';
  header[1] = 'M';
  put32(2, 54 + image_bytes);
  // The pixels start after the 14-byte file header and the 40-byte info header.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width_));
  put32(22, static_cast<uint32_t>(height_));  // positive: rows stored bottom-up
  put16(26, 1);
  put16(28, 24);
  put32(34, image_bytes);
  put32(38, 3780);  // 96 dots per inch
  put32(42, 3780);

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw Exception("Cannot write picture \"" + path + "\": " + std::strerror(errno));
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  // Starts zeroed and is reused for each row; the loop never touches the padding, so it stays
  // zero.
  std::vector<uint8_t> row(row_bytes, 0);
  for (int y = height_ - 1; ok && y >= 0; --y) {
    const Color* src = Row(y);
    for (int x = 0; x < width_; ++x) {
      row[x * 3] = (src[x] >> 16) & 0xFF;  // blue
      row[x * 3 + 1] = (src[x] >> 8) & 0xFF;
      row[x * 3 + 2] = src[x] & 0xFF;  // red
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  // Closing writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) throw Exception("Cannot write picture \"" + path + "\": " + std::strerror(errno));
}

}  // namespace platform
