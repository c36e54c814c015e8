#include "platform/gfx/fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/font_lookup.h"

namespace platform {

namespace {

// Enough for every text a few frames draw; older ones are rendered again when needed.
constexpr size_t kTextCacheLimit = 512;

struct ResolvedFace : FontFile {
  std::string name;  // the face asked for
  bool bold = false;
  bool italic = false;
};

struct OpenFace {
  std::string file;
  int index = 0;
  int pixel_size = 0;
  int style = 0;
  TTF_Font* font = nullptr;
};

struct CachedText {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;
  uint64_t last_used = 0;
};

// Module state in one place, so shutting down releases all of it at once.
struct FontState {
  bool ttf_ready = false;
  std::string every_face_file;  // DrawEveryFaceFrom's file; empty: the lookup's
  std::vector<ResolvedFace> resolved;
  std::set<std::pair<std::string, char32_t>> missing_reported;  // (face file, character)
  std::vector<OpenFace> faces;
  std::unordered_map<std::string, CachedText> texts;  // key: face pointer bytes + text
  uint64_t stamp = 0;
  std::string key;   // reused for lookups, so a cache hit allocates nothing
  std::string text;  // a NUL-terminated copy for the engine

  // Faces still open at exit (no Shutdown, as in tests) are closed here.
  ~FontState() {
    for (OpenFace& f : faces) TTF_CloseFont(f.font);
    if (ttf_ready) TTF_Quit();
  }
};

FontState& State() {
  static FontState state;
  return state;
}

void EnsureTtf() {
  FontState& s = State();
  if (s.ttf_ready) return;
  if (TTF_Init() != 0) throw Exception(std::string("Cannot initialise the font engine: ") + TTF_GetError());
  s.ttf_ready = true;
}

const ResolvedFace& Resolve(const std::string& face, bool bold, bool italic) {
  FontState& s = State();
  for (const ResolvedFace& r : s.resolved) {
    if (r.name == face && r.bold == bold && r.italic == italic) return r;
  }
  ResolvedFace r;
  if (s.every_face_file.empty()) {
    static_cast<FontFile&>(r) = FindFontFile(face, bold, italic);
  } else {
    r.file = s.every_face_file;
    r.synthetic_bold = bold;  // one plain face: the engine makes the styles
    r.synthetic_italic = italic;
  }
  r.name = face;
  r.bold = bold;
  r.italic = italic;
  s.resolved.push_back(std::move(r));
  return s.resolved.back();
}

TTF_Font* Open(const ResolvedFace& r, int pixel_size) {
  FontState& s = State();
  const int style = (r.synthetic_bold ? TTF_STYLE_BOLD : 0) | (r.synthetic_italic ? TTF_STYLE_ITALIC : 0);
  for (const OpenFace& f : s.faces) {
    if (f.pixel_size == pixel_size && f.style == style && f.index == r.index && f.file == r.file) return f.font;
  }
  EnsureTtf();
  // At the engine's 72 dots per inch a point is a pixel.
  TTF_Font* font = TTF_OpenFontIndex(r.file.c_str(), pixel_size, r.index);
  if (!font) throw Exception("Cannot open font \"" + r.file + "\": " + TTF_GetError());
  TTF_SetFontStyle(font, style);
  s.faces.push_back({r.file, r.index, pixel_size, style, font});
  return font;
}

// The code points of `utf8`, as the engine reads them; a malformed byte is skipped.
template <typename Each>
void ForEachCodePoint(std::string_view utf8, Each each) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > utf8.size()) {
      ++i;
      continue;
    }
    char32_t c = static_cast<char32_t>(lead) & (0x7Fu >> (length == 1 ? 0 : length));
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<char32_t>(static_cast<unsigned char>(utf8[i + k])) & 0x3Fu);
    }
    each(c);
    i += length;
  }
}

// A blank box in the picture is easy to miss: every character the face
// lacks is named once, with the text that asked for it.
void ReportMissingGlyphs(TTF_Font* font, const std::string& file, std::string_view utf8) {
  FontState& s = State();
  ForEachCodePoint(utf8, [&](char32_t c) {
    if (TTF_GlyphIsProvided32(font, c) || !s.missing_reported.emplace(file, c).second) return;
    std::fprintf(stderr, "font \"%s\" has no glyph for U+%04X (in \"%.*s\")\n", file.c_str(),
                 static_cast<unsigned>(c), static_cast<int>(utf8.size()), utf8.data());
  });
}

void EvictOldTexts() {
  FontState& s = State();
  std::vector<uint64_t> stamps;
  stamps.reserve(s.texts.size());
  for (const auto& [key, text] : s.texts) stamps.push_back(text.last_used);
  auto middle = stamps.begin() + stamps.size() / 2;
  std::nth_element(stamps.begin(), middle, stamps.end());
  const uint64_t cut = *middle;
  for (auto it = s.texts.begin(); it != s.texts.end();) {
    it = it->second.last_used < cut ? s.texts.erase(it) : std::next(it);
  }
}

}  // namespace

void DrawEveryFaceFrom(const std::string& file) {
  FontState& s = State();
  s.every_face_file = file;
  s.resolved.clear();
}

int FontPixelSize(int points) {
  // points * 96 / 72, rounded to the nearest pixel, halves away from zero.
  const int64_t scaled = static_cast<int64_t>(points) * 96;
  return static_cast<int>(scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72);
}

TextImage RenderText(const std::string& face, int pixel_size, bool bold, bool italic, std::string_view utf8) {
  FontState& s = State();
  const int size = std::max(pixel_size, 1);
  const ResolvedFace& resolved = Resolve(face, bold, italic);
  TTF_Font* font = Open(resolved, size);

  s.key.assign(reinterpret_cast<const char*>(&font), sizeof font);
  s.key.append(utf8);
  auto it = s.texts.find(s.key);
  if (it == s.texts.end()) {
    CachedText rendered;
    rendered.height = TTF_FontHeight(font);
    if (!utf8.empty()) {
      ReportMissingGlyphs(font, resolved.file, utf8);
      s.text.assign(utf8);
      SDL_Surface* surface = TTF_RenderUTF8_Blended(font, s.text.c_str(), SDL_Color{255, 255, 255, 255});
      if (!surface) throw Exception(std::string("Cannot render text: ") + TTF_GetError());
      rendered.width = surface->w;
      rendered.height = surface->h;
      // SDL's sizes and pitch are ints but never negative for a surface it made.
      const auto columns = static_cast<std::size_t>(surface->w);
      const auto rows = static_cast<std::size_t>(surface->h);
      const auto pitch = static_cast<std::size_t>(surface->pitch);
      rendered.coverage.resize(columns * rows);
      SDL_LockSurface(surface);
      const SDL_PixelFormat* format = surface->format;
      for (std::size_t y = 0; y < rows; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * pitch);
        uint8_t* out = rendered.coverage.data() + y * columns;
        // The alpha mask keeps 8 bits, so the shifted value fits a coverage byte.
        for (std::size_t x = 0; x < columns; ++x) {
          out[x] = static_cast<uint8_t>((row[x] & format->Amask) >> format->Ashift);
        }
      }
      SDL_UnlockSurface(surface);
      SDL_FreeSurface(surface);
    }
    if (s.texts.size() >= kTextCacheLimit) EvictOldTexts();
    it = s.texts.emplace(s.key, std::move(rendered)).first;
  }
  it->second.last_used = ++s.stamp;
  return TextImage{it->second.width, it->second.height, it->second.coverage.data()};
}

void BlendText(Bitmap& target, int x, int y, const TextImage& text, Color color) {
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<int64_t>(int64_t{x} + text.width, target.Width()));
  const int y1 = static_cast<int>(std::min<int64_t>(int64_t{y} + text.height, target.Height()));
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  for (int py = y0; py < y1; ++py) {
    // Inside the clipped box both offsets into the text are non-negative.
    const uint8_t* cov = text.coverage + static_cast<std::size_t>(py - y) * static_cast<std::size_t>(text.width) +
                         static_cast<std::size_t>(x0 - x);
    Color* dst = target.Row(py) + x0;
    for (int px = x0; px < x1; ++px, ++cov, ++dst) {
      const uint32_t a = *cov;
      if (a == 0) continue;
      if (a == 255) {
        *dst = color & 0xFFFFFF;
        continue;
      }
      const uint32_t d = *dst, na = 255 - a;
      const uint32_t dr = d & 0xFF, dg = (d >> 8) & 0xFF, db = (d >> 16) & 0xFF;
      *dst = ((r * a + dr * na + 127) / 255) | (((g * a + dg * na + 127) / 255) << 8) |
             (((b * a + db * na + 127) / 255) << 16);
    }
  }
}

void CloseFonts() {
  FontState& s = State();
  s.texts.clear();
  for (OpenFace& f : s.faces) TTF_CloseFont(f.font);
  s.faces.clear();
  if (s.ttf_ready) TTF_Quit();
  s.ttf_ready = false;
}

}  // namespace platform
