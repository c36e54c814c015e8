#pragma once
// The readable results report 成績.txt, written beside the program at close.
#include <string>

#include "world/game_state.h"

namespace records {

// The report's 6 to 14 lines for `record`, each ending with CR LF, in
// Shift-JIS (CP932). Throws platform::Exception if the conversion fails.
std::string ResultsReportText(const world::PlayerRecord& record);

}  // namespace records
