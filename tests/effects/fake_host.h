#pragma once
// A recording stand-in for the main window as the world sees it: two
// 400 x 300 canvases, a 40-slot bitmap table, the cues played, and AddEffect
// forwarding to the real effect table.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/effect_table.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "world/game_state.h"
#include "world/world_host.h"

class FakeHost : public WorldHost {
 public:
  FakeHost() : field(400, 300), overlay(400, 300) {
    for (auto& p : pictures) p = std::make_unique<platform::Bitmap>();
  }

  platform::Canvas& PlayField() override { return field.canvas(); }
  platform::Canvas& Overlay() override { return overlay.canvas(); }
  const platform::Bitmap& Picture(int slot) override { return *pictures.at(slot); }
  void PlayCue(int channel, const std::string& file) override { cues.emplace_back(channel, file); }
  void AddEffect(int32_t x, int32_t y, int32_t kind, const std::string& text) override {
    ::AddEffect(x, y, kind, text);
  }
  void AnimateEffects() override { ++animate_calls; }
  void EndRound() override { ++end_round_calls; }

  platform::Bitmap field;
  platform::Bitmap overlay;
  std::array<std::unique_ptr<platform::Bitmap>, 40> pictures;
  std::vector<std::pair<int, std::string>> cues;
  int animate_calls = 0;
  int end_round_calls = 0;
};

// Puts the world and the effect table back to their program-start state.
inline void ResetWorld() {
  game = GameWorld{};
  effects = EffectTable{};
}

// The slots whose age is 1 or more, in index order.
inline std::vector<int> LiveSlots() {
  std::vector<int> slots;
  for (int i = 0; i < kEffectSlots; ++i) {
    if (effects.effect_age[i] >= 1) slots.push_back(i);
  }
  return slots;
}
