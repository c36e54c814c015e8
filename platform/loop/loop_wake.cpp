#include "platform/loop/messages.h"
#include "platform/loop/wake_event.h"

namespace platform {

void WakeLoop() { PushWakeEvent(); }

}  // namespace platform
