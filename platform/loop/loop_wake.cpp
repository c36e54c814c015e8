/*
 * Wakes the loop by pushing an SDL event from the calling thread itself.
 */
#include "platform/loop/messages.h"
#include "platform/loop/wake_event.h"

namespace platform {

void WakeLoop() { PushWakeEvent(); }

void StopWakingLoop() { g_wake_events_stopped = true; }

}  // namespace platform
