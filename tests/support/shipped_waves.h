#pragma once
// The game's own cue waves, as the source tree ships them in assets/dat/.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace support {

// The source tree: PIYO_SOURCE_DIR, which ctest sets, or else the tree this
// file lies in.
inline std::filesystem::path SourceFolder() {
  const char* source = std::getenv("PIYO_SOURCE_DIR");
  if (source != nullptr) return source;
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

// Every shipped cue wave, sorted by name.
inline std::vector<std::filesystem::path> ShippedWaves() {
  std::vector<std::filesystem::path> waves;
  for (const auto& entry : std::filesystem::directory_iterator(SourceFolder() / "assets" / "dat")) {
    if (entry.path().extension() == ".wav") waves.push_back(entry.path());
  }
  std::sort(waves.begin(), waves.end());
  return waves;
}

// Copies every shipped cue wave into the folder `dat`.
inline void CopyShippedWaves(const std::filesystem::path& dat) {
  for (const auto& wave : ShippedWaves()) std::filesystem::copy_file(wave, dat / wave.filename());
}

}  // namespace support
