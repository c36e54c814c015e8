#pragma once
// Which font file serves a face: the lookup behind the canvas's fonts
// (fonts.h). The desktop asks fontconfig for the face asked for, else
// IPAPGothic, else any face for lang=ja; the browser build has one face in
// its data. Loop thread only.
#include <string>

namespace platform {

struct FontFile {
  std::string file;
  int index = 0;                // face index inside a collection file
  bool synthetic_bold = false;  // the file has no bold face: let the engine embolden
  bool synthetic_italic = false;
};

// Throws platform::Exception when no face that shows Japanese text is found.
FontFile FindFontFile(const std::string& face, bool bold, bool italic);

}  // namespace platform
