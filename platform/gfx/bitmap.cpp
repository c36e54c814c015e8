#include "platform/gfx/bitmap.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/page_turn.h"
#include "platform/files/regular_file.h"
#include "platform/gfx/canvas.h"

namespace platform {

namespace {

// The pixels every bitmap holds together. A picture file is refused when
// loading it would take them past kMaxPicturePixels. Loop thread only.
struct PictureMemory {
  int64_t pixels = 0;
  std::vector<const Bitmap*> from_files;  // the bitmaps whose pixels came from a file
} g_picture_memory;

// The file, other than `path`, whose pictures hold the most pixels, and how
// many; an empty name when there is none.
std::pair<std::string, int64_t> LargestHolderBesides(const std::string& path) {
  std::map<std::string, int64_t> by_file;
  for (const Bitmap* bitmap : g_picture_memory.from_files) {
    by_file[bitmap->SourceFile()] += static_cast<int64_t>(bitmap->Width()) * bitmap->Height();
  }
  std::pair<std::string, int64_t> largest;
  for (const auto& [file, pixels] : by_file) {
    if (file != path && pixels > largest.second) largest = {file, pixels};
  }
  return largest;
}

}  // namespace

Bitmap::Bitmap() : canvas_(std::make_unique<Canvas>(*this)) {}

Bitmap::Bitmap(int width, int height) : Bitmap() { SetSize(width, height); }

Bitmap::~Bitmap() {
  SetSource("");
  g_picture_memory.pixels -= static_cast<int64_t>(width_) * height_;
}

void Bitmap::SetSource(const std::string& path) {
  auto& from_files = g_picture_memory.from_files;
  if (source_.empty() && !path.empty()) from_files.push_back(this);
  if (!source_.empty() && path.empty()) std::erase(from_files, this);
  source_ = path;
}

void Bitmap::CopyFrom(const Bitmap& source) {
  if (&source == this) return;
  const std::size_t count = static_cast<std::size_t>(source.width_) * static_cast<std::size_t>(source.height_);
  std::unique_ptr<Color[]> copy(new Color[count]);
  std::copy_n(source.pixels_.get(), count, copy.get());
  pixels_ = std::move(copy);
  ++generation_;
  g_picture_memory.pixels +=
      static_cast<int64_t>(source.width_) * source.height_ - static_cast<int64_t>(width_) * height_;
  width_ = source.width_;
  height_ = source.height_;
  SetSource(source.source_);
}

void Bitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw Exception("Bitmap size cannot be negative");
  // Keep the pixels that stay inside, as a resized picture does; the rest is black.
  // Sizes are checked non-negative above, so they convert to counts as they stand.
  const auto new_w = static_cast<std::size_t>(width);
  const auto old_w = static_cast<std::size_t>(width_);
  const std::size_t count = new_w * static_cast<std::size_t>(height);
  std::unique_ptr<Color[]> resized(new Color[count]);
  std::fill_n(resized.get(), count, kBlack);
  const std::size_t keep_w = std::min(new_w, old_w);
  const auto keep_h = static_cast<std::size_t>(std::min(height, height_));
  for (std::size_t y = 0; y < keep_h; ++y) {
    std::memcpy(resized.get() + y * new_w, pixels_.get() + y * old_w, sizeof(Color) * keep_w);
  }
  pixels_ = std::move(resized);
  ++generation_;
  g_picture_memory.pixels += static_cast<int64_t>(width) * height - static_cast<int64_t>(width_) * height_;
  width_ = width;
  height_ = height;
}

Color Bitmap::TransparentColor() const {
  if (width_ == 0 || height_ == 0) return kBlack;
  return Pixel(0, height_ - 1);
}

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The largest picture loaded: far beyond anything the game draws, and small
// enough (64 MiB of pixels) that no picture can exhaust the memory.
constexpr int64_t kMaxPictureSide = 4096;
// All pictures together: the game's own take about a million pixels; this
// many (128 MiB) leaves room for far larger ones, and none to exhaust the
// memory with a folder of pictures of the largest size.
constexpr int64_t kMaxPicturePixels = int64_t{32} << 20;

// The BMP compressions whose pixel data has a size fixed by the headers.
constexpr uint32_t kBmpUncompressed = 0;
constexpr uint32_t kBmpBitFields = 3;
constexpr uint32_t kBmpAlphaBitFields = 6;

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// SDL makes room for the picture a BMP header claims before it reads a pixel,
// so a 108-byte file claiming 30000 by 30000 pixels would take gigabytes.
// The headers are checked first: the picture must be at most 4096 pixels a
// side, all pictures together (with this one in place of `replaced_pixels`)
// at most kMaxPicturePixels, and uncompressed pixel data must fit in the
// file: a run-length encoded picture of 4096 by 4096 takes a few hundred
// bytes. What SDL refuses anyway (not a BMP, a header cut short) is left
// for SDL to say.
void CheckPictureHeaders(SDL_RWops* file, const std::string& path, int64_t replaced_pixels, int holders) {
  const Sint64 file_size = SDL_RWsize(file);
  uint8_t header[54] = {};
  const size_t got = SDL_RWread(file, header, 1, sizeof header);
  SDL_RWseek(file, 0, RW_SEEK_SET);
  if (got < 26 || header[0] != 'B' || header[1] != 'M') return;
  const uint32_t pixels_at = Le32(header + 10);
  const uint32_t info_size = Le32(header + 14);
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bits = 0;
  uint32_t compression = kBmpUncompressed;
  if (info_size == 12) {  // the oldest header: 16-bit sides
    width = Le16(header + 18);
    height = Le16(header + 20);
    bits = Le16(header + 24);
  } else if (info_size >= 40 && got >= 34) {
    width = static_cast<int32_t>(Le32(header + 18));
    height = static_cast<int32_t>(Le32(header + 22));
    bits = Le16(header + 28);
    compression = Le32(header + 30);
  } else {
    return;
  }
  width = width < 0 ? -width : width;
  height = height < 0 ? -height : height;  // negative: rows stored top-down
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    throw Exception("Cannot load picture \"" + path + "\": it is " + std::to_string(width) + " by " +
                    std::to_string(height) + " pixels, larger than 4096 by 4096");
  }
  const int64_t all_pixels = g_picture_memory.pixels - replaced_pixels + width * height * holders;
  if (all_pixels > kMaxPicturePixels) {
    const std::string held = holders > 1 ? ", held " + std::to_string(holders) + " times," : "";
    std::string message = "Cannot load picture \"" + path + "\": its " + std::to_string(width) + " by " +
                          std::to_string(height) + " pixels" + held + " would take the pictures loaded to " +
                          std::to_string(all_pixels) + " pixels, more than the " +
                          std::to_string(kMaxPicturePixels) + " allowed";
    // The picture that filled the room is the one to mend, not this one.
    const auto [largest, largest_pixels] = LargestHolderBesides(path);
    if (largest_pixels > width * height * holders) {
      message += "; \"" + largest + "\" holds " + std::to_string(largest_pixels) + " of them";
    }
    throw Exception(message);
  }
  if (compression != kBmpUncompressed && compression != kBmpBitFields && compression != kBmpAlphaBitFields) return;
  // Rows are padded to whole 32-bit words.
  const int64_t row_bytes = (width * bits + 31) / 32 * 4;
  const int64_t pixel_bytes = row_bytes * height;
  if (file_size >= 0 && pixels_at + pixel_bytes > file_size) {
    throw Exception("Cannot load picture \"" + path + "\": its pixel data (" + std::to_string(pixel_bytes) +
                    " bytes from byte " + std::to_string(pixels_at) + ") cannot fit in the file of " +
                    std::to_string(file_size) + " bytes");
  }
}

// A pixel of `bytes` bytes as SDL reads it: its bytes in the machine's order.
uint32_t PixelAt(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(at[i]) << (8 * (SDL_BYTEORDER == SDL_LIL_ENDIAN ? i : bytes - 1 - i));
  }
  return value;
}

Color ColorOf(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}

// One row of a picture in any of SDL's formats.
void ConvertRow(const uint8_t* at, const SDL_PixelFormat& format, const Color* palette, Color* out,
                std::size_t columns) {
  const int bytes = format.BytesPerPixel;
  if (format.format == SDL_PIXELFORMAT_BGR24) {  // most pictures: blue, green, red
    for (std::size_t x = 0; x < columns; ++x, at += 3) out[x] = ColorOf(at[2], at[1], at[0]);
  } else if (palette != nullptr) {
    for (std::size_t x = 0; x < columns; ++x, at += bytes) out[x] = palette[PixelAt(at, bytes) & 0xFF];
  } else {
    for (std::size_t x = 0; x < columns; ++x, at += bytes) {
      uint8_t r = 0, g = 0, b = 0;
      SDL_GetRGB(PixelAt(at, bytes), &format, &r, &g, &b);
      out[x] = ColorOf(r, g, b);
    }
  }
}

// The loaded picture's pixels as Colors, row after row, converted here:
// SDL's converter would bring a blitter for every pair of formats into the
// browser's program. Every pixel is written, so the room is not cleared.
std::unique_ptr<Color[]> ConvertedPixels(SDL_Surface& loaded, const std::string& path) {
  const SDL_PixelFormat& format = *loaded.format;
  // SDL's sizes and pitch are ints but never negative for a surface it made.
  const auto columns = static_cast<std::size_t>(loaded.w);
  const auto rows = static_cast<std::size_t>(loaded.h);
  // A palette's colours by index; an index past them (SDL refuses such a
  // file) would be black.
  Color palette[256] = {};
  if (format.palette != nullptr) {
    for (int i = 0; i < std::min(format.palette->ncolors, 256); ++i) {
      const SDL_Color& c = format.palette->colors[i];
      palette[i] = ColorOf(c.r, c.g, c.b);
    }
  }
  std::unique_ptr<Color[]> pixels(new Color[columns * rows]);
  if (SDL_LockSurface(&loaded) != 0) throw Exception("Cannot read picture \"" + path + "\": " + SDL_GetError());
  for (std::size_t y = 0; y < rows; ++y) {
    ConvertRow(static_cast<const uint8_t*>(loaded.pixels) + y * static_cast<std::size_t>(loaded.pitch), format,
               format.palette != nullptr ? palette : nullptr, pixels.get() + y * columns, columns);
  }
  SDL_UnlockSurface(&loaded);
  return pixels;
}

}  // namespace

void Bitmap::LoadFromFile(const std::string& path, int holders) {
  std::string why;
  const int fd = OpenRegularFile(path, why);
  if (fd < 0) throw Exception("Cannot load picture \"" + path + "\": " + why);
  FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    why = std::strerror(errno);
    ::close(fd);
    throw Exception("Cannot load picture \"" + path + "\": " + why);
  }
  SDL_RWops* file = SDL_RWFromFP(stream, SDL_TRUE);
  if (!file) {
    std::fclose(stream);
    throw Exception("Cannot load picture \"" + path + "\": " + SDL_GetError());
  }
  try {
    CheckPictureHeaders(file, path, static_cast<int64_t>(width_) * height_, holders);
  } catch (...) {
    SDL_RWclose(file);
    throw;
  }
  SurfacePtr loaded(SDL_LoadBMP_RW(file, 1));
  if (!loaded) throw Exception("Cannot load picture \"" + path + "\": " + SDL_GetError());
  std::unique_ptr<Color[]> pixels = ConvertedPixels(*loaded, path);
  const int w = loaded->w;
  const int h = loaded->h;
  // Only a complete load replaces the picture.
  pixels_ = std::move(pixels);
  ++generation_;
  g_picture_memory.pixels += static_cast<int64_t>(w) * h - static_cast<int64_t>(width_) * height_;
  width_ = w;
  height_ = h;
  SetSource(path);
  GiveThePageATurn();
}

void Bitmap::SaveToFile(const std::string& path) const {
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
  std::vector<uint8_t> row(row_bytes, 0);
  for (int y = height_ - 1; ok && y >= 0; --y) {
    const Color* src = Row(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      row[x * 3] = (src[x] >> 16) & 0xFF;  // blue
      row[x * 3 + 1] = (src[x] >> 8) & 0xFF;
      row[x * 3 + 2] = src[x] & 0xFF;  // red
    }
    ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) throw Exception("Cannot write picture \"" + path + "\": " + std::strerror(errno));
}

}  // namespace platform
