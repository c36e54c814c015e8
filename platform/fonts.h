#pragma once
// Resolving a face name to a font file through fontconfig: the design face if
// installed, else IPAPGothic, else any face for lang=ja. Loaded faces are
// cached by file, size and style; the canvas uses this, games do not.
#include <string>

namespace platform {

// The font file that serves `face`; throws platform::Exception when no face
// that shows Japanese text is installed.
std::string ResolveFontFile(const std::string& face, bool bold, bool italic);

}  // namespace platform
