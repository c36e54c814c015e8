/*
 * Picks the wave output the mixer talks to: an installed one when set, otherwise an SDL output
 * made on first request and then reused. The checks and texts below keep no state. An installed
 * output is only borrowed, so its owner must keep it alive until another, or nullptr, replaces it.
 */
#include "platform/audio/audio_output.h"

namespace platform {

namespace {

struct AudioOutputState {
  AudioOutput* installed = nullptr;  // a test's output, when set
  std::unique_ptr<AudioOutput> sdl;  // made on first use, kept to exit
};

AudioOutputState& State() {
  static AudioOutputState state;
  return state;
}

}  // namespace

AudioOutput& CurrentAudioOutput() {
  AudioOutputState& s = State();
  // Tested first, so SDL's output is not made while another is installed; one made earlier stays
  // and is returned again after nullptr.
  if (s.installed != nullptr) return *s.installed;
  if (!s.sdl) s.sdl = MakeSdlAudioOutput();
  return *s.sdl;
}

void SetAudioOutput(AudioOutput* output) { State().installed = output; }

AudioResult CheckAudioFormat(const AudioFormat& format) {
  if (format.bits_per_sample != 8) return AudioResult::BadFormat;
  if (format.channels != 1 && format.channels != 2) return AudioResult::BadFormat;
  if (format.samples_per_sec != 11025 && format.samples_per_sec != 22050 &&
      format.samples_per_sec != 44100) {
    return AudioResult::BadFormat;
  }
  return AudioResult::Ok;
}

bool ValidDevice(int32_t device, uint32_t count) {
  if (count == 0) return false;
  // With count 2 this accepts -1, 0 and 1, and refuses 2 and -2; the sign is tested before the
  // cast because a negative number would turn into a huge unsigned one.
  return device == kDefaultDevice || (device >= 0 && static_cast<uint32_t>(device) < count);
}

const char* AudioResultText(AudioResult result) {
  switch (result) {
    case AudioResult::Ok: return "done";
    case AudioResult::Failed: return "the device failed";
    case AudioResult::NoSuchDevice: return "there is no such device";
    case AudioResult::DeviceBusy: return "the device is busy";
    case AudioResult::NotOpen: return "the device is not open";
    case AudioResult::NoMemory: return "out of memory";
    case AudioResult::BadArgument: return "a bad argument";
    case AudioResult::BadFormat: return "the device cannot play that format";
    case AudioResult::StillPlaying: return "the device still has blocks queued";
    case AudioResult::Full: return "every block of the device is queued";
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn when a
  // new result has no text.
  return "an unknown result";
}

}  // namespace platform
