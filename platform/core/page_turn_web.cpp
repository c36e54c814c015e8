#include <emscripten.h>

#include "platform/core/page_turn.h"

namespace platform {

namespace {

// While set, the loop's waking (loop_wait_web.cpp) delivers nothing: the
// program is suspended in the middle of a step of its own, not in the loop.
EM_JS(void, MarkGivingTurn, (int giving), { Module.piyoGivingTurn = giving !== 0; });

}  // namespace

void GiveThePageATurn() {
  MarkGivingTurn(1);
  emscripten_sleep(0);
  MarkGivingTurn(0);
}

}  // namespace platform
