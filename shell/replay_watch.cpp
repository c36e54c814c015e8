/*
 * Plays a recorded round again through world::ReplayPlayer, paced by the platform clock.
 * ReadReplayToWatch hands over a decoded replay or throws; idle ticks then call Step, which plays
 * the frames that have fallen due at next_frame_at_. The round runs in the global world::game,
 * where Seek, Second and Verified look for its state, so no other round may run there meanwhile.
 * Restart or Seek has to come before the first Step, because they start the player and set the
 * first due time.
 */
#include "shell/replay_watch.h"

#include <algorithm>

#include "platform/core/error.h"
#include "platform/files/regular_file.h"
#include "world/game_state.h"
#include "world/round.h"

namespace shell {

namespace {

// The frame clock's pace, for a replay that counted no second.
constexpr platform::Millis kFramePace = 100;
constexpr platform::Millis kSecond = 1000;

}  // namespace

bool IsWatchSpeed(int speed) { return std::find(std::begin(kWatchSpeeds), std::end(kWatchSpeeds), speed) != std::end(kWatchSpeeds); }

ReplayToWatch ReadReplayToWatch(const std::string& path, int speed, const std::string& shown_as) {
  const std::string name = shown_as.empty() ? path : shown_as;
  const platform::RegularFileRead file = platform::ReadRegularFile(path, world::kMaxReplayBytes);
  auto fail = [&](const std::string& why) -> platform::Exception {
    return platform::Exception("Cannot watch the replay \"" + name + "\": " + why);
  };
  if (!file.read) throw fail(file.why);
  ReplayToWatch watch{name, {}, speed};
  try {
    watch.replay = world::DecodeReplay(file.bytes);
  } catch (const world::ReplayError& e) {
    throw fail(e.what());
  }
  if (watch.replay.rules_version != world::kRulesVersion) throw fail(world::OtherRulesMessage(watch.replay.rules_version));
  return watch;
}

ReplayWatch::ReplayWatch(ReplayToWatch watch) : watch_(std::move(watch)) {}

platform::Millis ReplayWatch::FramePace() const {
  // Frames come at the pace the round's own clock counted them.
  const world::RoundResults& claimed = watch_.replay.claimed;
  // A claimed round of 600 frames in 60 seconds gives 1000 * 60 / 600 = 100 ms a frame, and 25 ms
  // at speed 4. The test for zero frames also guards the division, and the result never drops
  // below 1 ms, so Step's due time always moves on.
  const platform::Millis pace =
      claimed.frames > 0 && claimed.seconds > 0 ? kSecond * claimed.seconds / claimed.frames : kFramePace;
  return std::max<platform::Millis>(pace / std::max(watch_.speed, 1), 1);
}

void ReplayWatch::SetSpeed(int speed) {
  if (IsWatchSpeed(speed)) watch_.speed = speed;
}

void ReplayWatch::Seek(int32_t second, world::RoundView& view) {
  world::RoundView nothing_shown;
  // Starting over lets Seek go backwards as well as forwards. The frames on the way go to a view
  // that is thrown away.
  player_.Start(nothing_shown);
  while (!player_.Done() && world::game.round_seconds < second) player_.Step(nothing_shown);
  player_.Step(view);
  next_frame_at_ = platform::Now() + FramePace();
}

bool ReplayWatch::Verified() const {
  const world::RoundResults& claimed = watch_.replay.claimed;
  const world::GameWorld& game = world::game;
  return player_.Done() && player_.Problem().empty() && world::RoundOver() && game.score == claimed.score &&
         static_cast<uint32_t>(game.round_frames) == claimed.frames && world::StateHash(game) == claimed.end_hash;
}

int32_t ReplayWatch::Second() const { return world::game.round_seconds; }
int32_t ReplayWatch::Seconds() const { return static_cast<int32_t>(watch_.replay.claimed.seconds); }

void ReplayWatch::Restart(world::RoundView& view) {
  player_.Start(view);
  next_frame_at_ = platform::Now();
}

void ReplayWatch::Step(world::RoundView& view) {
  // A late tick plays the frames it missed, so the round keeps its length.
  while (!player_.Done() && platform::Now() >= next_frame_at_) {
    player_.Step(view);
    // Counted from the last due time, not from now, so a late tick still owes the frames it
    // missed.
    next_frame_at_ += FramePace();
  }
}

std::string ReplayWatch::Caption() const {
  const std::size_t slash = watch_.file.find_last_of('/');
  std::string caption = "リプレイ ";
  caption.append(watch_.file, slash == std::string::npos ? 0 : slash + 1);
  if (watch_.speed > 1) {
    caption += ' ';
    caption += std::to_string(watch_.speed);
    caption += "倍速";
  }
  return caption;
}

}  // namespace shell
