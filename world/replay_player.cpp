/*
 * Plays a recorded round again through the same calls that live play uses, and compares the
 * outcome with the replay's claims. Start must come before Step; each Step feeds seconds and
 * presses until it has played one frame. The round runs on the global world, so playing or
 * verifying a replay replaces whatever was there, the player record included.
 */
#include "world/replay_player.h"

#include <optional>

#include "world/game_state.h"
#include "world/round.h"

namespace world {

std::string OtherRulesMessage(uint16_t rules_version) {
  return "recorded under rules version " + std::to_string(rules_version) + "; this program plays rules version " +
         std::to_string(kRulesVersion);
}

void ReplayPlayer::Start(RoundView& view) {
  if (replay_.rules_version != kRulesVersion) throw ReplayError(OtherRulesMessage(replay_.rules_version));
  // Has to come before StartRoundFrom, which writes the replay's start values into the world; the
  // other way round they would be wiped.
  ResetState();
  StartRoundFrom(view, replay_.start);
  next_ = 0;
  frames_ = 0;
  frames_since_second_ = 0;
  problem_.clear();
}

bool ReplayPlayer::Step(RoundView& view) {
  while (!Done()) {
    // Tested only while inputs remain, so a round that ends on its very last input is fine and one
    // that ends sooner is a problem.
    if (RoundOver()) {
      problem_ = "the round ended before input " + std::to_string(next_ + 1) + " of " +
                 std::to_string(replay_.inputs.size());
      return false;
    }
    const RoundInput input = replay_.inputs[next_++];
    switch (input) {
      case RoundInput::Frame:
        // Each Second sets the count back to 0, so eleven frames in a row pass and the twelfth is
        // refused before it is played.
        if (++frames_since_second_ > kMostFramesPerSecond) {
          problem_ = "more than " + std::to_string(kMostFramesPerSecond) +
                     " frames between two seconds of the round's clock, at frame " + std::to_string(frames_ + 1);
          return false;
        }
        PlayFrame(view);
        ++frames_;
        return true;
      case RoundInput::Second:
        frames_since_second_ = 0;
        CountRoundSecond(view);
        break;
      case RoundInput::JumpPress: PressJump(); break;
      case RoundInput::BombPress: PressDarkBomb(view); break;
    }
  }
  return false;
}

void ReplayPlayer::PlayToEnd(RoundView& view) {
  while (Step(view)) {
  }
}

ReplayVerdict VerifyReplay(const Replay& replay) {
  RoundView nothing_shown;
  ReplayPlayer player(replay);
  player.Start(nothing_shown);
  player.PlayToEnd(nothing_shown);

  ReplayVerdict verdict;
  if (!player.Problem().empty()) verdict.problems.push_back(player.Problem());
  if (!RoundOver()) verdict.problems.push_back("the round has not ended after the last input");
  // StartRound records a replayed round like any other, so the results found are those of this new
  // recording. It is empty when the round never ended.
  const std::optional<Replay> played = TakeFinishedRound();
  if (played) verdict.found = played->claimed;

  const RoundResults& claimed = replay.claimed;
  const RoundResults& found = verdict.found;
  auto differs = [&](const char* what, auto claimed_value, auto found_value) {
    if (claimed_value != found_value) {
      verdict.problems.push_back(std::string(what) + ": claimed " + std::to_string(claimed_value) + ", played " +
                                 std::to_string(found_value));
    }
  };
  // Without a finished round, verdict.found holds only defaults, and comparing them would add
  // misleading problems.
  if (played) {
    differs("score", claimed.score, found.score);
    differs("best combo", claimed.best_combo, found.best_combo);
    differs("chains", claimed.chains, found.chains);
    differs("frames", claimed.frames, found.frames);
    differs("seconds", claimed.seconds, found.seconds);
    if (claimed.end != found.end) {
      verdict.problems.push_back(std::string("end: claimed ") + RoundEndName(claimed.end) + ", played " +
                                 RoundEndName(found.end));
    }
    differs("end hash", claimed.end_hash, found.end_hash);
  }
  return verdict;
}

}  // namespace world
