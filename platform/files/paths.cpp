/*
 * Keeps the program's folder in one process-wide string, filled by SetProgramFolder or, failing
 * that, from SDL at the first request. The string ends in a separator whichever way it was set, so
 * ProgramPath can append directly.
 */
#include "platform/files/paths.h"

#include <SDL.h>

#include <optional>

namespace platform {

namespace {

std::optional<std::string> g_program_folder;

}  // namespace

std::string ProgramFolder() {
  if (!g_program_folder) {
    // SDL_GetBasePath needs no initialisation; it ends in a separator.
    if (char* base = SDL_GetBasePath()) {
      g_program_folder = base;
      SDL_free(base);
    } else {
      g_program_folder = "./";
    }
  }
  return *g_program_folder;
}

void SetProgramFolder(std::string folder) {
  if (folder.empty()) folder = "./";
  if (folder.back() != '/') folder += '/';
  g_program_folder = std::move(folder);
}

std::string ProgramPath(std::string_view relative) {
  std::string path = ProgramFolder();
  path.append(relative);
  return path;
}

}  // namespace platform
