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

using effects::EffectKind;
using world::game;

class BenchHost : public world::WorldHost {
 public:
  BenchHost() : field_(400, 300), overlay_(400, 300) {
    for (auto& p : pictures_) p = std::make_unique<platform::Bitmap>();
    // Sprites: a lit disc-like block on black, as the real pictures are.
    for (int slot : {world::kHeroinePicture, world::kMousePicture, world::kFirstAfterimagePicture,
                     world::kFirstAfterimagePicture + 1, world::kFirstAfterimagePicture + 2,
                     world::kGoldenMousePicture}) {
      Paint(*pictures_[slot], 50, 50, 0x3355AA + slot);
    }
    Paint(*pictures_[world::kDarkBombPicture], 300, 380, 0x402040);
  }

  platform::Canvas& PlayField() override { return field_.canvas(); }
  platform::Canvas& Overlay() override { return overlay_.canvas(); }
  const platform::Bitmap& Picture(int slot) override { return *pictures_[slot]; }
  void PlayCue(int, const std::string&) override {}
  void AddEffect(int32_t x, int32_t y, EffectKind kind, const std::string& text) override {
    effects::AddEffect(x, y, kind, text);
  }
  void AnimateEffects() override { animator_.AnimateEffects(*this); }
  void EndRound() override {}

 private:
  static void Paint(platform::Bitmap& b, int w, int h, platform::Color color) {
    b.SetSize(w, h);
    b.canvas().brush.color = color;
    b.canvas().FillRect(w / 8, h / 8, w - w / 8, h - h / 8);
  }

  platform::Bitmap field_;
  platform::Bitmap overlay_;
  std::array<std::unique_ptr<platform::Bitmap>, world::kPictureSlots> pictures_;
  effects::EffectAnimator animator_;
};

// Queues an effect that the next frame draws at age `age`.
void Queue(int32_t x, int32_t y, EffectKind kind, const std::string& text, int32_t age) {
  effects::AddEffect(x, y, kind, text);
  effects::table.age[effects::table.cursor] = age - 1;
}

// A round in full swing; with `blast` the dark bomb reaches its twelfth frame.
void SetUpBusyFrame(bool blast) {
  world::ResetState();
  effects::ResetState();
  world::ResetForRound();
  // Twenty seconds in, past the slide-in of the ground and the status lines.
  world::PlayerRecord& record = game.record;
  record.bombs = 0;
  record.combo = 5;
  record.score = 1200;
  record.hi_score = 5000;
  game.combo_timer = 40;
  game.last_three = {1, 1, 0};
  game.ground_slide_x = 70;
  game.time_text_x = 390;
  game.score_text_x = 400;
  game.combo_text_x = 400;
  game.tick = 100;
  game.round_seconds = 20;
  // 100 walking enemies, all out of the heroine's reach.
  for (int i = 0; i < world::kEnemySlots; ++i) {
    world::Enemy& enemy = game.enemies[i];
    const bool golden = i % 10 == 0;
    enemy.kind = golden ? world::EnemyKind::GoldenMouse : world::EnemyKind::Mouse;
    enemy.points = golden ? 10 : 3;
    enemy.vx = golden ? -10 : -8;
    enemy.hittable = 1;
    enemy.x = 140 + (i * 250) / world::kEnemySlots;
    enemy.y = 250 - (i % 4) * 40;
    enemy.half_size = 25;
    enemy.age = 5 + i % 30;
  }
  for (int n = 0; n < 12; ++n) {
    Queue(60, 20, EffectKind::LargeDotBurst, "1", 2 + n);
    Queue(140 + 20 * n, 240, n % 2 ? EffectKind::BlastSquares : EffectKind::StompSquares, "", 2 + n);
    Queue(120 + 20 * n, 200, EffectKind::ScoreText, std::to_string(3 * (n + 2)) + "Pt.", 2 + 4 * n);
    Queue(20 + 5 * n, 40, EffectKind::ChainText, "ｶﾁｶ→ｺﾝﾎﾞ" + std::to_string(15 + n) + "Pt.", 2 + 4 * n);
  }
  Queue(60, 20, EffectKind::MediumDotBurst, "1", 6);
  // The bomb's stored y before its age-8 or age-13 move.
  if (blast) {
    Queue(200, 174, EffectKind::DarkBomb, "", 13);
  } else {
    Queue(200, 199, EffectKind::DarkBomb, "", 8);
  }
}

struct Snapshot {
  world::GameWorld world;
  effects::EffectTable table;
};

Snapshot Take() { return {game, effects::table}; }
void Restore(const Snapshot& s) {
  game = s.world;
  effects::table = s.table;
}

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
