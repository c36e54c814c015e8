#include "world/frame_step.h"

#include <cstdlib>

#include "world/effect_table.h"
#include "world/game_state.h"
#include "world/round.h"
#include "world/round_view.h"
#include "world/scoring.h"

namespace world {

namespace {

constexpr int32_t kGroundRestX = 70;
constexpr int32_t kGroundLineIndent = 16;  // each line starts this much further left than the one above
constexpr int32_t kTouchDistance = 20;     // closer than this on both axes, she touches an enemy
constexpr int32_t kHurtFrames = 9;
constexpr int32_t kClickLift = 10;         // a jump asked in a bounce's rising half lifts her at once
constexpr int32_t kFallSpeed = 3;          // how fast a downed enemy falls

// The ground lines slide a step before each is shown.
void SlideGroundLines(RoundView& view) {
  for (int line = 0; line < kGroundLines; ++line) {
    if (game.ground_slide_x > kGroundRestX) {
      game.ground_slide_x -= (game.ground_slide_x - kGroundRestX) / 10 + 1;
    }
    view.ShowGroundLine(line, game.ground_slide_x - kGroundLineIndent * line);
  }
}

void HitPass(RoundView& view) {
  Heroine& hero = game.hero;
  for (std::size_t slot = kEnemySlots; slot-- > 0;) {
    Enemy& enemy = game.enemies[slot];
    if (enemy.age < 1 || !enemy.hittable) continue;
    if (std::abs(hero.x - enemy.x) >= kTouchDistance || std::abs(hero.y - enemy.y) >= kTouchDistance) continue;
    if (hero.jump_phase >= 1) {
      // Stomped from the air: she bounces and the enemy drops out.
      hero.jump_phase = 1;
      enemy.hittable = false;
      game.jump_request = JumpRequest::None;
      view.PlayCue(Cue::Stomp);
      AddEffect(enemy.x, enemy.y, EffectKind::StompSquares, "");
      ScoreKill(enemy.x, enemy.y, enemy.points);
      view.PlayCue(Cue::Cheer);
      CheckTriple(view);
      if (enemy.kind == EnemyKind::GoldenMouse) {
        game.lives += 1;
        view.PlayCue(Cue::GoldenMouse);
      }
    } else if (Unhurt(hero)) {
      view.PlayCue(Cue::Hurt);
      game.lives -= 1;
      hero.hurt_frames = kHurtFrames;
      if (game.lives <= 0) EndRound(view, RoundEnd::LastLife);
    }
  }
}

void StartJump(RoundView& view) {
  Heroine& hero = game.hero;
  if (game.jump_request != JumpRequest::Asked) return;
  if (hero.jump_phase >= 1 && hero.jump_phase <= 5) hero.y -= kClickLift;
  view.PlayCue(Cue::Jump);
  hero.jump_phase = 1;
  game.jump_request = JumpRequest::Started;
}

void JumpArc() {
  Heroine& hero = game.hero;
  if (hero.jump_phase < 1) return;
  if (hero.jump_phase <= 5) {
    hero.vy = 2 * hero.jump_phase - 12;
  } else if (hero.jump_phase <= 10) {
    hero.vy = 2 * hero.jump_phase - 10;
  } else if (hero.y < kGroundY) {
    hero.vy = 2 * hero.jump_phase - 10;
  } else {
    hero.y = kGroundY;
    hero.vy = 0;
    hero.jump_phase = 0;
    game.jump_request = JumpRequest::None;
    game.last_three_stomped = {};
  }
  if (hero.jump_phase >= 1) hero.jump_phase += 1;
}

void MoveEnemies(RoundView& view) {
  for (Enemy& enemy : game.enemies) {
    if (enemy.age < 1) {
      const int32_t points = enemy.points;
      const bool hittable = enemy.hittable;
      enemy = Enemy{};
      enemy.points = points;
      enemy.hittable = hittable;
      continue;
    }
    enemy.age += 1;
    enemy.y += enemy.vy;
    enemy.x += enemy.vx;
    // A downed enemy keeps its speed for this frame and falls from the next.
    if (!enemy.hittable) {
      enemy.vy = kFallSpeed;
      enemy.vx = 0;
    }
    view.ShowEnemy(enemy);
    if (enemy.x < -enemy.half_size || enemy.y - enemy.half_size > kFieldHeight) enemy.age = 0;
  }
}

void MoveHeroine(RoundView& view) {
  Heroine& hero = game.hero;
  if (hero.hurt_frames >= 1) hero.hurt_frames -= 1;
  if (game.lives >= 1) hero.y += hero.vy;
  if (hero.y >= kGroundY) hero.y = kGroundY;

  // While hurt she blinks: shown on even ticks only, and the trail waits.
  const bool shown = hero.on_field && (hero.hurt_frames == 0 || game.tick % 2 == 0);
  if (!shown) return;
  for (std::size_t k = kTrailLength - 1; k >= 1; --k) {
    game.trail_x[k] = game.trail_x[k - 1];
    game.trail_y[k] = game.trail_y[k - 1];
  }
  game.trail_x[0] = game.trail_x[1] = hero.x;
  game.trail_y[0] = game.trail_y[1] = hero.y;
  view.ShowHeroine();
}

// Moves v toward t by a third of the distance plus one; never passes t.
void Slide(int32_t& v, int32_t t) {
  if (v > t) v = v - ((v - t) / 3 + 1);
}

void SlideStatusLines() {
  Slide(game.time_text_x, 390);
  Slide(game.score_text_x, 400);
  Slide(game.combo_text_x, 400);
}

}  // namespace

void StepFrame(RoundView& view) {
  view.BeginFrame();
  SlideGroundLines(view);
  HitPass(view);
  StartJump(view);
  JumpArc();
  MoveEnemies(view);
  MoveHeroine(view);
  StepEffects(view);
  SlideStatusLines();
  view.ShowStatus();
  view.EndFrame();
}

}  // namespace world
