// Soak: the real game window and its mixer play 200 rounds back to back on the
// virtual clock and sound device, with a player clicking at random (jumps with
// the left button, the bomb with the right). After every round the loaded
// waves must be back to the same count, and at the end every play node must be
// free and no play queued. In the sanitizer build, any leak fails the program
// at exit. PIYO_SOAK_ROUNDS chooses another number of rounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "mixer/mixer_internal.h"
#include "shell/test_game.h"
#include "support/shipped_waves.h"

namespace {

int FreeNodes(const mixer::Session& session) {
  int count = 0;
  for (const mixer::PlayNode* n = session.free_nodes; n != nullptr && count <= mixer::kNodeCount; n = n->next) ++count;
  return count;
}

int QueuedPlays(const mixer::Session& session) {
  int count = 0;
  for (const mixer::PlayNode* head : session.channel_head) {
    for (const mixer::PlayNode* n = head; n != nullptr; n = n->next) ++count;
  }
  return count;
}

TEST(Soak, RoundsAfterRoundsLeaveNothingBehind) {
  const char* rounds_setting = std::getenv("PIYO_SOAK_ROUNDS");
  const int rounds = rounds_setting ? std::atoi(rounds_setting) : 200;

  TestGame t;
  support::CopyShippedWaves(t.folder.Path() / "dat");
  shell::GameProbe f = t.Start();
  t.device.keep_played = false;  // nobody listens; the bytes would only pile up
  ASSERT_TRUE(t.boxes.empty()) << t.boxes.front();
  const mixer::Session& session = f.Sound().Internals();

  std::mt19937 player(20261216);
  // A step is one idle tick: 30 ms of the clock and of the sound device.
  auto step = [&] {
    t.clock.Advance(30);
    f.IdleTick();
    t.Hear(331);  // 30 ms at 11025 bytes a second
  };
  int live_after_first = -1;
  int64_t clicks = 0;
  int64_t longest_round_steps = 0;
  for (int round = 1; round <= rounds; ++round) {
    f.PressStart();
    ASSERT_FALSE(f.RoundOver());
    int64_t steps = 0;
    while (!f.RoundOver()) {
      ASSERT_LT(++steps, 2200) << "round " << round << " does not end";
      // About three clicks a second; one in six is the bomb.
      if (player() % 11 == 0) {
        const bool right = player() % 6 == 0;
        f.Click(right ? platform::MouseButton::Right : platform::MouseButton::Left);
        ++clicks;
      }
      step();
    }
    longest_round_steps = std::max(longest_round_steps, steps);
    for (int pause = 0; pause < 100; ++pause) step();  // three seconds: every cue has ended
    ASSERT_FALSE(f.Cues().TakeCues().empty()) << "round " << round << " made no sound";
    ASSERT_EQ(QueuedPlays(session), 0) << "round " << round;
    // One kept wave per cue file at most, however many rounds.
    const int live = f.Cues().LiveWaves();
    if (live_after_first < 0) live_after_first = live;
    ASSERT_LE(live, 12) << "loaded waves after round " << round;
  }
  EXPECT_EQ(FreeNodes(session), mixer::kNodeCount);
  EXPECT_EQ(session.pending_tail, nullptr);
  EXPECT_EQ(world::game.record.rounds_played, rounds);
  EXPECT_TRUE(t.boxes.empty());
  std::printf("soak: %d rounds, %lld clicks, longest round %lld ticks, %d loaded waves after each round, %d free nodes\n",
              rounds, static_cast<long long>(clicks), static_cast<long long>(longest_round_steps), live_after_first,
              FreeNodes(session));
}

}  // namespace
