// Feeds arbitrary bytes to the wave loader as a memory file, in the game's
// mixing format. Besides crashes, leaks and undefined behaviour it checks
// that an accepted wave holds as many bytes as it claims and that a refusal
// is always the mixer's own error.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "mixer/mixer_internal.h"
#include "platform/files/paths.h"
#include "tests/support/temp_folder.h"
#include "platform/files/riff.h"

namespace {

const mixer::Session& Session() {
  static platform::VirtualAudioOutput device;
  static const mixer::SoundMixer* mix = [] {
    // An empty program folder: no settings file, so the defaults hold.
    static const support::TempFolder folder("wave-fuzz");
    platform::SetProgramFolder(folder.Folder());
    platform::SetAudioOutput(&device);
    return new mixer::SoundMixer();  // lives as long as the fuzzer
  }();
  return mix->Internals();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const mixer::Session& session = Session();
  std::unique_ptr<mixer::LoadedWave> wave;
  try {
    wave = mixer::LoadWaveBytes(session, {data, size});
  } catch (const mixer::Error&) {
    return 0;
  }
  if (wave->samples.empty() || wave->Length() > mixer::kMaxWaveBytes) std::abort();
  // Touch every byte: a block shorter than its length shows up under the sanitizer.
  volatile uint32_t sum = 0;
  for (uint8_t b : wave->samples) sum = sum + b;
  return 0;
}
