// Feeds arbitrary text to the settings-file reader as an INI file and
// asks it for every key the mixer reads. Besides crashes it checks that a
// key the text cannot hold gives the default.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/files/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static constexpr std::string_view kSections[] = {"general", "default", "not compatible", "Virtual Wave Out"};
  static constexpr std::string_view kKeys[] = {"WaveOutDevice", "Remix",         "GoodWavePos",   "WaveBlocks",
                                               "WaveBlockLen",  "SamplesPerSec", "Unknown Device"};
  for (std::string_view section : kSections) {
    for (std::string_view key : kKeys) platform::IniIntFromText(text, section, key, 0);
  }
  // No '=' anywhere: no key can be found.
  if (text.find('=') == std::string_view::npos && platform::IniIntFromText(text, "default", "Remix", 77) != 77) {
    std::abort();
  }
  return 0;
}
