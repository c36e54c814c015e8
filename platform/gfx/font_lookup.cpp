/*
 * Turns a face name and style into a font file on disk by questioning fontconfig in up to three
 * rounds, each run only if the one before found nothing. A round builds a pattern, lets fontconfig
 * pick candidates, and accepts one only after checking its character set and reading its file,
 * index and style. Patterns and font sets are created and destroyed within their round, so only
 * copied values leave it. The one state kept between calls is whether fontconfig has been
 * initialised.
 */
#include "platform/gfx/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include "platform/core/error.h"

namespace platform {

namespace {

constexpr const char* kJapaneseFallbackFace = "IPAPGothic";
// Characters the game's texts need beyond ASCII: kana, half-width katakana, the arrow.
constexpr FcChar32 kRequiredChars[] = {0x3042, 0x30CD, 0xFF76, 0x2192, 0xFF0A};

// Set only after FcInit succeeds, so a call that threw leaves the next one free to try again.
bool g_fc_ready = false;

void EnsureFontconfig() {
  if (g_fc_ready) return;
  if (!FcInit()) throw Exception("Cannot initialise fontconfig");
  g_fc_ready = true;
}

// A font with no character set entry counts as not covering; one missing character is enough to
// reject it.
bool CoversJapanese(FcPattern* font) {
  FcCharSet* chars = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
  for (FcChar32 c : kRequiredChars) {
    if (!FcCharSetHasChar(chars, c)) return false;
  }
  return true;
}

// A font can list several family names, for instance one per language, so each is compared,
// ignoring case.
bool HasFamily(FcPattern* font, const std::string& family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
  }
  return false;
}

FcPattern* MakePattern(const char* family, const char* lang, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must come before matching: they apply the user's configuration rules and
  // fill in unset properties.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// Fills `out` from a matched font; false when the font lacks a file.
bool TakeFont(FcPattern* font, bool bold, bool italic, FontFile& out) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  // The defaults stand when the font reports no weight or slant, so it is treated as regular and
  // upright.
  int weight = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  // fontconfig's own rules may mark a regular face as emboldened or sheared
  // and report it as bold or oblique; the engine must then do that itself.
  FcBool embolden = FcFalse;
  FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden);
  FcMatrix* matrix = nullptr;
  const bool sheared = FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix->xy != 0;
  // The string belongs to the pattern, which the callers destroy right afterwards, so it is copied
  // here.
  out.file = reinterpret_cast<const char*>(file);
  out.index = index;
  // Asked for bold, a face of weight 80 (regular) gives true, while a real bold at 200 without the
  // embolden mark gives false.
  out.synthetic_bold = bold && (weight < FC_WEIGHT_DEMIBOLD || embolden);
  out.synthetic_italic = italic && (slant == FC_SLANT_ROMAN || sheared);
  return true;
}

// The named family, only if it is really installed (fontconfig otherwise
// answers with its default face) and shows Japanese text.
bool MatchFamily(const std::string& family, bool bold, bool italic, FontFile& out) {
  FcPattern* pattern = MakePattern(family.c_str(), nullptr, bold, italic);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = match && HasFamily(match, family) && CoversJapanese(match) && TakeFont(match, bold, italic, out);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

bool MatchJapanese(bool bold, bool italic, FontFile& out) {
  FcPattern* pattern = MakePattern(nullptr, "ja", bold, italic);
  FcResult result;
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  bool found = false;
  for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
    // Sorted entries are bare fonts; preparing merges in the pattern and the configuration's
    // rules, so the embolden and matrix values TakeFont reads are present.
    FcPattern* font = FcFontRenderPrepare(nullptr, pattern, fonts->fonts[i]);
    if (!font) continue;
    found = CoversJapanese(font) && TakeFont(font, bold, italic, out);
    FcPatternDestroy(font);
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

FontFile FindFontFile(const std::string& face, bool bold, bool italic) {
  EnsureFontconfig();
  FontFile found;
  if (!MatchFamily(face, bold, italic, found) && !MatchFamily(kJapaneseFallbackFace, bold, italic, found) &&
      !MatchJapanese(bold, italic, found)) {
    throw Exception("No font that shows Japanese text is installed (looked for \"" + face +
                    "\", IPAPGothic and any face for Japanese)");
  }
  return found;
}

}  // namespace platform
