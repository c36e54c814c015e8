// Merging this copy's record with the one on disk at a save.
#include "records/record_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

world::PlayerRecord Bests(int32_t rounds, int32_t hi_score, int32_t combo, int32_t chain) {
  world::PlayerRecord record;
  record.rounds_played = rounds;
  record.hi_score = hi_score;
  record.best_combo = combo;
  record.best_chain = chain;
  return record;
}

TEST(RecordMergeTest, BestsTakeTheLargerAndRoundsAddWhatThisCopyPlayed) {
  struct Case {
    const char* what;
    world::PlayerRecord ours, counted, on_disk, merged;
  };
  const Case cases[] = {
      {"the other copy played 4 rounds, this one 1", Bests(11, 50, 3, 1), Bests(10, 50, 3, 1), Bests(14, 80, 2, 1),
       Bests(15, 80, 3, 1)},
      {"nobody else saved", Bests(12, 90, 4, 2), Bests(10, 50, 3, 1), Bests(10, 50, 3, 1), Bests(12, 90, 4, 2)},
      {"saved again with nothing new", Bests(12, 90, 4, 2), Bests(12, 90, 4, 2), Bests(12, 90, 4, 2),
       Bests(12, 90, 4, 2)},
      {"the other copy's best chain", Bests(10, 50, 3, 1), Bests(10, 50, 3, 1), Bests(10, 40, 9, 7),
       Bests(10, 50, 9, 7)},
      {"rounds up to what 32 bits hold", Bests(2147483647, 1, 1, 1), Bests(2147483640, 1, 1, 1),
       Bests(2147483646, 1, 1, 1), Bests(2147483647, 1, 1, 1)},
      {"the player reset the bests here", Bests(0, 0, 0, 0), Bests(10, 50, 3, 1), Bests(14, 80, 2, 1),
       Bests(0, 0, 0, 0)},
      {"reset, then a round played", Bests(1, 20, 2, 0), Bests(10, 50, 3, 1), Bests(10, 50, 3, 1),
       Bests(1, 20, 2, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world::PlayerRecord ours = c.ours;
    ours.carried_text0 = "ours";
    const world::PlayerRecord merged = records::MergeRecord(ours, c.counted, c.on_disk);
    EXPECT_EQ(merged.rounds_played, c.merged.rounds_played);
    EXPECT_EQ(merged.hi_score, c.merged.hi_score);
    EXPECT_EQ(merged.best_combo, c.merged.best_combo);
    EXPECT_EQ(merged.best_chain, c.merged.best_chain);
    EXPECT_EQ(merged.carried_text0, "ours");
  }
}

}  // namespace
