// The mixer's settings file "mixer.ini" and the preparation every session
// start performs first. Loop thread only.
#include "mixer/mixer_internal.h"
#include "platform/paths.h"
#include "platform/ini_file.h"

namespace mixer {

int32_t ReadMixerSetting(const char* section, const char* key, int32_t default_value) {
  // The file sits in the program's folder under exactly this name.
  return platform::ReadIniInt(section, key, default_value, platform::ProgramFolder() + "mixer.ini");
}

void RegisterMixerClass() {
  ReadMixerSetting("general", "debug", 0);  // read as always; nothing depends on it
  // The callback receiver needs no class registered beforehand on this
  // platform, so there is nothing here that can fail.
  for (int i = 0; i < kNodeCount; ++i) {
    g_mixer.pool[i] = PlayNode{};
    g_mixer.pool[i].next = i + 1 < kNodeCount ? &g_mixer.pool[i + 1] : nullptr;
  }
  g_mixer.free_nodes = &g_mixer.pool[0];
}

int32_t ReadBlockLength(int32_t fallback, const platform::PcmWaveFormat& format) {
  auto hold = [](int32_t length) { return length < 512 ? 512 : length > 4096 ? 4096 : length; };
  const int32_t length = ReadMixerSetting(g_mixer.current->device_name, "WaveBlockLen", 0);
  if (length != 0) return hold(length);
  if (fallback != 0) return hold(fallback);
  const int32_t scaled = 2048 * static_cast<int32_t>(format.samples_per_sec / 11025);
  return scaled > 4096 ? 4096 : scaled;
}

}  // namespace mixer
