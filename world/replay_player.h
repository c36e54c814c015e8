#pragma once
// Plays a replay's round on the world: START from its start, then its
// inputs in order, one frame at a time, checking as it goes that the round
// could have been played so. Watching and verifying both play replays this
// way. Loop thread only.
#include <cstddef>
#include <string>
#include <vector>

#include "world/replay.h"
#include "world/round_view.h"

namespace world {

// The most frames the frame clock can run between two seconds of the
// round's clock: a frame at most every 100 ms, a second every 1000 ms, and
// one to spare for the loop's timing.
constexpr int kMostFramesPerSecond = 11;

class ReplayPlayer {
 public:
  // Plays `replay`, which must outlive the player.
  explicit ReplayPlayer(const Replay& replay) : replay_(replay) {}

  // Puts the world back to its program start and STARTs the round from the
  // replay's start. Throws ReplayError when the replay is of other rules.
  void Start(RoundView& view);
  // Feeds inputs up to and including the next frame; false once every input
  // is fed, or at the first input the round could not have seen (Problem()
  // says which).
  bool Step(RoundView& view);
  // Steps to the end.
  void PlayToEnd(RoundView& view);

  // Frames played so far.
  uint32_t Frames() const { return frames_; }
  // Why the round stopped short of its inputs; empty when it did not.
  const std::string& Problem() const { return problem_; }
  bool Done() const { return next_ >= replay_.inputs.size() || !problem_.empty(); }

 private:
  const Replay& replay_;
  std::size_t next_ = 0;
  uint32_t frames_ = 0;
  int frames_since_second_ = 0;
  std::string problem_;
};

// What a replay gives when played, beside what it claims.
struct ReplayVerdict {
  RoundResults found;
  std::vector<std::string> problems;  // empty: the replay verifies
};

// Plays `replay` with no view and compares the round with its claims.
// Throws ReplayError when the replay is of other rules.
ReplayVerdict VerifyReplay(const Replay& replay);

// "recorded under rules version 1; this program plays rules version 2"
std::string OtherRulesMessage(uint16_t rules_version);

}  // namespace world
