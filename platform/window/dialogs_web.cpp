// The modal boxes in the browser build: the page's own dialog (web/page.js),
// with the same texts and buttons as the desktop's boxes. The game waits for
// the answer as it waits for a box on the desktop: the program sleeps until
// the player answers while the page, the sound and the input go on, and the
// dialog keeps the game's keys and clicks from the game while it is open.
#include <emscripten.h>

#include <cstdio>

#include "platform/window/application.h"
#include "platform/window/dialog_hook.h"
#include "platform/window/dialogs.h"

namespace platform {

namespace {

// The page's box shows the buttons named here, in this order, and answers
// with the index of the one chosen; Enter and Escape choose the fallback.
// While it waits, Module.piyoAsking tells the loop's waking (loop_wait_web.cpp)
// that the program is in a handler, not in the loop.
EM_ASYNC_JS(int, AskPage, (const char* caption, const char* text, const char* labels, int fallback), {
  Module.piyoAsking = true;
  try {
    return await Module.piyoDialog(UTF8ToString(caption), UTF8ToString(text), UTF8ToString(labels).split('|'),
                                   fallback);
  } finally {
    Module.piyoAsking = false;
  }
});

// The buttons, parted by '|', and their indexes.
constexpr const char kQuestionButtons[] = "Yes|No";
constexpr int kYesButton = 0;
constexpr int kNoButton = 1;
constexpr const char kErrorButtons[] = "OK";
constexpr int kOkButton = 0;

}  // namespace

bool HasDisplay() { return true; }  // the page is always there

DialogAnswer AskYesNo(const std::string& question) {
  if (const auto hooked = HookedAnswer(DialogKind::Question, question)) return *hooked;
  switch (AskPage(Application::Title().c_str(), question.c_str(), kQuestionButtons, kNoButton)) {
    case kYesButton: return DialogAnswer::Yes;
    case kNoButton: return DialogAnswer::No;
    default: return DialogAnswer::Closed;
  }
}

void ShowErrorBox(const std::string& message) {
  if (HookedAnswer(DialogKind::Error, message)) return;
  std::fprintf(stderr, "%s: error: %s\n", Application::Title().c_str(), message.c_str());
  AskPage(Application::Title().c_str(), message.c_str(), kErrorButtons, kOkButton);
}

}  // namespace platform
