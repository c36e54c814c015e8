#pragma once
// Watching a replay in the game window: the round is played from the
// replay's start and inputs alone, its frames drawn and its cues played at
// the pace it was played, or two or four times faster; its end screen then
// stays. Nothing of the player's record is read or written. Loop thread
// only.
#include <cstdint>
#include <string>

#include "platform/core/clock.h"
#include "world/replay.h"
#include "world/replay_player.h"
#include "world/round_view.h"

namespace shell {

// The speeds a replay may be watched at.
constexpr int kWatchSpeeds[] = {1, 2, 4};
bool IsWatchSpeed(int speed);

// A replay to watch: the round and how fast.
struct ReplayToWatch {
  std::string file;  // its file, as the player named it
  world::Replay replay;
  int speed = 1;
};

// Reads the replay at `path` for watching at `speed`. Throws
// platform::Exception naming the file and what is wrong: it cannot be read,
// it is no replay, or it was played under other rules. The file is named
// `shown_as` in the message and the caption, when given: the name the
// player knows it by.
ReplayToWatch ReadReplayToWatch(const std::string& path, int speed, const std::string& shown_as = "");

class ReplayWatch {
 public:
  explicit ReplayWatch(ReplayToWatch watch);
  ReplayWatch(const ReplayWatch&) = delete;
  ReplayWatch& operator=(const ReplayWatch&) = delete;

  // Plays the round from its start again.
  void Restart(world::RoundView& view);
  // Called by the loop's idle ticks: plays the frames that are due.
  void Step(world::RoundView& view);
  // Goes on at `speed` (one of kWatchSpeeds; another is ignored).
  void SetSpeed(int speed);
  // Jumps to the start of the round's second `second` (0 its start): the
  // round is played there at once with nothing shown or heard, then its next
  // frame is shown.
  void Seek(int32_t second, world::RoundView& view);

  bool Finished() const { return player_.Done(); }
  // Whether it played to its end and the round is what the replay claims.
  bool Verified() const;
  int32_t Second() const;   // the round's seconds counted so far
  int32_t Seconds() const;  // the seconds the whole round counts
  int Speed() const { return watch_.speed; }

  // "リプレイ best-round.replay 2倍速", for the caption.
  std::string Caption() const;

 private:
  ReplayToWatch watch_;
  world::ReplayPlayer player_{watch_.replay};
  platform::Millis next_frame_at_ = 0;

  platform::Millis FramePace() const;  // between two frames at this speed
};

}  // namespace shell
