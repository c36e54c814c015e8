#pragma once
// A recording stand-in for the game window as the world sees it: two
// 400 x 300 canvases, a 40-slot bitmap table of empty pictures, and a log of
// every call in order. AddEffect also queues into the real effect table;
// AnimateEffects only counts, so a frame's effects stay as the test put them.
#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "effects/effect_table.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"
#include "world/game_state.h"
#include "world/world_host.h"

class FakeWorldHost : public world::WorldHost {
 public:
  FakeWorldHost() : field(400, 300), overlay(400, 300) {
    for (auto& p : pictures) p = std::make_unique<platform::Bitmap>();
  }

  platform::Canvas& PlayField() override { return field.canvas(); }
  platform::Canvas& Overlay() override { return overlay.canvas(); }
  const platform::Bitmap& Picture(int slot) override { return *pictures.at(static_cast<std::size_t>(slot)); }
  void PlayCue(int channel, const std::string& file) override {
    cues.emplace_back(channel, file);
    log.push_back("cue " + std::to_string(channel) + ":" + file);
  }
  void AddEffect(int32_t x, int32_t y, world::EffectKind kind, const std::string& text) override {
    log.push_back("effect " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(x) + "," +
                  std::to_string(y));
    effects::AddEffect(x, y, kind, text);
  }
  void AnimateEffects() override {
    log.push_back("animate");
    if (on_animate) on_animate();
  }
  void EndRound() override {
    log.push_back("end");
    ++end_rounds;
  }

  // Makes `slot` a 50 x 50 sprite of one colour with a black (transparent)
  // bottom-left pixel.
  void PaintSprite(int slot, platform::Color c) {
    platform::Bitmap& b = *pictures.at(static_cast<std::size_t>(slot));
    b.SetSize(50, 50);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) b.SetPixel(x, y, c);
    b.SetPixel(0, 49, platform::kBlack);
    b.transparent = true;
  }
  // How many log entries equal `entry`.
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }

  platform::Bitmap field;
  platform::Bitmap overlay;
  std::array<std::unique_ptr<platform::Bitmap>, world::kPictureSlots> pictures;
  std::vector<std::pair<int, std::string>> cues;  // channel, file
  std::vector<std::string> log;  // "cue 0:pan.wav", "effect 6 112,250", "animate", "end"
  std::function<void()> on_animate;
  int end_rounds = 0;
};

// Puts the world and the effect table back to their program-start state.
inline void ResetWorld() {
  world::ResetState();
  effects::ResetState();
}

// The slots of the effect table whose age is 1 or more, in index order.
inline std::vector<int> LiveEffectSlots() {
  std::vector<int> slots;
  for (int i = 0; i < effects::kEffectSlots; ++i) {
    if (effects::table.age[static_cast<std::size_t>(i)] >= 1) slots.push_back(i);
  }
  return slots;
}

// Failure messages show the kinds by their numbers.
namespace world {
inline void PrintTo(EffectKind kind, std::ostream* os) { *os << static_cast<int>(kind); }
inline void PrintTo(EnemyKind kind, std::ostream* os) { *os << static_cast<int>(kind); }
}  // namespace world
