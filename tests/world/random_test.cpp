// The shared pseudo-random generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "world/game_state.h"
#include "world/random.h"

namespace world {
namespace {

TEST(Random, KnownSeedGivesTheClassicSequence) {
  SetRandomSeed(0);
  // seed runs 1, 134775814, 3698175007, 870078620, ...; each draw takes the high bits of seed * n.
  std::vector<int32_t> draws;
  for (int i = 0; i < 5; ++i) draws.push_back(Random(100));
  EXPECT_EQ(draws, (std::vector<int32_t>{0, 3, 86, 20, 27}));

  // Stable: the same seed repeats the same draws, whatever the ranges.
  for (uint32_t seed : {1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    std::vector<int32_t> first, second;
    SetRandomSeed(seed);
    for (int i = 0; i < 50; ++i) first.push_back(Random(i % 7 + 1) + Random(60));
    SetRandomSeed(seed);
    for (int i = 0; i < 50; ++i) second.push_back(Random(i % 7 + 1) + Random(60));
    EXPECT_EQ(first, second);
  }
}

TEST(Random, DrawsStayInRangeAndCoverIt) {
  SetRandomSeed(12345);
  for (int32_t n : {1, 2, 3, 60, 1000, INT32_MAX}) {
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
      const int32_t r = Random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
      seen.insert(r);
    }
    if (n <= 60) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(n)) << n;
    }
  }
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-5), 0);
}

// A copy of the sequence draws what the world's would, without moving it;
// skipping steps is drawing them unused.
TEST(Random, ACopyDrawsTheSameNumbersAndLeavesTheWorldsAlone) {
  SetRandomSeed(77);
  RandomSequence copy = game.random;
  std::vector<int32_t> from_copy;
  for (int i = 0; i < 30; ++i) from_copy.push_back(copy.Next(60));
  EXPECT_EQ(game.random.state, 77u);
  std::vector<int32_t> from_world;
  for (int i = 0; i < 30; ++i) from_world.push_back(Random(60));
  EXPECT_EQ(from_copy, from_world);
  EXPECT_EQ(game.random.state, copy.state);

  RandomSequence skipped{77};
  skipped.Skip(30);
  EXPECT_EQ(skipped.state, copy.state);
  skipped.Skip(0);
  EXPECT_EQ(skipped.state, copy.state);
}

TEST(Random, RandomizeSeedsFromTheClock) {
  Randomize();
  std::vector<int32_t> a;
  for (int i = 0; i < 8; ++i) a.push_back(Random(1 << 30));
  std::vector<int32_t> b;
  for (int tries = 0; tries < 100 && (b.empty() || a == b); ++tries) {
    Randomize();
    b.clear();
    for (int i = 0; i < 8; ++i) b.push_back(Random(1 << 30));
  }
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace world
