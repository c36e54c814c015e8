#pragma once
// The state of the game world: the game record, the object table and the
// values beside them. It is plain global data of the game, touched only from
// the loop's thread; it lives in one struct so a test can reset it at once
// (`game = GameWorld{}`).
#include <array>
#include <cstdint>
#include <string>

// The game record: the heroine, the round's counters, the persisted bests and
// the record file's carried fields, in declared order. Texts are raw bytes
// (Shift-JIS in the record file).
struct tmy {
  std::string extra_text0;
  int32_t jump_phase = 0;   // 0 on the ground; 1.. the frame of the jump
  int32_t chain_count = 0;  // chain bonuses since the program started
  int32_t max_chain = 0;
  int32_t bombs = 0;
  int32_t combo = 0;
  int32_t max_combo = 0;
  int32_t play_count = 0;
  int32_t hi_score = 0;
  int32_t score = 0;
  int32_t extra_int1 = 0;
  int32_t extra_int2 = 0;
  int32_t extra_int3 = 0;
  int32_t extra_int4 = 0;
  std::string extra_text1;
  std::string extra_text2;
  std::string extra_text3;
  std::array<uint8_t, 513> extra_bytes{};  // 513, not 512
  int32_t lives = 0;
  int32_t hero_x = 0;
  int32_t hero_y = 0;
  int32_t hero_vy = 0;
  int32_t hero_half = 0;
  int32_t hero_state = 0;  // 1 normal; 10..2 the hurt countdown
};

// One slot of the object table; age 0 marks a free slot.
struct GameObject {
  int32_t points = 0;
  int32_t hittable = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t vx = 0;
  int32_t vy = 0;
  int32_t half_size = 0;
  int32_t age = 0;
  int32_t kind = 0;  // 1 enemy, 17 rare enemy; also its picture's slot
};

constexpr int kObjectCount = 100;
constexpr int kGroundY = 250;
constexpr int kFieldWidth = 400;
constexpr int kFieldHeight = 300;

struct GameWorld {
  tmy my;
  std::array<GameObject, kObjectCount> objects{};
  int32_t object_cursor = 0;
  int32_t combo_timer = 0;
  int32_t jump_request = 0;  // 0 idle, 1 asked for, 2 started
  std::array<int32_t, 3> last_three{};
  std::array<int32_t, 4> trail_x{};
  std::array<int32_t, 4> trail_y{};
  int32_t ground_slide_x = 0;
  int32_t time_text_x = 0;
  int32_t score_text_x = 0;
  int32_t combo_text_x = 0;
  // Owned by the frame clock, read by the frame step, the status lines and
  // the effect animator.
  int32_t tick = 0;           // 0..999
  int32_t round_seconds = 0;  // seconds counted in the current round
};

extern GameWorld game;
