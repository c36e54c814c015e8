#pragma once
// The program's folder and the design's relative paths.
#include <string>
#include <string_view>

namespace platform {

// The folder of the running executable, ending in '/'.
std::string ProgramFolder();
// Tests and the headless driver point the program at another folder.
void SetProgramFolder(std::string folder);

// The program's folder joined with a relative path written the design's way,
// "\dat\my.dat": backslashes become '/', so the result holds a doubled
// separator after the folder, which the file system treats as one.
std::string ProgramPath(std::string_view relative);

}  // namespace platform
