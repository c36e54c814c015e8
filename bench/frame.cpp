// The cost of one busy frame: StepFrame with 100 live enemies and 50 live
// effects (large dot bursts, square bursts, score and chain texts, a dark
// bomb), against the floor of any frame: one clear and one compose of the two
// 400 x 300 canvases. The blast frame, in which the bomb downs and scores all
// 100 enemies and queues 200 effects, is the worst case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/busy_frame.h"
#include "effects/effect_animator.h"
#include "effects/effect_table.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/frame_step.h"
#include "world/game_state.h"
#include "world/random.h"
#include "world/status.h"
#include "world/world_host.h"

namespace {

using busy_frame::BenchHost;
using busy_frame::Restore;
using busy_frame::SetUpBusyFrame;
using busy_frame::Snapshot;
using busy_frame::Take;

void RunFrames(benchmark::State& state, bool blast) {
  BenchHost host;
  world::SetRandomSeed(1);
  SetUpBusyFrame(blast);
  const Snapshot start = Take();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    state.ResumeTiming();
    world::StepFrame(host);
  }
}

void BM_FrameFloor(benchmark::State& state) {
  BenchHost host;
  platform::Canvas& field = host.PlayField();
  platform::Canvas& overlay = host.Overlay();
  for (auto _ : state) {
    for (platform::Canvas* c : {&field, &overlay}) {
      c->brush.style = platform::BrushStyle::Solid;
      c->brush.color = platform::kBlack;
      c->FillRect(0, 0, world::kFieldWidth, world::kFieldHeight);
    }
    platform::Blit(field, 0, 0, world::kFieldWidth, world::kFieldHeight, overlay, 0, 0, platform::RasterOp::Or);
    benchmark::DoNotOptimize(field.target().Row(0));
  }
}

void BM_BusyFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_BlastFrame(benchmark::State& state) { RunFrames(state, true); }

// The effects and status part of the busy frame alone.
void BM_EffectsAndStatus(benchmark::State& state) {
  BenchHost host;
  world::SetRandomSeed(1);
  SetUpBusyFrame(false);
  const Snapshot start = Take();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    state.ResumeTiming();
    host.AnimateEffects();
    world::DrawStatus(host);
  }
}

BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlastFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectsAndStatus)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration, in microseconds. The machine
// is shared, so the ratio uses processor time, which other processes' time
// slices do not inflate; the wall-clock figures are printed beside it.
class Recorder : public benchmark::ConsoleReporter {
 public:
  Recorder() : ConsoleReporter(OO_None) {}  // plain text: the output ends up in logs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
        real[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> cpu;
  std::map<std::string, double> real;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  auto& cpu = recorder.cpu;
  auto& real = recorder.real;
  for (const char* name : {"BM_FrameFloor", "BM_BusyFrame", "BM_BlastFrame"}) {
    if (!cpu.count(name)) return 0;  // filtered out: no ratio
  }
  for (const char* name : {"BM_FrameFloor", "BM_BusyFrame", "BM_BlastFrame", "BM_EffectsAndStatus"}) {
    if (cpu.count(name)) std::printf("%-20s %8.1f us/frame processor, %8.1f us/frame wall\n", name, cpu[name], real[name]);
  }
  const double worst = std::max(cpu["BM_BusyFrame"], cpu["BM_BlastFrame"]);
  std::printf("worst frame %.1f us (goal: under 2000 us)\n", worst);
  std::printf("RATIO frame_floor %.4f\n", cpu["BM_FrameFloor"] / worst);
  return 0;
}
