// Feeds arbitrary bytes to the wave loader as a memory file, in the game's
// mixing format. Besides crashes, leaks and undefined behaviour it checks
// that an accepted wave holds as many bytes as it claims and that a refusal
// is always the mixer's own error.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/paths.h"
#include "platform/riff.h"

namespace {

hMixSession Session() {
  static platform::VirtualWaveOut device;
  static hMixSession session = [] {
    // An empty program folder: no settings file, so the defaults hold.
    const auto folder = std::filesystem::temp_directory_path() / ("wave_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    platform::SetProgramFolder(folder.string() + "/");
    platform::SetWaveOutService(&device);
    return WaveMixInit();
  }();
  return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hMixSession session = Session();
  platform::MmioInfo info;
  info.buffer = data;
  info.size = static_cast<uint32_t>(size);
  LoadedWave* wave = nullptr;
  try {
    wave = WaveMixLoadWave(session, &info, 0, LOAD_FROM_MEMORY);
  } catch (const EWaveMixError&) {
    return 0;
  }
  if (wave->data == nullptr || wave->length == 0 || wave->length > static_cast<uint32_t>(kNever)) std::abort();
  // Touch every byte: a block shorter than its length shows up under the sanitizer.
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < wave->length; ++i) sum = sum + wave->data[i];
  WaveMixReleaseWave(session, wave);
  return 0;
}
