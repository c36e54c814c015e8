// The cost of one busy frame: StepFrame, drawn through the frame painter,
// with 100 live enemies and 50 live effects (large dot bursts, square bursts,
// score and chain texts, a dark bomb), against the floor of any frame: one
// clear and one compose of the two 400 x 300 canvases. The blast frame, in
// which the bomb downs and scores all 100 enemies and queues 200 effects, is
// the worst case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench/busy_frame.h"
#include "bench/reporter.h"
#include "platform/gfx/canvas.h"
#include "world/effect_table.h"
#include "world/frame_step.h"
#include "world/game_state.h"

namespace {

using busy_frame::BenchView;
using busy_frame::Restore;
using busy_frame::SetUpBusyFrame;
using busy_frame::Snapshot;
using busy_frame::Take;

void RunFrames(benchmark::State& state, bool blast) {
  BenchView view;
  SetUpBusyFrame(blast);
  const Snapshot start = Take();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    state.ResumeTiming();
    world::StepFrame(view);
  }
}

void BM_FrameFloor(benchmark::State& state) {
  BenchView view;
  platform::Canvas& field = view.Field();
  platform::Canvas& overlay = view.Overlay();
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
  BenchView view;
  SetUpBusyFrame(false);
  const Snapshot start = Take();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    state.ResumeTiming();
    world::StepEffects(view);
    view.ShowStatus();
  }
}

BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlastFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EffectsAndStatus)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  bench::RunBenchmarks(&argc, argv, reporter);
  auto& cpu = reporter.cpu;
  auto& real = reporter.real;
  for (const char* name : {"BM_FrameFloor", "BM_BusyFrame", "BM_BlastFrame"}) {
    if (!reporter.Has(name)) return 0;  // filtered out: no ratio
  }
  for (const char* name : {"BM_FrameFloor", "BM_BusyFrame", "BM_BlastFrame", "BM_EffectsAndStatus"}) {
    if (reporter.Has(name)) std::printf("%-20s %8.1f us/frame processor, %8.1f us/frame wall\n", name, cpu[name], real[name]);
  }
  const double worst = std::max(cpu["BM_BusyFrame"], cpu["BM_BlastFrame"]);
  std::printf("worst frame %.1f us (goal: under 2000 us)\n", worst);
  bench::PrintRatio("frame_floor", cpu["BM_FrameFloor"] / worst, 4);
  return 0;
}
