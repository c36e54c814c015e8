// The golden replays pin the round's rules: each is played again and its
// results, the hash of every frame and the cues it played must be what they
// were when it was recorded. A change to the rules fails here until
// world::kRulesVersion is raised and the goldens are recorded again
// (tests/world/golden/record-goldens), so that no old replay ever shows
// another round than its own.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>

#include "support/fake_round_view.h"
#include "support/golden_replays.h"
#include "world/replay.h"
#include "world/replay_player.h"
#include "world/round.h"

namespace {

struct Golden {
  const char* name;
  int32_t score;
  int32_t best_combo;
  int32_t chains;
  uint32_t frames;
  uint32_t seconds;
  world::RoundEnd end;
  uint64_t frame_hashes;  // every frame's StateHash, chained
  // What each golden is there for: the cues that prove its feature played.
  world::Cue feature;
  int feature_cues;
};

constexpr Golden kGoldens[] = {
    {"golden-mouse", 853, 21, 4, 511, 61, world::RoundEnd::TimeUp, 0xc69a277aa03e5696, world::Cue::GoldenMouse, 1},
    {"dark-bomb", 1119, 24, 7, 511, 61, world::RoundEnd::TimeUp, 0x86e58774b0891288, world::Cue::Blast, 1},
    {"last-life", 0, 0, 0, 119, 14, world::RoundEnd::LastLife, 0x5d06f011f1545b84, world::Cue::Hurt, 3},
    {"bomb-and-last-life", 27, 4, 0, 167, 20, world::RoundEnd::LastLife, 0x836d8ca3b1c61dae, world::Cue::Blast, 1},
};

// Counts the cues a round plays.
class CueCounter : public world::RoundView {
 public:
  void PlayCue(world::Cue cue) override { ++counts[cue]; }
  std::map<world::Cue, int> counts;
};

uint64_t Chain(uint64_t chain, uint64_t frame_hash) { return (chain ^ frame_hash) * 0x100000001b3ull; }

TEST(GoldenReplays, PlayAsRecordedUnderTheseRules) {
  for (const Golden& golden : kGoldens) {
    SCOPED_TRACE(golden.name);
    const world::Replay replay = world::DecodeReplay(support::ReadGoldenReplay(golden.name));
    ASSERT_EQ(replay.rules_version, world::kRulesVersion)
        << "the golden was recorded under other rules; record the goldens again";

    CueCounter cues;
    world::ReplayPlayer player(replay);
    player.Start(cues);
    uint64_t frame_hashes = 0xcbf29ce484222325ull;
    while (player.Step(cues)) frame_hashes = Chain(frame_hashes, world::StateHash(world::game));
    EXPECT_EQ(player.Problem(), "");
    ASSERT_TRUE(world::RoundOver());
    const auto found = world::TakeFinishedRound();
    ASSERT_TRUE(found.has_value());
    const world::RoundResults& results = found->claimed;

    EXPECT_EQ(results.score, golden.score);
    EXPECT_EQ(results.best_combo, golden.best_combo);
    EXPECT_EQ(results.chains, golden.chains);
    EXPECT_EQ(results.frames, golden.frames);
    EXPECT_EQ(results.seconds, golden.seconds);
    EXPECT_EQ(results.end, golden.end);
    EXPECT_EQ(frame_hashes, golden.frame_hashes) << "a frame of the round came out otherwise";
    EXPECT_EQ(results, replay.claimed) << "the round gives other results than it claims";
    EXPECT_EQ(cues.counts[golden.feature], golden.feature_cues) << CueName(golden.feature);
    EXPECT_TRUE(world::VerifyReplay(replay).problems.empty());
    if (HasFailure()) {
      // A copyable line for the table, once the goldens were recorded again on purpose.
      std::printf("    {\"%s\", %d, %d, %d, %u, %u, world::RoundEnd::%s, 0x%016" PRIx64 ", ...},\n", golden.name,
                  results.score, results.best_combo, results.chains, results.frames, results.seconds,
                  results.end == world::RoundEnd::TimeUp ? "TimeUp" : "LastLife", frame_hashes);
    }
  }
}

}  // namespace
