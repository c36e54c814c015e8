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

}  // namespace platform
