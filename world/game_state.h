#pragma once
// The state of the game world: the player record, the heroine, the enemy
// table, the effects in play, the random sequence and the values beside
// them. It is plain global data of the game, touched only from the loop's
// thread; it lives in one struct so that ResetState puts all of it back at
// once, and so that a round can be played on a copy.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "world/effect_table.h"
#include "world/random.h"
#include "world/round_record.h"

namespace world {

// What the record file keeps: the four bests and the carried fields, in the
// file's order. The carried fields are read from the record file and
// written back unchanged; the game itself never uses them. Texts are raw
// bytes (Shift-JIS in the record file).
struct PlayerRecord {
  std::string carried_text0;
  int32_t carried_int1 = 0;
  int32_t carried_int2 = 0;
  int32_t carried_int3 = 0;
  int32_t carried_int4 = 0;
  std::string carried_text1;
  std::string carried_text2;
  std::string carried_text3;
  std::array<uint8_t, 513> carried_bytes{};  // 513, not 512
  int32_t hi_score = 0;
  int32_t rounds_played = 0;
  int32_t best_combo = 0;
  int32_t best_chain = 0;
  // Not in the record file: the bests reached in this copy's own play since
  // it last read or saved the record. When another copy reset the record
  // meanwhile, a save keeps these and drops the bests it had read.
  int32_t own_hi_score = 0;
  int32_t own_best_combo = 0;
  int32_t own_best_chain = 0;
};

// The heroine. She stands at x 100 and only jumps.
struct Heroine {
  int32_t x = 0;
  int32_t y = 0;
  int32_t vy = 0;
  int32_t half = 0;        // half her sprite's size
  int32_t jump_phase = 0;  // 0 on the ground; 1.. the frame of the jump
  // Frames left of the blinking after a hurt, 9 down to 1; 0 when she can
  // be hurt. Before the first round she has never stood on the field.
  int32_t hurt_frames = 0;
  bool on_field = false;
};

// Whether the heroine can be hurt and is drawn on every frame.
inline bool Unhurt(const Heroine& hero) { return hero.on_field && hero.hurt_frames == 0; }

// The two kinds of enemy. The values are what the headless driver prints.
enum class EnemyKind : int32_t {
  None = 0,  // a free slot
  Mouse = 1,
  GoldenMouse = 17,  // rare and faster; pays more and gives a life
};

// One slot of the enemy table; age 0 marks a free slot.
struct Enemy {
  int32_t points = 0;
  bool hittable = false;  // false once downed: it falls out of the field
  int32_t x = 0;
  int32_t y = 0;
  int32_t vx = 0;
  int32_t vy = 0;
  int32_t half_size = 0;
  int32_t age = 0;
  EnemyKind kind = EnemyKind::None;
};

// Where a jump asked for by a press stands.
enum class JumpRequest : int32_t {
  None = 0,     // nothing asked
  Asked = 1,    // a press asked for a jump; the next frame starts it
  Started = 2,  // the jump is under way; presses change nothing until she lands
};

constexpr int kEnemySlots = 100;
constexpr int kGroundY = 250;
constexpr int kFieldWidth = 400;
constexpr int kFieldHeight = 300;
constexpr int kTickWrap = 1000;  // the tick runs 0..999
constexpr int32_t kRoundSeconds = 60;
constexpr int kGroundLines = 5;

struct GameWorld {
  PlayerRecord record;
  Heroine hero;
  std::array<Enemy, kEnemySlots> enemies{};
  EffectTable effects;
  RandomSequence random;
  int32_t score = 0;
  int32_t combo = 0;
  int32_t lives = 0;
  int32_t bombs = 0;        // dark bombs left in this round
  int32_t chain_count = 0;  // chain bonuses since the program started
  std::size_t spawn_cursor = 0;  // the slot the latest enemy went into
  int32_t combo_timer = 0;  // frames until the combo falls back to 1
  JumpRequest jump_request = JumpRequest::None;
  std::array<bool, 3> last_three_stomped{};  // the last three hits, oldest first; cleared on landing
  // The heroine's places, newest first: [0] and [1] where she is drawn now,
  // [2..4] her afterimages, nearest first, drawn at the places of the frames
  // before.
  std::array<int32_t, kTrailLength> trail_x{};
  std::array<int32_t, kTrailLength> trail_y{};
  int32_t ground_slide_x = 0;  // where the top ground line starts; slides in from the right
  int32_t time_text_x = 0;     // right edges of the status lines, sliding in
  int32_t score_text_x = 0;
  int32_t combo_text_x = 0;
  int32_t tick = 0;           // 0..999, also run by the title animation
  int32_t round_seconds = 0;  // seconds counted in the current round
  bool round_over = true;     // no round in play: before the first START and after a round's end
  // The round's own results, apart from the record's bests.
  int32_t round_best_combo = 0;
  int32_t round_chains = 0;   // chain bonuses paid in this round
  int32_t round_frames = 0;
  RoundRecording recording;
};

extern GameWorld game;

// Puts the whole world back to its state at program start.
void ResetState();

// Raises the bests of `record` to `score` where it is above them.
void RaiseHiScore(PlayerRecord& record, int32_t score);

// The player's reset: the four bests, and the bests reached since the last
// save (they came before it), become 0.
void ResetBests(PlayerRecord& record);

// The bests reached since the last save go back to 0: the record was just
// read or saved.
void ClearOwnBests(PlayerRecord& record);

// Counts one more finished round. The count stops at the largest value the
// record holds: a record that has counted that many keeps it, never wraps.
void CountFinishedRound(PlayerRecord& record);

// Raises the shared tick by one, wrapping from 999 to 0.
void AdvanceTick();

}  // namespace world
