#include "shell/replay_watch.h"

#include <algorithm>

#include "platform/core/error.h"
#include "platform/files/regular_file.h"

namespace shell {

namespace {

// The frame clock's pace, for a replay that counted no second.
constexpr platform::Millis kFramePace = 100;
constexpr platform::Millis kSecond = 1000;

}  // namespace

bool IsWatchSpeed(int speed) { return std::find(std::begin(kWatchSpeeds), std::end(kWatchSpeeds), speed) != std::end(kWatchSpeeds); }

ReplayToWatch ReadReplayToWatch(const std::string& path, int speed) {
  const platform::RegularFileRead file = platform::ReadRegularFile(path, world::kMaxReplayBytes);
  auto fail = [&](const std::string& why) -> platform::Exception {
    return platform::Exception("Cannot watch the replay \"" + path + "\": " + why);
  };
  if (!file.read) throw fail(file.why);
  ReplayToWatch watch{path, {}, speed};
  try {
    watch.replay = world::DecodeReplay(file.bytes);
  } catch (const world::ReplayError& e) {
    throw fail(e.what());
  }
  if (watch.replay.rules_version != world::kRulesVersion) throw fail(world::OtherRulesMessage(watch.replay.rules_version));
  return watch;
}

ReplayWatch::ReplayWatch(const ReplayToWatch& watch) : watch_(watch), player_(watch.replay) {
  // Frames come at the pace the round's own clock counted them.
  const world::RoundResults& claimed = watch.replay.claimed;
  const platform::Millis pace =
      claimed.frames > 0 && claimed.seconds > 0 ? kSecond * claimed.seconds / claimed.frames : kFramePace;
  frame_pace_ = std::max<platform::Millis>(pace / watch.speed, 1);
}

void ReplayWatch::Restart(world::RoundView& view) {
  player_.Start(view);
  next_frame_at_ = platform::Now();
}

void ReplayWatch::Step(world::RoundView& view) {
  // A late tick plays the frames it missed, so the round keeps its length.
  while (!player_.Done() && platform::Now() >= next_frame_at_) {
    player_.Step(view);
    next_frame_at_ += frame_pace_;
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
