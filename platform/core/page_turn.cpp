#include "platform/core/page_turn.h"

namespace platform {

void GiveThePageATurn() {}

}  // namespace platform
