#pragma once
// What a round is made of as a record of play: what it read at its START,
// the inputs it saw, and the results it gave. A replay (replay.h) is these
// three; the round (round.h) records them as it runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace world {

// The version of the round's rules. Raise it with any change that changes a
// round's outcome or its frames; the golden replays' test fails until then.
constexpr uint16_t kRulesVersion = 1;

constexpr std::size_t kTrailLength = 5;  // the heroine's place now and in the four frames she was drawn before

// Everything a round reads at START that START does not set itself.
struct RoundStart {
  uint32_t random_state = 0;
  int32_t tick = 0;                 // 0..999
  std::size_t spawn_cursor = 0;     // 0..99
  std::size_t effect_cursor = 0;    // 0..49
  int32_t chain_count = 0;
  int32_t hi_score = 0;             // only shown: the status line's and the end screen's high score
  std::array<int32_t, kTrailLength> trail_x{};  // only shown: her afterimages on the first frames
  std::array<int32_t, kTrailLength> trail_y{};
};

// The inputs a round sees after START.
enum class RoundInput : uint8_t {
  Frame,
  Second,     // a second of the round's clock
  JumpPress,  // a left or middle press on the play field
  BombPress,  // a right press
};

enum class RoundEnd : uint8_t {
  TimeUp = 1,
  LastLife = 2,
};

// What a round gave, as a replay claims it and as verification finds it.
struct RoundResults {
  int32_t score = 0;
  int32_t best_combo = 0;
  int32_t chains = 0;
  uint32_t frames = 0;
  uint32_t seconds = 0;
  RoundEnd end = RoundEnd::TimeUp;
  uint64_t end_hash = 0;  // StateHash() as the round ended

  bool operator==(const RoundResults&) const = default;
};

struct Replay {
  uint16_t rules_version = kRulesVersion;
  RoundStart start;
  RoundResults claimed;
  std::vector<RoundInput> inputs;
};

// The round in play as it is recorded.
struct RoundRecording {
  bool recording = false;  // a round is in play and its inputs are noted
  bool ending = false;     // the round ended in the step under way; its results follow the step
  bool finished = false;   // `replay` holds a round that ended, not taken yet
  RoundEnd end = RoundEnd::TimeUp;
  Replay replay;           // the start and the inputs so far
};

}  // namespace world
