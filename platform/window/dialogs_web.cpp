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

// Kinds and answers as the page's dialog knows them.
constexpr int kPageQuestion = 0;
constexpr int kPageError = 1;
constexpr int kPageYes = 0;
constexpr int kPageNo = 1;

// Resolves to the button chosen: Yes, No (also Enter, Escape) or OK.
// While it waits, Module.piyoAsking tells the loop's waking (loop_wait_web.cpp)
// that the program is in a handler, not in the loop.
EM_ASYNC_JS(int, AskPage, (int kind, const char* caption, const char* text), {
  Module.piyoAsking = true;
  try {
    return await Module.piyoDialog(kind, UTF8ToString(caption), UTF8ToString(text));
  } finally {
    Module.piyoAsking = false;
  }
});

}  // namespace

bool HasDisplay() { return true; }  // the page is always there

DialogAnswer AskYesNo(const std::string& question) {
  if (const auto hooked = HookedAnswer(DialogKind::Question, question)) return *hooked;
  switch (AskPage(kPageQuestion, Application::Title().c_str(), question.c_str())) {
    case kPageYes: return DialogAnswer::Yes;
    case kPageNo: return DialogAnswer::No;
    default: return DialogAnswer::Closed;
  }
}

void ShowErrorBox(const std::string& message) {
  if (HookedAnswer(DialogKind::Error, message)) return;
  std::fprintf(stderr, "%s: error: %s\n", Application::Title().c_str(), message.c_str());
  AskPage(kPageError, Application::Title().c_str(), message.c_str());
}

}  // namespace platform
