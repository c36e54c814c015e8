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
      {"the other copy played 4 rounds, this one 1", Bests(11, 50, 3, 1), Bests(10, 50, 3, 1), Bests(14, 80, 3, 1),
       Bests(15, 80, 3, 1)},
      {"nobody else saved", Bests(12, 90, 4, 2), Bests(10, 50, 3, 1), Bests(10, 50, 3, 1), Bests(12, 90, 4, 2)},
      {"saved again with nothing new", Bests(12, 90, 4, 2), Bests(12, 90, 4, 2), Bests(12, 90, 4, 2),
       Bests(12, 90, 4, 2)},
      {"the other copy's best chain", Bests(10, 50, 3, 1), Bests(10, 50, 3, 1), Bests(10, 50, 9, 7),
       Bests(10, 50, 9, 7)},
      {"the other copy's best chain, this copy's high score", Bests(10, 60, 3, 1), Bests(10, 50, 3, 1),
       Bests(10, 50, 9, 7), Bests(10, 60, 9, 7)},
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

// The player reset the bests in another copy since this one last read or
// wrote the record: what is on disk fell below what this copy counted. The
// bests this copy had read go; those it reached in its own play since stay,
// and its rounds played since are added to those on disk.
TEST(RecordMergeTest, AResetInAnotherCopyDropsTheBestsThisCopyHadRead) {
  struct Case {
    const char* what;
    world::PlayerRecord ours;
    int32_t own_hi_score, own_best_combo, own_best_chain;  // reached here since `counted`
    world::PlayerRecord on_disk, merged;
  };
  const world::PlayerRecord counted = Bests(1, 1234, 7, 3);
  const Case cases[] = {
      {"reset, then one round here", Bests(2, 1234, 7, 3), 40, 2, 0, Bests(0, 0, 0, 0), Bests(1, 40, 2, 0)},
      {"reset, then rounds elsewhere beating some of this copy's", Bests(2, 1234, 7, 3), 40, 2, 0,
       Bests(5, 300, 9, 1), Bests(6, 300, 9, 1)},
      {"reset, then this copy's round beats those elsewhere", Bests(2, 1234, 7, 3), 900, 8, 4, Bests(3, 300, 2, 1),
       Bests(4, 900, 8, 4)},
      {"reset, then rounds elsewhere beating every best read here", Bests(2, 1234, 7, 3), 40, 2, 0,
       Bests(3, 2000, 9, 5), Bests(4, 2000, 9, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world::PlayerRecord ours = c.ours;
    ours.own_hi_score = c.own_hi_score;
    ours.own_best_combo = c.own_best_combo;
    ours.own_best_chain = c.own_best_chain;
    const world::PlayerRecord merged = records::MergeRecord(ours, counted, c.on_disk);
    EXPECT_EQ(merged.rounds_played, c.merged.rounds_played);
    EXPECT_EQ(merged.hi_score, c.merged.hi_score);
    EXPECT_EQ(merged.best_combo, c.merged.best_combo);
    EXPECT_EQ(merged.best_chain, c.merged.best_chain);
  }
}

}  // namespace
