#pragma once
// A recording view of a round: a log of everything the round shows and
// plays, in order, for the rules' tests, which need no canvas.
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "world/cue.h"
#include "world/game_state.h"
#include "world/round_view.h"

// The cue's name as the log writes it.
inline std::string CueName(world::Cue cue) {
  static constexpr std::array<const char*, 13> kNames = {
      "Start", "Jump", "Stomp", "Cheer", "GoldenMouse", "Hurt", "SmallChainBonus", "ChainBonus",
      "BigChainBonus", "DarkBomb", "Blast", "RoundOver", "ResetQuestion"};
  return kNames.at(static_cast<std::size_t>(cue));
}

class FakeRoundView : public world::RoundView {
 public:
  void PlayCue(world::Cue cue) override {
    cues.push_back(cue);
    Note("cue " + CueName(cue));
  }
  void BeginFrame() override { Note("begin"); }
  void ShowGroundLine(int line, int32_t left) override {
    Note("ground " + std::to_string(line) + " " + std::to_string(left));
  }
  void ShowRoundOver() override { Note("round over"); }
  void ShowEnemy(const world::Enemy& enemy) override {
    Note("enemy " + std::to_string(enemy.x) + "," + std::to_string(enemy.y));
  }
  void ShowHeroine() override {
    ++heroine_shown;
    Note("heroine");
  }
  void ShowEffect(const world::ShownEffect& effect) override {
    Note("effect " + std::to_string(static_cast<int>(effect.kind)) + " age " + std::to_string(effect.age) + " " +
         std::to_string(effect.x) + "," + std::to_string(effect.y));
    if (on_effect) on_effect(effect);
  }
  void ShowStatus() override { Note("status"); }
  void EndFrame() override { Note("end frame"); }
  void RoundEnded() override {
    ++end_rounds;
    Note("end");
  }

  // Forgets everything recorded so far.
  void Clear() {
    cues.clear();
    log.clear();
    end_rounds = 0;
    heroine_shown = 0;
  }

  // How many log entries equal `entry`.
  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& e : log) n += e == entry;
    return n;
  }

  // Where `entry` first stands in the log; -1 when it is not there.
  int IndexOf(const std::string& entry) const {
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i] == entry) return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<world::Cue> cues;
  std::vector<std::string> log;  // "begin", "cue Stomp", "enemy 104,250", "effect 6 age 2 112,250", "end", ...
  std::function<void(const world::ShownEffect&)> on_effect;
  // Called with each entry as it is logged, to look at the world just then.
  std::function<void(const std::string&)> on_entry;
  int end_rounds = 0;
  int heroine_shown = 0;

 private:
  void Note(std::string entry) {
    log.push_back(std::move(entry));
    if (on_entry) on_entry(log.back());
  }
};

// Puts the world back to its program-start state.
inline void ResetWorld() { world::ResetState(); }

// The slots of the effect table whose age is 1 or more, in index order.
inline std::vector<int> LiveEffectSlots() {
  std::vector<int> slots;
  for (int i = 0; i < world::kEffectSlots; ++i) {
    if (world::game.effects.age[static_cast<std::size_t>(i)] >= 1) slots.push_back(i);
  }
  return slots;
}

// Failure messages show the kinds by their numbers.
namespace world {
inline void PrintTo(EffectKind kind, std::ostream* os) { *os << static_cast<int>(kind); }
inline void PrintTo(EnemyKind kind, std::ostream* os) { *os << static_cast<int>(kind); }
inline void PrintTo(JumpRequest request, std::ostream* os) { *os << static_cast<int>(request); }
inline void PrintTo(Cue cue, std::ostream* os) { *os << CueName(cue); }
}  // namespace world
