// The browser build's font lookup: one face in the program folder's data,
// IPAPGothic cut to the glyphs the game draws (tools/cut-font), serves every
// face the game names. Its file has no bold or italic face, so the engine
// makes them, as fontconfig asks of the whole font on the desktop.
#include <sys/stat.h>

#include "platform/core/error.h"
#include "platform/gfx/font_lookup.h"
#include "platform/files/paths.h"

namespace platform {

namespace {

// The cut; the whole original where the site was built without the cut.
constexpr const char* kShippedFonts[] = {"fonts/piyorakku-gothic.ttf", "fonts/ipagp.ttf"};

}  // namespace

FontFile FindFontFile(const std::string& /*face*/, bool bold, bool italic) {
  FontFile found;
  for (const char* shipped : kShippedFonts) {
    const std::string file = ProgramPath(shipped);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
      found.file = file;
      break;
    }
  }
  if (found.file.empty()) {
    throw Exception("No font that shows Japanese text is installed (looked for \"" + ProgramPath(kShippedFonts[0]) +
                    "\")");
  }
  found.synthetic_bold = bold;
  found.synthetic_italic = italic;
  return found;
}

}  // namespace platform
