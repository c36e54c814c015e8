#pragma once
// The program's folder and the paths of the data files beside the program.
#include <string>
#include <string_view>

namespace platform {

// The folder of the running executable, ending in '/'.
std::string ProgramFolder();
// Tests and the headless driver point the program at another folder.
void SetProgramFolder(std::string folder);

// The program's folder joined with a relative path such as "dat/my.dat".
std::string ProgramPath(std::string_view relative);

}  // namespace platform
