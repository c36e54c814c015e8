#pragma once
// What the records keep between calls, in one place so that it is reset at
// once: where the record and the report are, and what this copy of the game
// last read from or wrote to the record, from which a save counts what it
// played since. Private to records/; ResetRecordState (game_folders.h) is
// its one reset. Loop thread only.
#include <optional>
#include <string>

#include "records/game_folders.h"
#include "world/game_state.h"

namespace records {

struct RecordState {
  std::optional<RecordPlace> place;  // unset: the program folder's files
  std::string counted_path;          // the record file `counted` came from; another file starts afresh
  world::PlayerRecord counted;       // this copy's values when it last read or wrote that file
};

RecordState& State();

}  // namespace records
