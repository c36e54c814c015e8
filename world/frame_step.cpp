#include "world/frame_step.h"

#include <cstdlib>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "world/game_state.h"
#include "world/scoring.h"
#include "world/status.h"
#include "world/world_host.h"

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
  tmy& my = game.my;
  for (int slot = kObjectCount - 1; slot >= 0; --slot) {
    GameObject& o = game.objects[slot];
    if (o.age < 1 || o.hittable < 1) continue;
    if (std::abs(my.hero_x - o.x) >= 20 || std::abs(my.hero_y - o.y) >= 20) continue;
    if (my.jump_phase >= 1) {
      // Stomped from the air: she bounces and the enemy drops out.
      my.jump_phase = 1;
      o.hittable = 0;
      game.jump_request = 0;
      host.PlayCue(0, "pan.wav");
      host.AddEffect(o.x, o.y, 6, "");
      ScoreKill(host, o.x, o.y, o.points);
      host.PlayCue(3, "yahoo.wav");
      CheckTriple(host, 1);
      if (o.kind == 17) {
        my.lives += 1;
        host.PlayCue(2, "rare.wav");
      }
    } else if (my.hero_state == 1) {
      host.PlayCue(1, "nya.wav");
      my.lives -= 1;
      my.hero_state = 10;
      if (my.lives <= 0) host.EndRound();
    }
  }
}

void StartJump(WorldHost& host) {
  tmy& my = game.my;
  if (game.jump_request != 1) return;
  // A click in the rising half of a bounce lifts her at once.
  if (my.jump_phase >= 1 && my.jump_phase <= 5) my.hero_y -= 10;
  host.PlayCue(3, "1.wav");
  my.jump_phase = 1;
  game.jump_request = 2;
}

void JumpArc() {
  tmy& my = game.my;
  if (my.jump_phase < 1) return;
  if (my.jump_phase <= 5) {
    my.hero_vy = 2 * my.jump_phase - 12;
  } else if (my.jump_phase <= 10) {
    my.hero_vy = 2 * my.jump_phase - 10;
  } else if (my.hero_y < kGroundY) {
    my.hero_vy = 2 * my.jump_phase - 10;
  } else {
    my.hero_y = kGroundY;
    my.hero_vy = 0;
    my.jump_phase = 0;
    game.jump_request = 0;
    game.last_three = {0, 0, 0};
  }
  if (my.jump_phase >= 1) my.jump_phase += 1;
}

void MoveObjects(WorldHost& host) {
  platform::Canvas& field = host.PlayField();
  for (GameObject& o : game.objects) {
    if (o.age < 1) {
      o.x = o.y = o.vx = o.vy = o.half_size = o.kind = 0;
      continue;
    }
    o.age += 1;
    o.y += o.vy;
    o.x += o.vx;
    // A downed object keeps its speed for this frame and falls from the next.
    if (o.hittable == 0) {
      o.vy = 3;
      o.vx = 0;
    }
    DrawSprite(field, host.Picture(o.kind), o.x, o.y, o.half_size);
    if (o.x < -o.half_size || o.y - o.half_size > kFieldHeight) o.age = 0;
  }
}

void MoveHeroine(WorldHost& host) {
  tmy& my = game.my;
  if (my.hero_state >= 2) my.hero_state -= 1;
  if (my.lives >= 1) my.hero_y += my.hero_vy;
  if (my.hero_y >= kGroundY) my.hero_y = kGroundY;

  // While hurt she blinks: drawn on even ticks only, and the trail waits.
  const bool drawn = my.hero_state == 1 || (my.hero_state >= 2 && game.tick % 2 == 0);
  if (!drawn) return;
  platform::Canvas& field = host.PlayField();
  game.trail_x[0] = my.hero_x;
  game.trail_y[0] = my.hero_y;
  for (int k = 3; k >= 1; --k) {
    DrawSprite(field, host.Picture(k + 1), game.trail_x[k], game.trail_y[k], my.hero_half);
    game.trail_x[k] = game.trail_x[k - 1];
    game.trail_y[k] = game.trail_y[k - 1];
  }
  DrawSprite(field, host.Picture(0), my.hero_x, my.hero_y, my.hero_half);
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
  platform::BitBlt(field, left, top, picture.Width(), picture.Height(), source, 0, 0,
                   platform::RasterOp::SrcPaint);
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
  MoveObjects(host);
  MoveHeroine(host);
  host.AnimateEffects();
  DrawStatus(host);
  platform::BitBlt(field, 0, 0, kFieldWidth, kFieldHeight, overlay, 0, 0,
                   platform::RasterOp::SrcPaint);
}
