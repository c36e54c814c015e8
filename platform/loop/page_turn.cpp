#include "platform/loop/page_turn.h"

namespace platform {

void GiveThePageATurn() {}

}  // namespace platform
