#include <emscripten.h>

#include "platform/core/page_turn.h"

namespace platform {

namespace {

// One turn of the page's task queue: a message the page sends itself comes
// back once what was due before it (input, drawing) has run, without the
// few milliseconds by which a chain of timers is held back. While the turn
// lasts, the loop's waking (loop_wait_web.cpp) delivers nothing: the program
// is suspended in the middle of a step of its own, not in the loop.
EM_ASYNC_JS(void, TakeTurn, (), {
  Module.piyoGivingTurn = true;
  await new Promise(resume => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resume;
    channel.port2.postMessage(null);
  });
  Module.piyoGivingTurn = false;
});

}  // namespace

void GiveThePageATurn() { TakeTurn(); }

}  // namespace platform
