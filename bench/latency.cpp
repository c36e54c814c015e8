// How late a sound is, and whether the sound device ever runs dry, through the
// mixer component on the real SDL device: the sound card, or SDL's dummy
// driver (which consumes in real time) when there is none.
//
// Latency: a short wave is played with no flags every 97 ms for 10 s, with no
// settings file and with the shipped mixer.ini, and each play's delay is the
// time from the play call to the moment its first byte is handed to SDL's
// audio callback. Each play uses one of eight waves of a constant byte value
// of its own, so the callback can tell whose first byte it hands. Meanwhile a
// silent wave loops on another channel, as the game's longer sounds go on
// under its short ones: a play then always finds the output blocks queued,
// which is the worst case (an idle device starts a play at once).
//
// Gaps: the cues of a whole round of the headless driver are played at their
// times with the shipped mixer.ini, on the dummy driver and on the disk
// driver (which writes to a file), and every callback that finds no block
// left while a sound is playing is an underrun. A callback that runs dry is
// one while a sound plays exactly when the next block written after it comes
// from the mixer's block-done refill: had the mixer been silent, only a new
// play could have written again.
//
// Under load, then quiet again: the shipped settings' latency run again, in
// one session, first for 30 s beside two processes that do nothing but spin,
// one per core of a two-core machine, as a busy player's machine would; then
// for 25 s without them. Underruns add blocks in flight in the busy phase;
// the quiet phase shows them go again, its last 5 s reported on their own.
//
// Prints the figures, then "RATIO latency_default_vs_shipped <default worst /
// shipped worst>" (quiet). Asserts nothing: the machine is shared.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/reporter.h"
#include "bench/wave_file.h"
#include "mixer/mixer_internal.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/files/paths.h"
#include "platform/loop/messages.h"
#include "platform/loop/timers.h"
#include "platform/window/application.h"
#include "platform/window/form.h"
#include "shell/cue_table.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSettingsFile = "mixer.ini";
constexpr uint8_t kSilence = 128;

// The latency run.
constexpr int kPlayEveryMs = 97;
constexpr int kPlayForMs = 10'000;
constexpr int kDrainMs = 1'000;        // after the last play: the slowest setting hands it on in 0.6 s
// Under load, then quiet again.
constexpr int kBusyLoops = 2;
constexpr int kBusyForMs = 30'000;
constexpr int kQuietForMs = 25'000;    // blocks added by underruns go again within 20 s of sound
constexpr int kQuietTailMs = 5'000;
constexpr int kMarkerWaves = 8;        // a value comes back every 776 ms, long after its play started
constexpr int kMarkerStep = 12;        // marker k holds 128 + 12 (k + 1)
constexpr int kMarkerSamples = 220;    // 20 ms at 11025 samples per second
constexpr mixer::Channel kMarkerChannel{0};
constexpr mixer::Channel kBedChannel{1};
constexpr int kBedSamples = 1102;      // 100 ms of silence, looped
constexpr const char* kBedFile = "bed.wav";

// The round's replay.
constexpr int kCueTimerMs = 5;         // how often the replay looks for cues that are due
constexpr int64_t kRoundRunMs = 66'000;  // the headless run: title, a 60-second round, its end

constexpr size_t kMaxRecords = 1 << 16;  // per run, reserved: the callback never allocates

uint8_t MarkerValue(int k) { return static_cast<uint8_t>(kSilence + kMarkerStep * (k + 1)); }
std::string MarkerFile(int k) { return "marker" + std::to_string(k) + ".wav"; }
bool IsMarker(uint8_t b) {
  const int step = b - kSilence;
  return step > 0 && step % kMarkerStep == 0 && step / kMarkerStep <= kMarkerWaves;
}

// What SDL's device was given and what its audio callback handed on, for one
// run. Writes are noted on this thread; the callback's part is recorded on
// SDL's audio thread and read here only once the device is closed (closing
// waits for the callback).
struct DeviceRecord {
  // Noted on this thread.
  struct BlockWrite {
    uint64_t offset;  // block bytes written before it
    bool by_play;     // a play call wrote it; otherwise the block-done refill did
    size_t phase;     // of the latency run under way
  };
  std::vector<BlockWrite> writes;
  uint64_t written = 0;
  bool in_play = false;  // set around the benchmark's play calls
  size_t phase = 0;      // of the latency run under way

  // Recorded on SDL's audio thread.
  std::atomic<bool> recording{false};
  bool markers = false;          // look for the marker waves' first bytes
  uint64_t handed = 0;           // block bytes handed so far
  uint8_t previous = kSilence;   // the last block byte handed
  std::vector<uint64_t> dry_at;  // `handed` at each callback that ran out of blocks
  struct MarkerStart {
    uint8_t value;
    Clock::time_point at;
  };
  std::vector<MarkerStart> marker_starts;
  bool overflow = false;

  void Start(bool watch_markers) {
    phase = 0;
    writes.clear();
    written = 0;
    handed = 0;
    previous = kSilence;
    dry_at.clear();
    marker_starts.clear();
    dry_at.reserve(kMaxRecords);
    marker_starts.reserve(kMaxRecords);
    markers = watch_markers;
    recording = true;
  }

  void Written(uint32_t length) {
    if (!recording) return;
    writes.push_back({written, in_play, phase});
    written += length;
  }

  void Handed(const uint8_t* bytes, size_t from_blocks, size_t length) {
    if (!recording) return;  // its store comes after the fields it publishes
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; markers && i < from_blocks; ++i) {
      const uint8_t b = bytes[i];
      if (b != previous && IsMarker(b)) {
        if (marker_starts.size() < kMaxRecords) {
          marker_starts.push_back({b, now});
        } else {
          overflow = true;
        }
      }
      previous = b;
    }
    handed += from_blocks;
    if (from_blocks < length) {
      previous = kSilence;
      if (dry_at.size() < kMaxRecords) {
        dry_at.push_back(handed);
      } else {
        overflow = true;
      }
    }
  }
};

DeviceRecord g_record;

// Callbacks that ran dry, and those of them that did while a sound played: the
// block written next at that point of the stream came from a refill.
struct DryCount {
  size_t dry = 0;
  size_t underruns = 0;
};

// Counted by phase: a callback that ran dry belongs to the phase of the block
// written next.
std::vector<DryCount> CountUnderruns(const DeviceRecord& record, size_t phases) {
  std::vector<DryCount> counts(phases);
  for (uint64_t at : record.dry_at) {
    auto next = std::lower_bound(record.writes.begin(), record.writes.end(), at,
                                 [](const DeviceRecord::BlockWrite& w, uint64_t offset) { return w.offset < offset; });
    DryCount& count = counts[next != record.writes.end() ? std::min(next->phase, phases - 1) : phases - 1];
    ++count.dry;
    if (next != record.writes.end() && next->offset == at && !next->by_play) ++count.underruns;
  }
  return counts;
}

DryCount CountUnderruns(const DeviceRecord& record) { return CountUnderruns(record, 1).front(); }

// Standard error goes nowhere while it lives.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// SDL started with the given audio driver (or the environment's), and its
// output watched into g_record, for one run.
class WatchedSdl {
 public:
  explicit WatchedSdl(const std::optional<std::string>& driver) {
    if (driver) setenv("SDL_AUDIODRIVER", driver->c_str(), 1);
    platform::Application::Initialize();
    platform::AudioOutputWatch watch;
    watch.queued = [](uint32_t length) { g_record.Written(length); };
    watch.handed = [](const uint8_t* bytes, size_t from_blocks, size_t length) {
      g_record.Handed(bytes, from_blocks, length);
    };
    output_ = platform::MakeSdlAudioOutput(std::move(watch));
    platform::SetAudioOutput(output_.get());
  }
  ~WatchedSdl() {
    platform::SetAudioOutput(nullptr);
    output_.reset();  // SDL's audio goes before SDL itself
    platform::Application::Shutdown();
  }
  WatchedSdl(const WatchedSdl&) = delete;
  WatchedSdl& operator=(const WatchedSdl&) = delete;

  uint32_t DeviceCount() { return output_->DeviceCount(); }

 private:
  std::unique_ptr<platform::AudioOutput> output_;
};

// Runs the message loop, as the game does, with `step` called from a window
// timer every `every_ms` until it returns false.
void RunLoop(int every_ms, const std::function<bool()>& step) {
  platform::Form form;
  platform::Timer timer;
  timer.SetInterval(static_cast<uint32_t>(every_ms));
  timer.on_timer = [&] {
    if (!step()) platform::Application::Terminate();
  };
  timer.SetEnabled(true);
  platform::Application::CreateForm(form);
  platform::Application::Run(form);
}

std::string DescribeSession(const mixer::Session& s) {
  return std::to_string(s.format.samples_per_sec) + " samples/s, " + std::to_string(s.block_count) +
         " blocks of " + std::to_string(s.block_length) + " bytes";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Worst(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct LatencyResult {
  std::string settings;
  std::vector<double> ms;  // one per play whose first byte was found
  size_t plays = 0;
  DryCount gaps;
  int32_t blocks_at_end = 0;  // blocks in flight once underruns have added theirs (or gone again)
};

// Processes that spin until this is destroyed.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    std::fflush(nullptr);
    for (int i = 0; i < count; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
      }
      if (child > 0) children_.push_back(child);
    }
  }
  ~BusyLoops() {
    for (pid_t child : children_) kill(child, SIGKILL);
    for (pid_t child : children_) waitpid(child, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> children_;
};

// A stretch of a latency run: how long the plays go on, beside how many busy loops.
struct Phase {
  int ms = kPlayForMs;
  int busy_loops = 0;
};

// Plays the marker waves from `folder`, the program folder of one
// configuration (with the settings file or without), phase after phase in
// one session; one result for each phase.
std::vector<LatencyResult> MeasureLatency(const fs::path& folder, const std::vector<Phase>& phases = {Phase{}}) {
  std::vector<LatencyResult> results(phases.size());
  LatencyResult& result = results.front();
  mixer::SoundMixer mix;
  mix.Activate();
  mix.ClaimChannel(kMarkerChannel);
  mix.ClaimChannel(kBedChannel);
  result.settings = DescribeSession(mix.Internals());
  std::vector<mixer::Sound> waves;
  for (int k = 0; k < kMarkerWaves; ++k) waves.push_back(mix.LoadFile((folder / MarkerFile(k)).string()));
  const mixer::Sound bed = mix.LoadFile((folder / kBedFile).string());

  std::vector<Clock::time_point> calls;
  std::vector<size_t> call_phase;  // the phase of each call
  std::unique_ptr<BusyLoops> load;
  size_t phase = 0;
  auto begin_phase = [&](size_t p) {
    phase = p;
    g_record.phase = p;
    load.reset();
    if (phases[p].busy_loops > 0) load = std::make_unique<BusyLoops>(phases[p].busy_loops);
  };
  g_record.Start(true);
  begin_phase(0);
  mix.Play(kBedChannel, bed, {.loops = mixer::kLoopForever});
  Clock::time_point phase_start = Clock::now();
  RunLoop(kPlayEveryMs, [&] {
    const auto elapsed = Clock::now() - phase_start;
    if (elapsed >= std::chrono::milliseconds(phases[phase].ms) && phase + 1 < phases.size()) {
      results[phase].blocks_at_end = mix.Internals().block_count;
      begin_phase(phase + 1);
      phase_start = Clock::now();
      return true;
    }
    if (elapsed < std::chrono::milliseconds(phases[phase].ms)) {
      const std::size_t k = calls.size() % kMarkerWaves;
      g_record.in_play = true;
      calls.push_back(Clock::now());
      call_phase.push_back(phase);
      mix.Play(kMarkerChannel, waves[k]);
      g_record.in_play = false;
      return true;
    }
    return elapsed < std::chrono::milliseconds(phases[phase].ms + kDrainMs);
  });
  load.reset();
  g_record.recording = false;
  results.back().blocks_at_end = mix.Internals().block_count;
  mix.ReleaseAllChannels();
  mix.Deactivate();  // closes SDL's device: its callback has run for the last time

  for (size_t i = 0; i < calls.size(); ++i) {
    LatencyResult& r = results[call_phase[i]];
    ++r.plays;
    const uint8_t value = MarkerValue(static_cast<int>(i % kMarkerWaves));
    for (const DeviceRecord::MarkerStart& m : g_record.marker_starts) {
      if (m.value == value && m.at >= calls[i]) {
        r.ms.push_back(std::chrono::duration<double, std::milli>(m.at - calls[i]).count());
        break;
      }
    }
  }
  const std::vector<DryCount> gaps = CountUnderruns(g_record, phases.size());
  for (size_t p = 0; p < phases.size(); ++p) {
    results[p].gaps = gaps[p];
    results[p].settings = result.settings;
  }
  return results;
}

struct Cue {
  int64_t ms;
  int channel;
  std::string wave;
};

// The cues of one round as the headless driver plays it, read from its JSON
// lines: START, a jump every 350 ms, the dark bomb half way, to the round's end.
std::vector<Cue> RoundCues(const fs::path& build, const fs::path& scratch) {
  const fs::path script = scratch / "round.script";
  {
    std::ofstream out(script);
    out << "0 key enter no\n90 start\n";
    for (int t = 500; t <= 61'000; t += 350) out << t << " click left\n";
    out << "30250 click right\n";
  }
  std::string command = "'";
  command += (build / "piyorakku-sim").string();
  command += "' --ms " + std::to_string(kRoundRunMs) + " --script '";
  command += script.string();
  command += "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::vector<Cue> cues;
  std::string line;
  char buffer[4096];
  bool readable = true;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (line.back() != '\n') continue;
    // {"frame":1,"ms":0,...,"cues":["0:start.wav","3:1.wav"],...}
    const size_t ms_at = line.find("\"ms\":");
    const size_t cues_at = line.find("\"cues\":[");
    const size_t cues_end = cues_at == std::string::npos ? cues_at : line.find(']', cues_at);
    if (ms_at == std::string::npos || cues_end == std::string::npos) readable = false;
    if (!readable) break;
    const int64_t ms = std::stoll(line.substr(ms_at + 5));
    const std::string list = line.substr(cues_at + 8, cues_end - cues_at - 8);
    for (size_t open = list.find('"'); open != std::string::npos;) {
      const size_t close = list.find('"', open + 1);
      const std::string cue = list.substr(open + 1, close - open - 1);
      cues.push_back({ms, std::stoi(cue), cue.substr(cue.find(':') + 1)});
      open = list.find('"', close + 1);
    }
    line.clear();
  }
  const int status = pclose(pipe);
  if (!readable) throw std::runtime_error(command + ": a line without \"ms\" or \"cues\": " + line);
  if (status != 0) throw std::runtime_error(command + ": failed");
  if (cues.empty()) throw std::runtime_error(command + ": no cue was played");
  return cues;
}

struct RoundResult {
  size_t played = 0;
  size_t ended = 0;
  DryCount gaps;
};

// Plays the cues at their times from the program folder `program`, whose
// settings file is the shipped one.
RoundResult ReplayRound(const std::vector<Cue>& cues, const fs::path& program) {
  RoundResult result;
  mixer::SoundMixer mix;
  mix.Activate();
  mix.ClaimFirstChannels(shell::kCueChannels);
  std::vector<mixer::Sound> loaded;
  const auto ends = platform::CreateReceiver<mixer::PlayEnded>([&](const mixer::PlayEnded&) { ++result.ended; });

  g_record.Start(false);
  const int64_t first = cues.front().ms;
  size_t next = 0;
  const Clock::time_point start = Clock::now();
  RunLoop(kCueTimerMs, [&] {
    const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // As the game does: each cue loads its wave afresh and plays it with no flags.
    while (next < cues.size() && cues[next].ms - first <= elapsed) {
      const Cue& cue = cues[next++];
      loaded.push_back(mix.LoadFile((program / "dat" / cue.wave).string()));
      g_record.in_play = true;
      mix.Play(mixer::Channel{cue.channel}, loaded.back(), {.notify = ends});
      g_record.in_play = false;
      ++result.played;
    }
    return next < cues.size() || result.ended < result.played;
  });
  g_record.recording = false;
  mix.ReleaseAllChannels();
  mix.Deactivate();
  platform::DestroyReceiver(ends);
  result.gaps = CountUnderruns(g_record);
  return result;
}

void Run(const fs::path& build, const fs::path& scratch) {
  const fs::path shipped = build / kSettingsFile;
  if (!fs::is_regular_file(shipped)) throw std::runtime_error(shipped.string() + ": missing; build the program first");
  const fs::path bare = scratch / "default";
  const fs::path tuned = scratch / "shipped";
  for (const fs::path& folder : {bare, tuned}) {
    fs::create_directories(folder);
    for (int k = 0; k < kMarkerWaves; ++k) {
      bench::WriteWave(folder / MarkerFile(k), std::vector<uint8_t>(kMarkerSamples, MarkerValue(k)));
    }
    bench::WriteWave(folder / kBedFile, std::vector<uint8_t>(kBedSamples, kSilence));
  }
  fs::copy_file(shipped, tuned / kSettingsFile);

  // The sound card if there is one, else the dummy driver.
  std::optional<std::string> driver;
  if (getenv("SDL_AUDIODRIVER") == nullptr && WatchedSdl(std::nullopt).DeviceCount() == 0) driver = "dummy";
  struct Configuration {
    const char* name;
    fs::path folder;
    LatencyResult result;
  } configurations[] = {{"no settings file", bare, {}}, {"shipped mixer.ini", tuned, {}}};
  for (Configuration& c : configurations) {
    WatchedSdl sdl(driver);
    platform::SetProgramFolder(c.folder.string());
    c.result = MeasureLatency(c.folder).front();
  }
  std::printf("latency: a 20 ms wave played with no flags every %d ms for %d s, over a looping one, on SDL's "
              "\"%s\" audio driver; from the play call to its first byte handed to SDL's callback\n",
              kPlayEveryMs, kPlayForMs / 1000, getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "default");
  auto report = [](const char* name, const LatencyResult& r) {
    std::printf("  %-24s (%s): median %.1f ms, worst %.1f ms; %zu of %zu plays found, %zu underruns, %d blocks "
                "in flight at the end\n",
                name, r.settings.c_str(), Median(r.ms), Worst(r.ms), r.ms.size(), r.plays, r.gaps.underruns,
                r.blocks_at_end);
  };
  for (const Configuration& c : configurations) report(c.name, c.result);
  std::fflush(stdout);
  {
    WatchedSdl sdl(driver);
    platform::SetProgramFolder(tuned.string());
    const std::vector<LatencyResult> phases =
        MeasureLatency(tuned, {{kBusyForMs, kBusyLoops}, {kQuietForMs - kQuietTailMs, 0}, {kQuietTailMs, 0}});
    report("shipped, two busy loops", phases[0]);
    report("then quiet, first 20 s", phases[1]);
    report("then quiet, last 5 s", phases[2]);
  }
  std::fflush(stdout);

  platform::SetProgramFolder(build.string());
  const std::vector<Cue> cues = RoundCues(build, scratch);
  std::printf("underruns: a whole round's %zu cues played at their times with the shipped mixer.ini; an underrun "
              "is a callback that found no block while a sound played\n",
              cues.size());
  setenv("SDL_DISKAUDIOFILE", (scratch / "disk.raw").c_str(), 1);
  for (const char* name : {"dummy", "disk"}) {
    std::fflush(stdout);
    RoundResult r;
    {
      QuietStandardError quiet;  // the disk driver warns that it is no sound card
      WatchedSdl sdl(std::string{name});
      r = ReplayRound(cues, build);
    }
    std::printf("  %-5s driver: %zu underruns (%zu callbacks found no block in all); %zu of %zu cues heard to "
                "their end\n",
                name, r.gaps.underruns, r.gaps.dry, r.ended, r.played);
  }
  if (g_record.overflow) std::printf("  (some callbacks went unrecorded: more than %zu)\n", kMaxRecords);

  const double default_worst = Worst(configurations[0].result.ms);
  const double shipped_worst = Worst(configurations[1].result.ms);
  bench::PrintRatio("latency_default_vs_shipped", shipped_worst > 0 ? default_worst / shipped_worst : 0.0, 2);
}

}  // namespace

int main() {
  // No window is needed, only the message loop.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // This program is build/bench/bench_latency; the game's program folder is build/.
  const fs::path build = fs::canonical(fs::path(platform::ProgramFolder()) / "..");
  try {
    const support::TempFolder scratch("piyo-latency");
    Run(build, scratch.Path());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "latency: %s\n", e.what());
    return 1;
  }
  return 0;
}
