#include "records/record_merge.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace records {

world::PlayerRecord MergeRecord(const world::PlayerRecord& ours, const world::PlayerRecord& counted,
                                const world::PlayerRecord& on_disk) {
  const bool reset = ours.rounds_played < counted.rounds_played || ours.hi_score < counted.hi_score ||
                     ours.best_combo < counted.best_combo || ours.best_chain < counted.best_chain;
  if (reset) return ours;
  world::PlayerRecord merged = ours;
  merged.hi_score = std::max(ours.hi_score, on_disk.hi_score);
  merged.best_combo = std::max(ours.best_combo, on_disk.best_combo);
  merged.best_chain = std::max(ours.best_chain, on_disk.best_chain);
  // Rounds are counted up to what 32 bits hold, however many copies add.
  const int64_t rounds =
      int64_t{on_disk.rounds_played} + int64_t{ours.rounds_played} - int64_t{counted.rounds_played};
  merged.rounds_played = static_cast<int32_t>(
      std::clamp<int64_t>(rounds, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return merged;
}

}  // namespace records
