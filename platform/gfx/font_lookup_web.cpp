// The browser build's font lookup: one face, IPAPGothic, shipped unmodified
// in the program folder's data, serves every face the game names. Its file
// has no bold or italic face, so the engine makes them, as fontconfig asks
// of the same file on the desktop.
#include <sys/stat.h>

#include "platform/core/error.h"
#include "platform/gfx/font_lookup.h"
#include "platform/files/paths.h"

namespace platform {

namespace {

constexpr const char kShippedFont[] = "fonts/ipagp.ttf";

}  // namespace

FontFile FindFontFile(const std::string& /*face*/, bool bold, bool italic) {
  FontFile found;
  found.file = ProgramPath(kShippedFont);
  struct stat st {};
  if (::stat(found.file.c_str(), &st) != 0) {
    throw Exception("No font that shows Japanese text is installed (looked for \"" + found.file + "\")");
  }
  found.synthetic_bold = bold;
  found.synthetic_italic = italic;
  return found;
}

}  // namespace platform
