#pragma once
// The busy frame of the frame benchmarks: a round in full swing, 100 live
// enemies and 50 live effects, on a host with plain sprites. Shared by
// bench/frame.cpp and the browser build's frame benchmark (bench/web/).
#include <array>
#include <memory>
#include <string>

#include "effects/effect_animator.h"
#include "effects/effect_table.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/game_state.h"
#include "world/world_host.h"

namespace busy_frame {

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
      Paint(*pictures_[static_cast<std::size_t>(slot)], 50, 50, static_cast<platform::Color>(0x3355AA + slot));
    }
    Paint(*pictures_[world::kDarkBombPicture], 300, 380, 0x402040);
  }

  platform::Canvas& PlayField() override { return field_.canvas(); }
  platform::Canvas& Overlay() override { return overlay_.canvas(); }
  const platform::Bitmap& Picture(int slot) override { return *pictures_[static_cast<std::size_t>(slot)]; }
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
inline void Queue(int32_t x, int32_t y, EffectKind kind, const std::string& text, int32_t age) {
  effects::AddEffect(x, y, kind, text);
  effects::table.age[effects::table.cursor] = age - 1;
}

// A round in full swing; with `blast` the dark bomb reaches its twelfth frame.
inline void SetUpBusyFrame(bool blast) {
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
    world::Enemy& enemy = game.enemies[static_cast<std::size_t>(i)];  // i also places it, so it stays signed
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

inline Snapshot Take() { return {game, effects::table}; }
inline void Restore(const Snapshot& s) {
  game = s.world;
  effects::table = s.table;
}

}  // namespace busy_frame
