#include "world/frame_step.h"

#include <cstdlib>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/game_state.h"
#include "world/scoring.h"
#include "world/status.h"
#include "world/world_host.h"

namespace world {

namespace {

constexpr platform::Color kGroundColors[5] = {0xFF00FF, 0xDD00DD, 0xBB00BB, 0x990099, 0x770077};
constexpr int32_t kGroundRestX = 70;

void Clear(platform::Canvas& canvas) {
  canvas.brush.style = platform::BrushStyle::Solid;
  canvas.brush.color = platform::kBlack;
  canvas.FillRect(0, 0, kFieldWidth, kFieldHeight);
}

void DrawGroundLines(platform::Canvas& field) {
  for (int i = 0; i < 5; ++i) {
    if (game.ground_slide_x > kGroundRestX) {
      game.ground_slide_x -= (game.ground_slide_x - kGroundRestX) / 10 + 1;
    }
    const int y = kGroundY + 3 * i;
    field.pen.color = kGroundColors[i];
    field.MoveTo(game.ground_slide_x - 16 * i, y);
    field.LineTo(kFieldWidth, y);
  }
}

void HitPass(WorldHost& host) {
  PlayerRecord& record = game.record;
  for (std::size_t slot = kEnemySlots; slot-- > 0;) {
    Enemy& enemy = game.enemies[slot];
    if (enemy.age < 1 || enemy.hittable < 1) continue;
    if (std::abs(record.hero_x - enemy.x) >= 20 || std::abs(record.hero_y - enemy.y) >= 20) continue;
    if (record.jump_phase >= 1) {
      // Stomped from the air: she bounces and the enemy drops out.
      record.jump_phase = 1;
      enemy.hittable = 0;
      game.jump_request = 0;
      host.PlayCue(kStompChannel, "pan.wav");
      host.AddEffect(enemy.x, enemy.y, EffectKind::StompSquares, "");
      ScoreKill(host, enemy.x, enemy.y, enemy.points);
      host.PlayCue(kHeroineChannel, "yahoo.wav");
      CheckTriple(host, 1);
      if (enemy.kind == EnemyKind::GoldenMouse) {
        record.lives += 1;
        host.PlayCue(kGoldenMouseChannel, "rare.wav");
      }
    } else if (record.hero_state == 1) {
      host.PlayCue(kHurtChannel, "nya.wav");
      record.lives -= 1;
      record.hero_state = 10;
      if (record.lives <= 0) host.EndRound();
    }
  }
}

void StartJump(WorldHost& host) {
  PlayerRecord& record = game.record;
  if (game.jump_request != 1) return;
  // A click in the rising half of a bounce lifts her at once.
  if (record.jump_phase >= 1 && record.jump_phase <= 5) record.hero_y -= 10;
  host.PlayCue(kHeroineChannel, "1.wav");
  record.jump_phase = 1;
  game.jump_request = 2;
}

void JumpArc() {
  PlayerRecord& record = game.record;
  if (record.jump_phase < 1) return;
  if (record.jump_phase <= 5) {
    record.hero_vy = 2 * record.jump_phase - 12;
  } else if (record.jump_phase <= 10) {
    record.hero_vy = 2 * record.jump_phase - 10;
  } else if (record.hero_y < kGroundY) {
    record.hero_vy = 2 * record.jump_phase - 10;
  } else {
    record.hero_y = kGroundY;
    record.hero_vy = 0;
    record.jump_phase = 0;
    game.jump_request = 0;
    game.last_three = {0, 0, 0};
  }
  if (record.jump_phase >= 1) record.jump_phase += 1;
}

void MoveEnemies(WorldHost& host) {
  platform::Canvas& field = host.PlayField();
  for (Enemy& enemy : game.enemies) {
    if (enemy.age < 1) {
      enemy.x = enemy.y = enemy.vx = enemy.vy = enemy.half_size = 0;
      enemy.kind = EnemyKind::None;
      continue;
    }
    enemy.age += 1;
    enemy.y += enemy.vy;
    enemy.x += enemy.vx;
    // A downed enemy keeps its speed for this frame and falls from the next.
    if (enemy.hittable == 0) {
      enemy.vy = 3;
      enemy.vx = 0;
    }
    DrawSprite(field, host.Picture(PictureOf(enemy.kind)), enemy.x, enemy.y, enemy.half_size);
    if (enemy.x < -enemy.half_size || enemy.y - enemy.half_size > kFieldHeight) enemy.age = 0;
  }
}

void MoveHeroine(WorldHost& host) {
  PlayerRecord& record = game.record;
  if (record.hero_state >= 2) record.hero_state -= 1;
  if (record.lives >= 1) record.hero_y += record.hero_vy;
  if (record.hero_y >= kGroundY) record.hero_y = kGroundY;

  // While hurt she blinks: drawn on even ticks only, and the trail waits.
  const bool drawn = record.hero_state == 1 || (record.hero_state >= 2 && game.tick % 2 == 0);
  if (!drawn) return;
  platform::Canvas& field = host.PlayField();
  game.trail_x[0] = record.hero_x;
  game.trail_y[0] = record.hero_y;
  for (std::size_t k = 3; k >= 1; --k) {
    DrawSprite(field, host.Picture(kFirstAfterimagePicture + static_cast<int>(k) - 1), game.trail_x[k], game.trail_y[k],
               record.hero_half);
    game.trail_x[k] = game.trail_x[k - 1];
    game.trail_y[k] = game.trail_y[k - 1];
  }
  DrawSprite(field, host.Picture(kHeroinePicture), record.hero_x, record.hero_y, record.hero_half);
}

}  // namespace

void DrawSprite(platform::Canvas& field, const platform::Bitmap& picture, int32_t cx, int32_t cy,
                int32_t half) {
  const int32_t left = cx - half;
  const int32_t top = cy - half;
  if (left < 2 || top < 2) {
    field.Draw(left, top, picture);
    return;
  }
  // The source is only read; the bitmap hands out its canvas non-const.
  platform::Canvas& source = const_cast<platform::Bitmap&>(picture).canvas();
  platform::Blit(field, left, top, picture.Width(), picture.Height(), source, 0, 0,
                 platform::RasterOp::Or);
}

void StepFrame(WorldHost& host) {
  platform::Canvas& field = host.PlayField();
  platform::Canvas& overlay = host.Overlay();
  Clear(field);
  Clear(overlay);
  DrawGroundLines(field);
  HitPass(host);
  StartJump(host);
  JumpArc();
  MoveEnemies(host);
  MoveHeroine(host);
  host.AnimateEffects();
  DrawStatus(host);
  platform::Blit(field, 0, 0, kFieldWidth, kFieldHeight, overlay, 0, 0,
                 platform::RasterOp::Or);
}

}  // namespace world
