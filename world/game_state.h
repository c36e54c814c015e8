#pragma once
// The state of the game world: the player record, the enemy table, the
// random sequence and the values beside them. It is plain global data of the
// game, touched only from the loop's thread; it lives in one struct so that
// ResetState puts all of it back at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace world {

// The player record: the heroine, the round's counters, the persisted bests
// and the record file's carried fields, in declared order. The carried
// fields are read from the record file and written back unchanged; the game
// itself never uses them. Texts are raw bytes (Shift-JIS in the record file).
struct PlayerRecord {
  std::string carried_text0;
  int32_t jump_phase = 0;   // 0 on the ground; 1.. the frame of the jump
  int32_t chain_count = 0;  // chain bonuses since the program started
  int32_t best_chain = 0;
  int32_t bombs = 0;        // dark bombs left in this round
  int32_t combo = 0;
  int32_t best_combo = 0;
  int32_t rounds_played = 0;
  int32_t hi_score = 0;
  int32_t score = 0;
  int32_t carried_int1 = 0;
  int32_t carried_int2 = 0;
  int32_t carried_int3 = 0;
  int32_t carried_int4 = 0;
  std::string carried_text1;
  std::string carried_text2;
  std::string carried_text3;
  std::array<uint8_t, 513> carried_bytes{};  // 513, not 512
  int32_t lives = 0;
  int32_t hero_x = 0;
  int32_t hero_y = 0;
  int32_t hero_vy = 0;
  int32_t hero_half = 0;   // half the heroine's sprite size
  int32_t hero_state = 0;  // 1 normal; 10..2 the hurt countdown
  // Not in the record file: the bests reached in this copy's own play since
  // it last read or saved the record. When another copy reset the record
  // meanwhile, a save keeps these and drops the bests it had read.
  int32_t own_hi_score = 0;
  int32_t own_best_combo = 0;
  int32_t own_best_chain = 0;
};

// The two kinds of enemy. The values are also the slots of their pictures in
// the window's bitmap table, and what the headless driver prints.
enum class EnemyKind : int32_t {
  None = 0,  // a free slot
  Mouse = 1,
  GoldenMouse = 17,  // rare and faster; pays more and gives a life
};

// One slot of the enemy table; age 0 marks a free slot.
struct Enemy {
  int32_t points = 0;
  int32_t hittable = 0;  // 0 once downed: it falls out of the field
  int32_t x = 0;
  int32_t y = 0;
  int32_t vx = 0;
  int32_t vy = 0;
  int32_t half_size = 0;
  int32_t age = 0;
  EnemyKind kind = EnemyKind::None;
};

constexpr int kEnemySlots = 100;
constexpr int kGroundY = 250;
constexpr int kFieldWidth = 400;
constexpr int kFieldHeight = 300;
constexpr int kTickWrap = 1000;  // the tick runs 0..999
constexpr int32_t kRoundSeconds = 60;

struct GameWorld {
  PlayerRecord record;
  std::array<Enemy, kEnemySlots> enemies{};
  std::size_t spawn_cursor = 0;  // the slot the latest enemy went into
  int32_t combo_timer = 0;   // frames until the combo falls back to 1
  int32_t jump_request = 0;  // 0 idle, 1 asked for, 2 started
  std::array<int32_t, 3> last_three{};  // the last three hits: 1 a stomp, 0 since landed
  std::array<int32_t, 4> trail_x{};     // the heroine's afterimages, newest first
  std::array<int32_t, 4> trail_y{};
  int32_t ground_slide_x = 0;  // where the ground lines start; slides in from the right
  int32_t time_text_x = 0;     // right edges of the status lines, sliding in
  int32_t score_text_x = 0;
  int32_t combo_text_x = 0;
  // Owned by the frame clock, read by the frame step, the status lines and
  // the effect animator.
  int32_t tick = 0;           // 0..999
  int32_t round_seconds = 0;  // seconds counted in the current round
  uint32_t random_seed = 0;   // the random sequence's state (random.h)
};

extern GameWorld game;

// Puts the whole world back to its state at program start.
void ResetState();

// Sets every value a round starts from: frees every enemy slot (their points
// stay), the heroine on the ground with three lives and one dark bomb, score
// and combo 0, the status lines and the ground lines out to the right. The
// tick, the trail, the spawn cursor and the bests carry on.
void ResetForRound();

// Raises the high score to the score when the score is above it.
void RaiseHiScore(PlayerRecord& record);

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
