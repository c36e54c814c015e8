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

#include "effects/effect_table.h"
#include "effects/form2.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "world/frame_step.h"
#include "world/game_state.h"
#include "world/status.h"
#include "world/world_host.h"

namespace {

class BenchHost : public WorldHost {
 public:
  BenchHost() : field_(400, 300), overlay_(400, 300) {
    for (auto& p : pictures_) p = std::make_unique<platform::Bitmap>();
    // Sprites: a lit disc-like block on black, as the real pictures are.
    for (int slot : {0, 1, 2, 3, 4, 17}) Paint(*pictures_[slot], 50, 50, 0x3355AA + slot);
    Paint(*pictures_[5], 300, 380, 0x402040);
  }

  platform::Canvas& PlayField() override { return field_.canvas(); }
  platform::Canvas& Overlay() override { return overlay_.canvas(); }
  const platform::Bitmap& Picture(int slot) override { return *pictures_[slot]; }
  void PlayCue(int, const std::string&) override {}
  void AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text) override {
    ::AddEffect(x, y, kind, text);
  }
  void AnimateEffects() override { form2_.AnimateEffects(*this); }
  void EndRound() override {}

 private:
  static void Paint(platform::Bitmap& b, int w, int h, platform::Color color) {
    b.SetSize(w, h);
    b.canvas().brush.color = color;
    b.canvas().FillRect(w / 8, h / 8, w - w / 8, h - h / 8);
  }

  platform::Bitmap field_;
  platform::Bitmap overlay_;
  std::array<std::unique_ptr<platform::Bitmap>, 40> pictures_;
  TForm2 form2_;
};

// Queues an effect that the next frame draws at age `age`.
void Queue(int32_t x, int32_t y, int32_t kind, const std::string& text, int32_t age) {
  AddEffect(x, y, kind, text);
  effects.effect_age[effects.effect_cursor] = age - 1;
}

// A round in full swing; with `blast` the dark bomb reaches its twelfth frame.
void SetUpBusyFrame(bool blast) {
  game = GameWorld{};
  effects = EffectTable{};
  tmy& my = game.my;
  my.lives = 3;
  my.bombs = 0;
  my.combo = 5;
  my.score = 1200;
  my.hi_score = 5000;
  my.hero_x = 100;
  my.hero_y = 250;
  my.hero_half = 25;
  my.hero_state = 1;
  game.combo_timer = 40;
  game.last_three = {1, 1, 0};
  game.ground_slide_x = 70;
  game.time_text_x = 390;
  game.score_text_x = 400;
  game.combo_text_x = 400;
  game.tick = 100;
  game.round_seconds = 20;
  // 100 walking enemies, all out of the heroine's reach.
  for (int i = 0; i < kObjectCount; ++i) {
    GameObject& o = game.objects[i];
    const bool rare = i % 10 == 0;
    o.kind = rare ? 17 : 1;
    o.points = rare ? 10 : 3;
    o.vx = rare ? -10 : -8;
    o.hittable = 1;
    o.x = 140 + (i * 250) / kObjectCount;
    o.y = 250 - (i % 4) * 40;
    o.half_size = 25;
    o.age = 5 + i % 30;
  }
  for (int n = 0; n < 12; ++n) {
    Queue(60, 20, 11, "1", 2 + n);
    Queue(140 + 20 * n, 240, n % 2 ? 9 : 6, "", 2 + n);
    Queue(120 + 20 * n, 200, 4, std::to_string(3 * (n + 2)) + "Pt.", 2 + 4 * n);
    Queue(20 + 5 * n, 40, 8, "ｶﾁｶ→ｺﾝﾎﾞ" + std::to_string(15 + n) + "Pt.", 2 + 4 * n);
  }
  Queue(60, 20, 10, "1", 6);
  // The bomb's stored y before its age-8 or age-13 move.
  if (blast) {
    Queue(200, 174, 7, "", 13);
  } else {
    Queue(200, 199, 7, "", 8);
  }
}

struct Snapshot {
  GameWorld world;
  EffectTable table;
};

Snapshot Take() { return {game, effects}; }
void Restore(const Snapshot& s) {
  game = s.world;
  effects = s.table;
}

void RunFrames(benchmark::State& state, bool blast) {
  BenchHost host;
  platform::SetRandomSeed(1);
  SetUpBusyFrame(blast);
  const Snapshot start = Take();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    state.ResumeTiming();
    StepFrame(host);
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
      c->FillRect(0, 0, kFieldWidth, kFieldHeight);
    }
    platform::BitBlt(field, 0, 0, kFieldWidth, kFieldHeight, overlay, 0, 0, platform::RasterOp::SrcPaint);
    benchmark::DoNotOptimize(field.target().Row(0));
  }
}

void BM_BusyFrame(benchmark::State& state) { RunFrames(state, false); }
void BM_BlastFrame(benchmark::State& state) { RunFrames(state, true); }

// The effects and status part of the busy frame alone.
void BM_EffectsAndStatus(benchmark::State& state) {
  BenchHost host;
  platform::SetRandomSeed(1);
  SetUpBusyFrame(false);
  const Snapshot start = Take();
  for (auto _ : state) {
    state.PauseTiming();
    Restore(start);
    state.ResumeTiming();
    host.AnimateEffects();
    DrawStatus(host);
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
