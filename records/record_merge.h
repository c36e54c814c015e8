#pragma once
// Two copies of the game on one record: each save merges what this copy
// holds with what is on disk at that moment, so that neither copy's rounds
// or bests are lost to the other's.
#include "world/game_state.h"

namespace records {

// The record to write: `ours` with the bests (high score, best combo, best
// chain) the larger of `ours` and `on_disk`, and the rounds played those on
// disk plus what this copy played since `counted`, its own values when it
// last read or wrote the record. A value of `ours` below `counted` means the
// player reset the bests here: then `ours` is written as it stands. A best
// on disk below `counted` means the player reset the bests in another copy:
// then that best is the larger of the disk's and the one this copy reached
// in its own play since `counted` (an own_ field of `ours`); the best it had
// read is dropped.
world::PlayerRecord MergeRecord(const world::PlayerRecord& ours, const world::PlayerRecord& counted,
                                const world::PlayerRecord& on_disk);

}  // namespace records
