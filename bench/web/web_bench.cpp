// The browser build's benchmark program, built for the browser (make web)
// and natively as its peer (build/bench/web/web_bench): tests/web/web_bench.py
// runs both, in the same headless browser as the browser test.
//
//   web_bench PROGRAM_FOLDER [SCRATCH_FOLDER]
//
// Prints "busy_frame_us <v>": one busy frame's step (bench/busy_frame.h),
// the median of 15 batches of 200 frames, less the cost of restoring the
// frame's state before each. Then "cue_latency_ms <median> <worst> <found>
// <plays>": a 20 ms wave of a constant byte value played every 97 ms for 6 s
// through the game's mixer with PROGRAM_FOLDER's mixer.ini, over a silent
// wave looping on another channel (the game's steady state), each play timed
// from the play call to the moment its first byte is handed to the audio
// callback. PROGRAM_FOLDER holds mixer.ini (and, in the browser, the font);
// the waves are written to SCRATCH_FOLDER (/tmp). Asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/busy_frame.h"
#include "bench/wave_file.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/files/paths.h"
#include "platform/loop/timers.h"
#include "platform/window/application.h"
#include "world/frame_step.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatches = 15;
constexpr int kFramesPerBatch = 200;

constexpr int kPlayEveryMs = 97;
constexpr int kPlayForMs = 6'000;
constexpr int kDrainMs = 1'000;
constexpr uint8_t kSilence = 128;
constexpr int kMarkers = 8;  // marker k holds 128 + 12 (k + 1): a value comes back every 776 ms
constexpr int kMarkerStep = 12;
constexpr mixer::Channel kMarkerChannel{0};
constexpr mixer::Channel kBedChannel{1};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double BusyFrameMicroseconds() {
  busy_frame::BenchView view;
  busy_frame::SetUpBusyFrame(false);
  const busy_frame::Snapshot start = busy_frame::Take();
  std::vector<double> per_frame;
  for (int b = 0; b < kBatches; ++b) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kFramesPerBatch; ++i) {
      busy_frame::Restore(start);
      world::StepFrame(view);
    }
    const Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kFramesPerBatch; ++i) busy_frame::Restore(start);
    const Clock::time_point t2 = Clock::now();
    per_frame.push_back((Ms(t1 - t0) - Ms(t2 - t1)) * 1000 / kFramesPerBatch);
  }
  return Median(per_frame);
}

// When the first byte of each marker reached the callback; written by the
// callback (SDL's audio thread on the desktop), read once the device is closed.
struct Heard {
  std::vector<std::pair<uint8_t, Clock::time_point>> starts;
  uint8_t previous = kSilence;
  bool on = false;
};
Heard g_heard;

void MeasureCueLatency(const std::string& scratch) {
  g_heard.starts.reserve(1 << 12);
  platform::AudioOutputWatch watch;
  watch.handed = [](const uint8_t* bytes, size_t from_blocks, size_t /*length*/) {
    if (!g_heard.on) return;
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < from_blocks; ++i) {
      const uint8_t b = bytes[i];
      if (b != g_heard.previous && b != kSilence && g_heard.starts.size() < g_heard.starts.capacity()) {
        g_heard.starts.emplace_back(b, now);
      }
      g_heard.previous = b;
    }
  };
  const std::unique_ptr<platform::AudioOutput> output = platform::MakeSdlAudioOutput(watch);
  platform::SetAudioOutput(output.get());

  std::vector<Clock::time_point> calls;
  {
    mixer::SoundMixer mix;
    mix.Activate();
    mix.ClaimChannel(kMarkerChannel);
    mix.ClaimChannel(kBedChannel);
    std::vector<mixer::Sound> markers;
    for (int k = 0; k < kMarkers; ++k) {
      const std::string file = scratch + "/marker" + std::to_string(k) + ".wav";
      bench::WriteWave(file, std::vector<uint8_t>(220, static_cast<uint8_t>(kSilence + kMarkerStep * (k + 1))));
      markers.push_back(mix.LoadFile(file));
    }
    bench::WriteWave(scratch + "/bed.wav", std::vector<uint8_t>(1102, kSilence));
    const mixer::Sound bed = mix.LoadFile(scratch + "/bed.wav");
    g_heard.on = true;
    mixer::PlayOptions endless;
    endless.loops = mixer::kLoopForever;
    mix.Play(kBedChannel, bed, endless);

    const Clock::time_point start = Clock::now();
    bool done = false;
    platform::Timer timer;
    timer.SetInterval(kPlayEveryMs);
    timer.on_timer = [&] {
      const double elapsed = Ms(Clock::now() - start);
      if (elapsed < kPlayForMs) {
        calls.push_back(Clock::now());
        mix.Play(kMarkerChannel, markers[(calls.size() - 1) % kMarkers]);
      } else if (elapsed > kPlayForMs + kDrainMs) {
        done = true;
      }
    };
    timer.SetEnabled(true);
    platform::Application::RunUntil([&] { return done; });
    g_heard.on = false;
    mix.ReleaseAllChannels();
    mix.Deactivate();
  }
  platform::SetAudioOutput(nullptr);

  std::vector<double> ms;
  for (size_t i = 0; i < calls.size(); ++i) {
    const uint8_t value = static_cast<uint8_t>(kSilence + kMarkerStep * (i % kMarkers + 1));
    for (const auto& [b, at] : g_heard.starts) {
      if (b == value && at >= calls[i]) {
        ms.push_back(Ms(at - calls[i]));
        break;
      }
    }
  }
  std::printf("cue_latency_ms %.1f %.1f %zu %zu\n", Median(ms), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()),
              ms.size(), calls.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: web_bench PROGRAM_FOLDER\n");
    return 2;
  }
  try {
    platform::SetProgramFolder(argv[1]);
    std::printf("busy_frame_us %.1f\n", BusyFrameMicroseconds());
    std::fflush(stdout);
    platform::Application::Initialize();
    MeasureCueLatency(argc > 2 ? argv[2] : "/tmp");
    platform::Application::Shutdown();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
