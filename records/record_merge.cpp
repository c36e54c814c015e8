#include "records/record_merge.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace records {

namespace {

// A best on disk never falls below what this copy read or wrote but by a
// reset in another copy: then the best this copy had read came before the
// reset and goes, and what it reached in its own play since stays. Otherwise
// the larger of ours and the disk's.
int32_t MergeBest(int32_t ours, int32_t own, int32_t counted, int32_t on_disk) {
  return std::max(on_disk < counted ? own : ours, on_disk);
}

}  // namespace

world::PlayerRecord MergeRecord(const world::PlayerRecord& ours, const world::PlayerRecord& counted,
                                const world::PlayerRecord& on_disk) {
  const bool reset = ours.rounds_played < counted.rounds_played || ours.hi_score < counted.hi_score ||
                     ours.best_combo < counted.best_combo || ours.best_chain < counted.best_chain;
  if (reset) return ours;
  world::PlayerRecord merged = ours;
  merged.hi_score = MergeBest(ours.hi_score, ours.own_hi_score, counted.hi_score, on_disk.hi_score);
  merged.best_combo = MergeBest(ours.best_combo, ours.own_best_combo, counted.best_combo, on_disk.best_combo);
  merged.best_chain = MergeBest(ours.best_chain, ours.own_best_chain, counted.best_chain, on_disk.best_chain);
  // Rounds are counted up to what 32 bits hold, however many copies add.
  const int64_t rounds =
      int64_t{on_disk.rounds_played} + int64_t{ours.rounds_played} - int64_t{counted.rounds_played};
  merged.rounds_played = static_cast<int32_t>(
      std::clamp<int64_t>(rounds, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return merged;
}

}  // namespace records
