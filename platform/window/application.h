#pragma once
// The application object: title, form creation, the message loop.
// Loop thread only, except where noted.
#include <exception>
#include <functional>
#include <string>

namespace platform {

class Form;
class ModalBox;

class Application {
 public:
  // Initialises SDL (video, audio, events), the event filter (event_filter.h)
  // and the watch for the stop signals (close_request.h). Throws
  // platform::Exception with SDL's message when that fails.
  static void Initialize();
  // For a program whose window is all it shows (after Initialize): throws
  // platform::Exception when SDL, finding no display, fell back to a video
  // driver that shows nothing, unless the player chose that driver in
  // SDL_VIDEODRIVER. Without this, such a program runs unseen until killed.
  static void RequireDisplay();
  // As Initialize, for a program that runs without a display and a sound
  // card whatever its environment says: SDL's dummy video and audio drivers.
  static void InitializeHeadless();
  static void Shutdown();

  static void SetTitle(const std::string& title);
  static const std::string& Title();

  // Runs the form's create handler; an exception from it is shown in the
  // error box (captioned with the title) and creation goes on.
  static void CreateForm(Form& form);

  // Shows the main form and runs the message loop until it closes: sleeps
  // (loop_wait.h) until the next event, wake-up or timer deadline, delivers
  // the events that came together, then posted messages and timers, and runs
  // the idle timers when nothing is waiting. An exception that escapes a
  // handler is shown in the error box and the loop goes on. A close request
  // (a stop signal, the window's close button; close_request.h) closes the
  // main form the normal way after the events before it. Then destroys the
  // form (its destroy handler runs). Returns false when the form's window
  // could not be opened (the error box has said why): nothing ran then.
  static bool Run(Form& main_form);
  static void Terminate();  // any thread: ends Run after the current message

  // Shows `box` over `form` (modal_box.h) and runs the loop until the box is
  // done, from a handler of the loop: sleeps until the next event as Run
  // does, gives the window's input to the box alone and delivers posted
  // messages, so the sound goes on. Timers wait until the box is gone: the
  // game stands still under it, and a handler that keeps failing cannot
  // stack box upon box. Returns true when the box is done; false when a
  // close request came first (it stays pending, and Run then closes the form
  // the normal way), or Terminate, or the form has no window to show the box
  // in.
  static bool RunModal(Form& form, ModalBox& box);

  // For a program that delivers posted messages itself instead of running
  // the loop (the headless driver): drops every waiting event, which no loop
  // will take; otherwise SDL's queue could fill up over a long run.
  static void DiscardPendingEvents();

  // The loop for a program without a window: until `done` holds, sleeps
  // until an event, a posted message or a timer deadline, then delivers
  // the posted messages and the due timers. An exception from a handler
  // propagates to the caller. Returns false when a stop signal
  // (close_request.h) or Terminate ended it first.
  static bool RunUntil(const std::function<bool()>& done);

  // Whether the application has the input focus; idle timers tick only then.
  static bool Active();
  static void SetActive(bool active);  // the window's focus events; tests

  // Shows an exception's message in the error box, as the loop does.
  static void ShowException(const std::exception& error);
  // Inside a catch: shows the exception being handled so, an unknown one as
  // "An unknown error occurred".
  static void ShowCurrentException();

  // Runs a handler as the loop does: what escapes it is shown in the error
  // box and the program goes on. False when the handler failed.
  template <typename Handler>
  static bool RunGuarded(Handler&& handler) {
    try {
      handler();
      return true;
    } catch (...) {
      ShowCurrentException();
    }
    return false;
  }
};

}  // namespace platform
