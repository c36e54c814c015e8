// Game flow and input: the title animation, START, the mouse, the reset key,
// the end of a round and the background music's loop.
#include <string>

#include "effects/effect_table.h"
#include "platform/canvas.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "shell/form1.h"
#include "world/game_state.h"
#include "world/spawn.h"

void TForm1::Timer1Timer() {
  if (!title_showing) return;
  game.tick += 1;
  if (game.tick > 999) game.tick = 0;
  // Title frames 1 to 10 sit in slots 7 to 16, the last picture in slot 6.
  // Nothing is cleared between them: each is drawn over the one before.
  if (game.tick >= 1 && game.tick <= 10) {
    cg.canvas().Draw(0, 0, Picture(game.tick + 6));
  } else if (game.tick == 11) {
    cg.canvas().Draw(0, 0, Picture(6));
  }
}

void TForm1::Button1Click() {
  for (GameObject& o : game.objects) {
    o.hittable = 0;
    o.x = 0;
    o.y = 0;
    o.vx = 0;
    o.vy = 0;
    o.half_size = 0;
    o.age = 0;
    o.kind = 0;
  }
  ClearEffectAges();

  tmy& my = game.my;
  my.combo = 0;
  game.combo_timer = 0;
  game.round_seconds = 0;
  my.bombs = 1;
  my.score = 0;

  round_over = false;
  title_showing = false;

  PlayCue(0, "start.wav");

  Timer1.SetEnabled(false);

  game.jump_request = 0;
  game.last_three = {0, 0, 0};
  my.jump_phase = 0;

  my.hero_x = 100;
  my.hero_y = kGroundY;
  my.hero_vy = 0;
  my.hero_state = 1;
  my.lives = 3;
  my.hero_half = 25;

  game.time_text_x = 590;
  game.score_text_x = 650;
  game.combo_text_x = 690;
  game.ground_slide_x = 600;

  SpawnObject(500, kGroundY, 1);
}

void TForm1::cgMouseDown(platform::MouseButton button, unsigned /*shift*/, int /*x*/, int /*y*/) {
  tmy& my = game.my;
  if (button == platform::MouseButton::Right) {
    if (my.bombs < 1) return;
    AddEffect(200, 375, 7, "");
    my.hero_y = -10;
    game.jump_request = 0;
    my.jump_phase = 1;
    game.combo_timer = 60;
    my.bombs -= 1;
    PlayCue(5, "ankoku.wav");
    return;
  }
  if (game.jump_request == 0) game.jump_request = 1;
}

void TForm1::cgMouseUp(platform::MouseButton, unsigned, int, int) {}

void TForm1::FormKeyDown(int key, unsigned /*shift*/) {
  if (key != platform::kKeyEnter) return;
  PlayCue(0, "1.wav");
  if (platform::AskYesNo("初期化しますがよろしいですか？") != platform::DialogAnswer::Yes) return;
  tmy& my = game.my;
  my.hi_score = 0;
  my.play_count = 0;
  my.max_combo = 0;
  my.max_chain = 0;
}

void TForm1::EndRound() {
  tmy& my = game.my;
  my.play_count += 1;
  round_over = true;
  PlayCue(3, "crap.wav");

  platform::Canvas& canvas = cg.canvas();
  canvas.brush.style = platform::BrushStyle::Clear;
  canvas.font.size = 50;
  canvas.font.color = platform::kWhite;

  const std::string over = "おちまいｏ";
  canvas.TextOut((400 - canvas.TextWidth(over)) / 2, 60, over);
  int y = 60 + canvas.TextHeight(over);

  canvas.font.size = 25;
  const std::string score = "SCORE:" + std::to_string(my.score) + "ﾈｽﾞﾐ";
  canvas.TextOut((400 - canvas.TextWidth(score)) / 2, y, score);
  y += canvas.TextHeight(score);

  canvas.font.size = 20;
  const std::string best = "HI-SCORE:" + std::to_string(my.hi_score) + "ﾈｽﾞﾐ";
  canvas.TextOut((400 - canvas.TextWidth(best)) / 2, y, best);
}

void TForm1::mid_pNotify() {
  if (mid_p.notify_value != platform::MediaPlayer::NotifyValue::Successful || !Visible()) return;
  try {
    mid_p.Play();
  } catch (...) {
    // No medium is configured; a failed replay is no concern of the player's.
  }
}
