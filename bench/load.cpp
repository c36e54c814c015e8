// Loading a one-second 16-bit stereo 44100 Hz wave from memory into the
// game's mixing format (8-bit mono 11025 Hz), beside SDL's own path on the
// same bytes: SDL_LoadWAV_RW, then SDL_BuildAudioCVT / SDL_ConvertAudio to
// U8 mono 11025. Ends with "RATIO load_vs_sdl <SDL's time / ours>".
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mixer/mixer_internal.h"
#include "platform/files/paths.h"
#include "platform/files/riff.h"
#include "bench/reporter.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

// Interleaves left and right as 16-bit little-endian samples: 44100 frames x 2 channels x 2 bytes
// make 176400 bytes of data. The channels carry different tones, and their peaks of 12000 and 9000
// stay inside the int16_t range.
std::vector<uint8_t> OneSecondWave() {
  constexpr uint32_t kRate = 44100;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int16_t left = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t));
    const int16_t right = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 660 * t));
    for (int16_t v : {left, right}) support::PutLe16(data, static_cast<uint16_t>(v));
  }
  return support::WaveFileBytes(2, kRate, 16, data);
}

// Built on the first call and kept until exit, so both benchmarks read the same bytes and SDL's
// pointer into them stays valid.
const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> file = OneSecondWave();
  return file;
}

void BM_MixerLoad(benchmark::State& state) {
  platform::VirtualAudioOutput device;
  platform::SetAudioOutput(&device);
  {
    // The inner scope destroys the mixer before the output is unset and the device goes.
    mixer::SoundMixer mix;
    for (auto _ : state) {
      const mixer::Sound sound = mix.LoadBytes(File());
      benchmark::DoNotOptimize(sound.Wave()->samples[sound.Length() / 2]);
      // 44100 frames at 44100 Hz last one second, which is 11025 samples at the mixing rate.
      if (sound.Length() != 11025) state.SkipWithError("unexpected length");
    }
  }
  platform::SetAudioOutput(nullptr);
}
BENCHMARK(BM_MixerLoad);

void BM_SdlLoad(benchmark::State& state) {
  for (auto _ : state) {
    SDL_AudioSpec source_format;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(File().data(), static_cast<int>(File().size()));
    // The 1 hands `rw` to SDL, which closes it even when loading fails, so neither path frees it
    // here.
    if (SDL_LoadWAV_RW(rw, 1, &source_format, &buffer, &length) == nullptr) {
      state.SkipWithError(SDL_GetError());
      break;
    }
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, source_format.format, source_format.channels, source_format.freq, AUDIO_U8, 1, 11025);
    cvt.len = static_cast<int>(length);
    // SDL converts in place and intermediate steps can outgrow the input, so the buffer needs len
    // * len_mult bytes.
    cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult)));
    std::memcpy(cvt.buf, buffer, length);
    SDL_FreeWAV(buffer);
    SDL_ConvertAudio(&cvt);
    // `len_cvt` is the converted size: a quarter for stereo 16-bit to mono 8-bit, a quarter again
    // for the rate, so 176400 bytes become about 11025.
    benchmark::DoNotOptimize(cvt.buf[cvt.len_cvt / 2]);
    SDL_free(cvt.buf);
  }
}
BENCHMARK(BM_SdlLoad);

}  // namespace

int main(int argc, char** argv) {
  // No settings file: the default format, whatever the folder holds.
  const support::TempFolder folder("bench-load");
  platform::SetProgramFolder(folder.Folder());

  bench::TimesReporter reporter;
  bench::RunBenchmarks(&argc, argv, reporter);

  const double ours = reporter.cpu["BM_MixerLoad"];
  const double peer = reporter.cpu["BM_SdlLoad"];
  // The ratio needs a positive time on both sides; otherwise 0 is printed and the exit status is
  // 1.
  if (ours <= 0 || peer <= 0) {
    bench::PrintRatio("load_vs_sdl", 0);
    return 1;
  }
  // Above 1 the mixer is faster: 300 for SDL against 100 gives 3.
  bench::PrintRatio("load_vs_sdl", peer / ours);
  return 0;
}
