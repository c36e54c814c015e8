#pragma once
// The player's record file my.dat and the results report 成績.txt: how they
// are read and written. Which folder holds them is game_folders' choice.
#include <optional>
#include <string>

#include "world/game_state.h"
#include "world/round_record.h"

namespace records {

// Fills the thirteen file fields of `record` from the record file, which
// must be a regular file of at most 16 MiB, and sets its own_ fields to 0:
// nothing reached here yet (record_merge.h). Throws platform::Exception
// naming the file and what is wrong.
void LoadRecord(world::PlayerRecord& record);
// Rewrites the record file from the same fields of `record`, then writes the
// results report. Throws platform::Exception naming the file and what is wrong; a
// failed write leaves the old file as it was. Each file is saved through a
// symbolic link and keeps its owner and permission bits; a hard-linked file,
// or one in a folder the player may not write, is rewritten in place. Stale
// temporary files of earlier saves that were killed are removed. Saves of
// one record, in any copy of the game, come one at a time: a save waits a few
// seconds at most for another to give the record up, and no longer than a
// close request, then throws naming the record. A file system without locks
// saves unlocked.
// What `record` reached since (its own_ fields) is counted afresh once saved.
//
// With `rounds`, the rounds ended since the last save are kept beside the
// record, under the same locks, once the record and the report are saved:
// the last one as last-round.replay, the best one as best-round.replay when
// its score is the record's high score and the replay kept there scores
// less. A best-round.replay whose score is no longer the record's high score
// (a reset, here or in another copy) is removed. A replay that cannot be
// written throws naming it, the record saved already; what was saved is
// taken out of `rounds`, what failed stays for the next save.
struct RoundsToKeep {
  std::optional<world::Replay> last;
  std::optional<world::Replay> best;
};
void SaveRecord(world::PlayerRecord& record, RoundsToKeep* rounds = nullptr);
// Copies a record file (the shipped one, on the first run in the player's
// data folder) the way SaveRecord writes one: complete or not at all.
// Throws platform::Exception naming the file and what is wrong.
void CopyRecordFile(const std::string& from, const std::string& to);

}  // namespace records
