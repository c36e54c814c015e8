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
// it is no replay, or it was played under other rules.
ReplayToWatch ReadReplayToWatch(const std::string& path, int speed);

class ReplayWatch {
 public:
  // Watches `watch`, which must outlive the watch.
  explicit ReplayWatch(const ReplayToWatch& watch);

  // Plays the round from its start again.
  void Restart(world::RoundView& view);
  // Called by the loop's idle ticks: plays the frames that are due.
  void Step(world::RoundView& view);
  bool Finished() const { return player_.Done(); }

  // "リプレイ best-round.replay 2倍速", for the caption.
  std::string Caption() const;

 private:
  const ReplayToWatch& watch_;
  world::ReplayPlayer player_;
  platform::Millis frame_pace_ = 0;  // between two frames at this speed
  platform::Millis next_frame_at_ = 0;
};

}  // namespace shell
