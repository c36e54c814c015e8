#include "platform/window/application.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <optional>

#include "platform/core/error.h"
#include "platform/gfx/fonts.h"
#include "platform/loop/close_request.h"
#include "platform/loop/event_filter.h"
#include "platform/loop/loop_wait.h"
#include "platform/loop/messages.h"
#include "platform/loop/timers.h"
#include "platform/window/dialogs.h"
#include "platform/window/display_connection.h"
#include "platform/window/form.h"
#include "platform/window/modal_box.h"

namespace platform {

namespace {

struct AppState {
  std::string title;
  bool sdl_ready = false;
  std::atomic<bool> terminate{false};
  Form* main_form = nullptr;  // while Run runs
};

AppState& State() {
  static AppState state;
  return state;
}

// The form's key of an SDL key; none for the keys nothing in the game reads.
std::optional<Key> KeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    default: return std::nullopt;
  }
}

// SDL's video drivers that open no window anybody sees.
bool DriverShowsWindows(const char* driver) {
  if (driver == nullptr) return false;
  for (const char* unseen : {"dummy", "evdev", "offscreen"}) {
    if (std::strcmp(driver, unseen) == 0) return false;
  }
  return true;
}

bool ToMouseButton(uint8_t sdl_button, MouseButton& button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: button = MouseButton::Left; return true;
    case SDL_BUTTON_RIGHT: button = MouseButton::Right; return true;
    case SDL_BUTTON_MIDDLE: button = MouseButton::Middle; return true;
    default: return false;
  }
}

void CloseMainForm(Form& form) {
  // Closing runs the form's close handler; if it raises, the form stays open.
  Application::RunGuarded([&] { form.Close(); });
}

// Handles one event; true when a handler ran, so the window may have changed.
bool HandleEvent(Form& form, const SDL_Event& e) {
  switch (e.type) {
    // The close button and SDL's quit never get here: the event filter turns
    // them into a close request, which the loop takes after each batch.
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Application::SetActive(true);
          return false;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Application::SetActive(false);
          return false;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          form.Invalidate();  // the window's picture is lost
          return true;
        default:
          return false;
      }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MouseButton button;
      if (!ToMouseButton(e.button.button, button)) return false;
      Application::RunGuarded([&] {
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          form.MouseDown(button, e.button.x, e.button.y);
        } else {
          form.MouseUp(button, e.button.x, e.button.y);
        }
      });
      return true;
    }
    case SDL_KEYDOWN: {
      const std::optional<Key> key = KeyOf(e.key.keysym.sym);
      if (!key) return false;
      // A held key repeats for the form's handler, but presses a button once,
      // and a box answers only a key pressed while it is up: the Enter held
      // that asked the question must not answer it.
      if (e.key.repeat && (form.FocusedControl() || form.ShownModalBox())) return false;
      Application::RunGuarded([&] { form.KeyDown(*key); });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void Application::Initialize() {
  AppState& s = State();
  if (s.sdl_ready) return;
  // Closing the window is the form's business (its close handler may keep it
  // open), so SDL must not turn the close into a quit of its own.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SIGINT and SIGTERM are ours (close_request.h): SDL would make them quit
  // events, which a full event queue drops.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL would grab the pointer at every press and let it go at every release,
  // each a round trip to the display that a flood of clicks turns into a
  // stalled game. The display's own grab while a button is held already
  // brings the release to the window the press went to.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw Exception(std::string("Cannot initialise SDL: ") + SDL_GetError());
  }
  // Without a sound device this fails; the mixer reports that when it opens the device.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) SDL_ClearError();
  InstallEventFilter();
  WatchStopSignals();
  s.sdl_ready = true;
  s.terminate = false;
}

void Application::RequireDisplay() {
  const char* chosen_driver = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen_driver != nullptr && *chosen_driver != '\0') return;  // the player's choice
  if (!DriverShowsWindows(SDL_GetCurrentVideoDriver())) {
    throw Exception("no display: DISPLAY and WAYLAND_DISPLAY are not set or cannot be reached");
  }
}

void Application::InitializeHeadless() {
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  Initialize();
}

void Application::Shutdown() {
  AppState& s = State();
  StopWatchingStopSignals();
  CloseFonts();
  // A display that went away cannot be closed: the program is ending, and
  // its end takes the connection away.
  StopWatchingDisplay();
  if (s.sdl_ready && !DisplayLost()) SDL_Quit();
  s.sdl_ready = false;
}

void Application::SetTitle(const std::string& title) { State().title = title; }

const std::string& Application::Title() { return State().title; }

void Application::CreateForm(Form& form) {
  form.created_ = true;
  if (form.on_create) Application::RunGuarded([&] { form.on_create(); });
}

bool Application::Run(Form& main_form) {
  AppState& s = State();
  s.main_form = &main_form;
  // Without its window nobody could close the main form: end at once.
  const bool shown = Application::RunGuarded([&] { main_form.Show(); });
  if (!shown) s.terminate = true;
  bool retry_now = false;  // a posted message raised: deliver the rest without sleeping
  while (!main_form.Closed() && !s.terminate) {
    if (retry_now) {
      SDL_PumpEvents();
    } else {
      WaitForWork(NextTimerDeadline());
    }
    // The events waiting now, without asking the display for more: however
    // fast input comes, the timers run after every batch.
    bool changed = false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      changed |= HandleEvent(main_form, event);
      if (main_form.Closed() || s.terminate) break;
    }
    if (!main_form.Closed() && TakeCloseRequest()) {
      CloseMainForm(main_form);
      changed = true;
    }
    if (main_form.Closed() || s.terminate) break;
    int delivered = 0;
    retry_now = !Application::RunGuarded([&] { delivered = DispatchPostedMessages(); });
    // Nothing is waiting now: the loop is idle, so idle timers may tick too.
    const uint64_t ticks_before = TimerTickCount();
    if (!Application::RunGuarded([&] { RunDueTimers(true); })) changed = true;
    if (TimerTickCount() != ticks_before) {
      ForgetLastClick();  // the game may have moved: the next click counts again
      changed = true;
    }
    changed |= delivered > 0 || retry_now;
    if (changed && !main_form.Closed()) Application::RunGuarded([&] { main_form.Present(); });
  }
  Application::RunGuarded([&] { main_form.Destroy(); });
  s.main_form = nullptr;
  s.terminate = false;
  return shown;
}

bool Application::RunModal(Form& form, ModalBox& box) {
  AppState& s = State();
  if (form.WindowId() == 0) return false;
  // Takes the box down however the loop ends, giving the form back the box
  // it showed before (an error raised under a question shows over it); the
  // form then redraws without it.
  struct BoxShown {
    Form& form;
    ModalBox* under;
    BoxShown(Form& f, ModalBox& b) : form(f), under(f.ShownModalBox()) { form.SetModalBox(&b); }
    ~BoxShown() { form.SetModalBox(under); }
    BoxShown(const BoxShown&) = delete;
    BoxShown& operator=(const BoxShown&) = delete;
  } shown(form, box);
  bool changed = true;
  bool retry_now = false;  // as in Run
  for (;;) {
    // A request made before the box came up counts too: it is put back for Run.
    if (TakeCloseRequest()) {
      RequestClose();
      return false;
    }
    if (s.terminate || form.Closed()) return false;
    if (changed) Application::RunGuarded([&] { form.Present(); });
    // No timer runs under a box, so no deadline: input, a posted message or
    // a close request wakes the loop.
    if (retry_now) {
      SDL_PumpEvents();
    } else {
      WaitForWork(std::nullopt);
    }
    changed = false;
    SDL_Event event;
    while (!box.Done() && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      changed |= HandleEvent(form, event);
      ForgetLastClick();  // the box answers every click, a repeat too
    }
    // What came after the answer stays queued for Run.
    if (box.Done()) return true;
    int delivered = 0;
    retry_now = !Application::RunGuarded([&] { delivered = DispatchPostedMessages(); });
    changed |= delivered > 0 || retry_now;
  }
}

void Application::DiscardPendingEvents() {
  if (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

bool Application::RunUntil(const std::function<bool()>& done) {
  AppState& s = State();
  while (!done()) {
    if (s.terminate) {
      s.terminate = false;
      return false;
    }
    WaitForWork(NextTimerDeadline());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (TakeCloseRequest()) return false;
    DispatchPostedMessages();
    RunDueTimers(true);
  }
  return true;
}

void Application::Terminate() {
  State().terminate = true;
  WakeLoop();
}

bool Application::Active() { return ApplicationActive(); }

void Application::SetActive(bool active) { SetApplicationActive(active); }

void Application::ShowException(const std::exception& error) { ShowErrorBox(error.what()); }

void Application::ShowCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowErrorBox("An unknown error occurred");
  }
}

}  // namespace platform
