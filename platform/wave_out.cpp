/*
 * Chooses the wave output service that callers share and defines the one format check. An
 * installed service takes precedence, and SDL's is not created until it is first needed.
 */
#include "platform/wave_out.h"

namespace platform {

namespace {

struct WaveOutState {
  WaveOutService* installed = nullptr;     // a test's device, when set
  std::unique_ptr<WaveOutService> sdl;     // made on first use, kept to exit
};

WaveOutState& State() {
  static WaveOutState state;
  return state;
}

}  // namespace

WaveOutService& WaveOut() {
  WaveOutState& s = State();
  if (s.installed != nullptr) return *s.installed;
  if (!s.sdl) s.sdl = MakeSdlWaveOut();
  return *s.sdl;
}

// The pointer is borrowed, never deleted here: the service must outlive its use or be replaced
// first.
void SetWaveOutService(WaveOutService* service) { State().installed = service; }

uint32_t CheckWaveFormat(const PcmWaveFormat& format) {
  constexpr uint16_t kPcm = 1;
  if (format.format_tag != kPcm || format.bits_per_sample != 8) return kWaveErrBadFormat;
  if (format.channels != 1 && format.channels != 2) return kWaveErrBadFormat;
  if (format.samples_per_sec != 11025 && format.samples_per_sec != 22050 &&
      format.samples_per_sec != 44100) {
    return kWaveErrBadFormat;
  }
  // At 8 bits a sample is one byte, so a frame has as many bytes as channels: 22050 stereo needs
  // block align 2 and 44100 bytes per second.
  if (format.block_align != format.channels ||
      format.avg_bytes_per_sec != format.samples_per_sec * format.channels) {
    return kWaveErrBadFormat;
  }
  return kMmSysErrNoError;
}

}  // namespace platform
