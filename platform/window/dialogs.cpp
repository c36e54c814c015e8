#include "platform/window/dialogs.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/loop/close_request.h"
#include "platform/window/application.h"
#include "platform/window/dialog_hook.h"

namespace platform {

namespace {

// A close answered a question whose box still shows.
bool question_left_open = false;

// A question box on its own thread: what it needs outlives the call that
// showed it, since a close may leave the box up while the program ends.
struct OpenQuestion {
  std::string title;
  std::string text;
  std::mutex mutex;
  std::condition_variable answered_signal;
  bool answered = false;  // guarded by mutex
  int shown = 0;          // SDL_ShowMessageBox's result, guarded by mutex
  int chosen = -1;        // the button's id, guarded by mutex
  std::string error;      // SDL's error when the box could not show, guarded by mutex
};

// How often the loop thread, waiting for the answer, reads the window's
// events (which turn its close button into a close request) and looks for
// a close request.
constexpr std::chrono::milliseconds kQuestionPoll{50};

void WriteToStderr(const char* kind, const std::string& text) {
  std::fprintf(stderr, "%s: %s: %s\n", Application::Title().c_str(), kind, text.c_str());
  std::fflush(stderr);
}

}  // namespace

bool HasDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL would still try an X11 box under these drivers when DISPLAY is set,
  // and a test must never wait for a person.
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

DialogAnswer AskYesNo(const std::string& question) {
  if (const auto hooked = HookedAnswer(DialogKind::Question, question)) return *hooked;
  if (!HasDisplay()) {
    WriteToStderr("question answered No (no display)", question);
    return DialogAnswer::No;
  }
  // Enter answers No, as Escape does: the question guards something that
  // cannot be undone, and a Yes must be chosen, not fallen into by a player
  // pressing Enter twice.
  // The box runs on a thread of its own, because it holds its thread until
  // answered and a close request (the window's close button, a signal) must
  // still be heard meanwhile: a close answers No, and the loop closes the
  // game the normal way, saving.
  auto question_box = std::make_shared<OpenQuestion>();
  question_box->title = Application::Title();
  question_box->text = question;
  auto* parent = static_cast<SDL_Window*>(DialogParent());
  const unsigned closes_before = CloseRequestCount();
  std::thread([question_box, parent] {
    const SDL_MessageBoxButtonData buttons[] = {
        {0, 0, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "No"},
    };
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 parent,
                                 question_box->title.c_str(),
                                 question_box->text.c_str(),
                                 2,
                                 buttons,
                                 nullptr};
    int chosen = -1;
    const int shown = SDL_ShowMessageBox(&box, &chosen);
    std::lock_guard lock(question_box->mutex);
    question_box->shown = shown;
    question_box->chosen = chosen;
    if (shown != 0) question_box->error = SDL_GetError();
    question_box->answered = true;
    question_box->answered_signal.notify_one();
  }).detach();

  std::unique_lock lock(question_box->mutex);
  while (!question_box->answered) {
    if (CloseRequestCount() != closes_before) {
      // The request stays pending for the loop, which closes the game.
      question_left_open = true;
      return DialogAnswer::No;
    }
    lock.unlock();
    SDL_PumpEvents();
    lock.lock();
    question_box->answered_signal.wait_for(lock, kQuestionPoll, [&] { return question_box->answered; });
  }
  if (question_box->shown != 0) {
    WriteToStderr(("question answered No (" + question_box->error + ")").c_str(), question);
    return DialogAnswer::No;
  }
  if (question_box->chosen == 0) return DialogAnswer::Yes;
  if (question_box->chosen == 1) return DialogAnswer::No;
  return DialogAnswer::Closed;
}

bool QuestionLeftOpen() { return question_left_open; }

void ShowErrorBox(const std::string& message) {
  if (HookedAnswer(DialogKind::Error, message)) return;
  if (!HasDisplay() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Application::Title().c_str(),
                                                message.c_str(), static_cast<SDL_Window*>(DialogParent())) != 0) {
    WriteToStderr("error", message);
  }
}

}  // namespace platform
