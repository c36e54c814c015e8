#pragma once
// The busy frame of the frame benchmarks: a round in full swing, 100 live
// enemies and 50 live effects, shown through the game's own frame painter
// with plain sprites. Shared by bench/frame.cpp and the browser build's frame
// benchmark (bench/web/).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "shell/frame_painter.h"
#include "shell/picture_files.h"
#include "world/effect_table.h"
#include "world/game_state.h"
#include "world/random.h"
#include "world/round.h"
#include "world/round_view.h"

namespace busy_frame {

using world::EffectKind;
using world::game;

// A view that draws each frame as the game window does, on canvases of its
// own; it plays no sound and nothing follows a round's end.
class BenchView : public world::RoundView {
 public:
  BenchView() : field_(world::kFieldWidth, world::kFieldHeight), overlay_(world::kFieldWidth, world::kFieldHeight) {
    for (auto& p : pictures_) p = std::make_unique<platform::Bitmap>();
    // Sprites: a lit disc-like block on black, as the real pictures are.
    for (int slot : {shell::kHeroinePicture, shell::kMousePicture, shell::kFirstAfterimagePicture,
                     shell::kFirstAfterimagePicture + 1, shell::kFirstAfterimagePicture + 2,
                     shell::kGoldenMousePicture}) {
      Paint(*pictures_[static_cast<std::size_t>(slot)], 50, 50, static_cast<platform::Color>(0x3355AA + slot));
    }
    Paint(*pictures_[shell::kDarkBombPicture], 300, 380, 0x402040);
  }

  void BeginFrame() override { painter_.BeginFrame(); }
  void ShowGroundLine(int line, int32_t left) override { painter_.ShowGroundLine(line, left); }
  void ShowRoundOver() override { painter_.ShowRoundOver(); }
  void ShowEnemy(const world::Enemy& enemy) override { painter_.ShowEnemy(enemy); }
  void ShowHeroine() override { painter_.ShowHeroine(); }
  void ShowEffect(const world::ShownEffect& effect) override { painter_.ShowEffect(effect); }
  void ShowStatus() override { painter_.ShowStatus(); }
  void EndFrame() override { painter_.EndFrame(); }

  platform::Canvas& Field() { return field_.canvas(); }
  platform::Canvas& Overlay() { return overlay_.canvas(); }

 private:
  static void Paint(platform::Bitmap& b, int w, int h, platform::Color color) {
    b.SetSize(w, h);
    b.canvas().brush.color = color;
    b.canvas().FillRect(w / 8, h / 8, w - w / 8, h - h / 8);
  }

  platform::Bitmap field_;
  platform::Bitmap overlay_;
  shell::PictureTable pictures_;
  shell::FramePainter painter_{field_.canvas(), overlay_.canvas(), pictures_};
};

// Queues an effect that the next frame shows at age `age`.
inline void Queue(int32_t x, int32_t y, EffectKind kind, const std::string& text, int32_t age) {
  world::AddEffect(x, y, kind, text);
  game.effects.age[game.effects.cursor] = age - 1;
}

// A round in full swing; with `blast` the dark bomb reaches its twelfth frame.
inline void SetUpBusyFrame(bool blast) {
  world::ResetState();
  world::RoundView quiet;
  world::StartRound(quiet);
  world::SetRandomSeed(1);
  // Twenty seconds in, past the slide-in of the ground and the status lines.
  game.bombs = 0;
  game.combo = 5;
  game.score = 1200;
  game.record.hi_score = 5000;
  game.combo_timer = 40;
  game.last_three_stomped = {true, true, false};
  game.ground_slide_x = 70;
  game.time_text_x = 390;
  game.score_text_x = 400;
  game.combo_text_x = 400;
  game.tick = 100;
  game.round_seconds = 20;
  // 100 walking enemies, all out of the heroine's reach.
  for (int i = 0; i < world::kEnemySlots; ++i) {
    world::Enemy& enemy = game.enemies[static_cast<std::size_t>(i)];  // i also places it, so it stays signed
    const bool golden = i % 10 == 0;
    enemy = world::Enemy{};
    enemy.kind = golden ? world::EnemyKind::GoldenMouse : world::EnemyKind::Mouse;
    enemy.points = golden ? 10 : 3;
    enemy.vx = golden ? -10 : -8;
    enemy.hittable = true;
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

// The whole world, effects and random sequence included: a frame restored
// from it repeats the same work.
using Snapshot = world::GameWorld;

inline Snapshot Take() { return game; }
inline void Restore(const Snapshot& s) { game = s; }

}  // namespace busy_frame
