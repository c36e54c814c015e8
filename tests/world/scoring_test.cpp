/*
 * Checks how stomps turn into score, combo, chain bonuses, high score, effects and cues. The tests
 * set fields of the global world::game, call the scoring functions and read the results back from
 * the same state, from its effect table and from a fake view that keeps the cues. A kill pays its
 * points times the combo and then raises the combo; CheckTriple follows it and pays a bonus once
 * three stomps in a row are noted. Text positions are partly random, so tests that compare them
 * seed the generator, draw the numbers themselves and seed it again before the call.
 */
#include "world/scoring.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_round_view.h"
#include "world/effect_table.h"
#include "world/game_state.h"
#include "world/random.h"
#include "world/round.h"

namespace {

using world::CheckTriple;
using world::Cue;
using world::EffectKind;
using world::game;
using world::ScoreKill;

class ScoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The world is global and outlives each test, so it is reset here, and only then seeded,
    // because the generator's state is part of it.
    ResetWorld();
    world::SetRandomSeed(99);
  }

  // A reference, not a copy, so it shows the effects queued after the fixture was built.
  const world::EffectTable& table = game.effects;

  // What the hit pass does for one stomp.
  void Stomp(int32_t x, int32_t y, int32_t points) {
    // The order matters: the kill raises the combo first, so a bonus paid by CheckTriple already
    // counts at the new combo.
    ScoreKill(x, y, points);
    CheckTriple(view);
  }

  // Reads slots 1 up to the cursor, as the first effect after a reset goes to slot 1. This holds
  // only until the cursor, which runs from 0 to 49, wraps around.
  std::vector<EffectKind> QueuedKinds() const {
    std::vector<EffectKind> kinds;
    for (std::size_t slot = 1; slot <= table.cursor; ++slot) kinds.push_back(table.kind[slot]);
    return kinds;
  }

  FakeRoundView view;
};

TEST_F(ScoringTest, KillPaysAtTheCurrentComboAndRaisesIt) {
  struct Case {
    int32_t combo, best_combo, base, pts, new_best;
  };
  // The third case raises the combo from 10 to 11, which must leave the stored best of 30 alone.
  // The last pays 3 * 0 = 0 points but still raises the combo to 1.
  const Case cases[] = {
      {1, 0, 3, 3, 2}, {1, 0, 10, 10, 2}, {10, 30, 3, 30, 30}, {0, 0, 3, 0, 1},  // first frame: combo 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "combo " << c.combo << " base " << c.base);
    ResetWorld();
    game.combo = c.combo;
    game.record.best_combo = c.best_combo;
    game.round_best_combo = c.best_combo;
    game.score = 100;
    // Learns the number that ScoreKill is about to draw. Seeding again with 5 puts the sequence
    // back, so the call gets the same r.
    world::SetRandomSeed(5);
    const int32_t r = world::Random(60);
    world::SetRandomSeed(5);

    ScoreKill(200, 250, c.base);
    EXPECT_EQ(game.score, 100 + c.pts);
    EXPECT_EQ(game.combo, c.combo + 1);
    EXPECT_EQ(game.record.best_combo, c.new_best);
    EXPECT_EQ(game.round_best_combo, c.new_best);
    EXPECT_EQ(game.combo_timer, 50);
    EXPECT_EQ(table.cursor, 1);
    EXPECT_EQ(table.kind[1], EffectKind::ScoreText);
    // With r from 0 to 59 the text lands between 170 and 229, scattered around the kill at 200.
    EXPECT_EQ(table.x[1], 200 + r - 30);
    EXPECT_EQ(table.y[1], 240);
    EXPECT_EQ(table.text[1], std::to_string(c.pts) + "Pt.");
  }
}

TEST_F(ScoringTest, ThreeStompsPayTheChainBonusAndAFourthPaysItAgain) {
  game.combo = 1;
  game.record.best_chain = 0;
  game.chain_count = 0;
  Stomp(120, 250, 3);
  Stomp(130, 250, 3);
  // 3 * 1 + 3 * 2. Two stomps make no chain, so no cue has played yet.
  EXPECT_EQ(game.score, 9);
  EXPECT_TRUE(view.cues.empty());

  world::SetRandomSeed(8);
  world::Random(60);  // the third stomp's score text
  // The third stomp draws twice, first for its score text and then for the chain text. The first
  // number is thrown away, and r is the one that places the chain text in slot 5.
  const int32_t r = world::Random(60);
  world::SetRandomSeed(8);
  Stomp(140, 250, 3);
  // 3 + 6 + 9, then the bonus at combo 4: 12.
  EXPECT_EQ(game.score, 30);
  EXPECT_EQ(game.combo, 4);
  EXPECT_EQ(game.chain_count, 1);
  EXPECT_EQ(game.round_chains, 1);
  EXPECT_EQ(game.record.best_chain, 1);
  EXPECT_EQ(QueuedKinds(), (std::vector<EffectKind>{EffectKind::ScoreText, EffectKind::ScoreText, EffectKind::ScoreText,
                                                    EffectKind::SmallDotBurst, EffectKind::ChainText}));
  EXPECT_EQ(table.x[4], 60);
  EXPECT_EQ(table.y[4], 20);
  EXPECT_EQ(table.text[4], "1");
  EXPECT_EQ(table.x[5], 20 + r);
  EXPECT_EQ(table.y[5], 40);
  EXPECT_EQ(table.text[5], "ｶﾁｶ→ｺﾝﾎﾞ12Pt.");
  EXPECT_EQ(view.cues, std::vector<Cue>{Cue::SmallChainBonus});
  EXPECT_EQ(game.combo_timer, 50);

  // The three noted stomps are not used up by the bonus, so the fourth completes another run of
  // three. It queues three more effects in slots 6 to 8, the chain text last.
  Stomp(150, 250, 3);  // 12 at combo 4, then the bonus at combo 5: 15
  EXPECT_EQ(game.score, 30 + 12 + 15);
  EXPECT_EQ(game.combo, 5);
  EXPECT_EQ(game.chain_count, 2);
  EXPECT_EQ(game.round_chains, 2);
  EXPECT_EQ(table.text[8], "ｶﾁｶ→ｺﾝﾎﾞ15Pt.");
}

TEST_F(ScoringTest, LandingBetweenStompsStartsTheCountAgain) {
  game.combo = 1;
  Stomp(120, 250, 3);
  Stomp(130, 250, 3);
  game.last_three_stomped = {false, false, false};  // she lands
  Stomp(140, 250, 3);
  Stomp(150, 250, 3);
  EXPECT_EQ(game.chain_count, 0);
  // CheckTriple shifts the stomps along with the newest at the end: two after the landing give
  // false, true, true. Four stomps in all have paid no bonus; the fifth, third since the landing,
  // does.
  EXPECT_EQ(game.last_three_stomped, (std::array<bool, 3>{false, true, true}));
  Stomp(160, 250, 3);
  EXPECT_EQ(game.chain_count, 1);
}

TEST_F(ScoringTest, BurstKindAndChainSoundFollowTheCombo) {
  struct Case {
    int32_t combo;
    EffectKind burst;
    Cue cue;
  };
  constexpr EffectKind kSmall = EffectKind::SmallDotBurst;
  constexpr EffectKind kMedium = EffectKind::MediumDotBurst;
  constexpr EffectKind kLarge = EffectKind::LargeDotBurst;
  // The values sit on both sides of each border. Burst and cue change at different combos: the
  // burst at 17 and 34, the cue at 11 and 20. At 11 the cue has already moved on while the burst
  // is still small.
  const Case cases[] = {{1, kSmall, Cue::SmallChainBonus},  {10, kSmall, Cue::SmallChainBonus},
                        {11, kSmall, Cue::ChainBonus},      {16, kSmall, Cue::ChainBonus},
                        {17, kMedium, Cue::ChainBonus},     {19, kMedium, Cue::ChainBonus},
                        {20, kMedium, Cue::BigChainBonus},  {33, kMedium, Cue::BigChainBonus},
                        {34, kLarge, Cue::BigChainBonus}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combo);
    ResetWorld();
    // The view belongs to the fixture, not to the world, so without this the cues of earlier cases
    // would still be in it.
    view.Clear();
    game.combo = c.combo;
    game.record.best_chain = 7;
    game.chain_count = 2;
    // Two stomps already noted, so the single CheckTriple below adds the third. As no ScoreKill
    // runs, slot 1 holds the burst instead of a score text.
    game.last_three_stomped = {false, true, true};
    CheckTriple(view);
    EXPECT_EQ(table.kind[1], c.burst);
    EXPECT_EQ(view.cues, std::vector<Cue>{c.cue});
    EXPECT_EQ(game.score, 3 * c.combo);
    EXPECT_EQ(game.combo, c.combo);  // the bonus leaves the combo alone
    EXPECT_EQ(game.chain_count, 3);
    EXPECT_EQ(game.record.best_chain, 7);  // only grows past its stored best
  }
}

// Wherever the score rises above the high score, the high score rises with
// it at once; where it does not, the high score stays.
TEST_F(ScoringTest, TheHighScoreFollowsTheScoreWhereItChanges) {
  struct Case {
    const char* what;
    int32_t score, hi_score;
    std::function<void()> change;
    int32_t expected_hi;
  };
  auto live_enemy = [] {
    // Slot 3 is overwritten whole with a hittable enemy worth 3 points. The case does this inside
    // its change, after the loop's reset, which would otherwise come later and undo it.
    world::Enemy& enemy = game.enemies[3];
    enemy = world::Enemy{.points = 3, .hittable = true, .x = 200, .y = 250, .age = 5, .kind = world::EnemyKind::Mouse};
  };
  // At combo 1 each gain is 3 points: 98 becomes 101 and passes 100, while 90 becomes 93 and
  // doesn't. In the last case the high score must come out as 0 and not 500, so the old round's
  // score must not be taken over.
  const Case cases[] = {
      {"a kill above it", 98, 100, [] { ScoreKill(10, 10, 3); }, 101},
      {"a kill below it", 90, 100, [] { ScoreKill(10, 10, 3); }, 100},
      {"a chain bonus", 98, 100, [&] { world::ScoreChain(view, 10, 10, 3); }, 101},
      {"the dark bomb's blast", 99, 100, [&] { live_enemy(), world::BlastEnemies(view); }, 102},
      {"a new round over a negative high score", 500, -7, [&] { world::StartRound(view); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetWorld();
    game.combo = 1;
    game.score = c.score;
    game.record.hi_score = c.hi_score;
    c.change();
    EXPECT_EQ(game.record.hi_score, c.expected_hi);
  }
}

// What this copy reaches in its own play is counted apart from the bests it
// read, which may be far higher: a save keeps it when the bests were reset
// in another copy meanwhile.
TEST_F(ScoringTest, BestsReachedHereAreCountedApartFromTheBestsRead) {
  // The stored bests are set far above what three stomps can reach, so a mix-up between them and
  // the own bests would show in either group.
  world::PlayerRecord& record = game.record;
  record.hi_score = 5000;
  record.best_combo = 30;
  record.best_chain = 9;
  game.combo = 1;
  Stomp(120, 250, 3);
  Stomp(130, 250, 3);
  Stomp(140, 250, 3);  // 3 + 6 + 9, then the chain bonus at combo 4: 12
  EXPECT_EQ(record.own_hi_score, 30);
  EXPECT_EQ(record.own_best_combo, 4);
  EXPECT_EQ(record.own_best_chain, 1);
  EXPECT_EQ(record.hi_score, 5000);
  EXPECT_EQ(record.best_combo, 30);
  EXPECT_EQ(record.best_chain, 9);
  EXPECT_EQ(game.round_best_combo, 4) << "the round's own best, apart from the record's";

  // The own bests must be cleared as well, since they are kept apart from the stored ones and
  // would otherwise outlast the reset.
  world::ResetBests(record);
  EXPECT_EQ(record.own_hi_score, 0) << "reached before the reset";
  EXPECT_EQ(record.own_best_combo, 0);
  EXPECT_EQ(record.own_best_chain, 0);
}

}  // namespace
