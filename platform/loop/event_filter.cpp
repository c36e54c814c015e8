#include "platform/loop/event_filter.h"

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/loop/close_request.h"

namespace platform {

namespace {

struct Click {
  uint32_t window;
  uint8_t button;
  int32_t x;
  int32_t y;
  bool operator==(const Click&) const = default;
};

Click ClickOf(const SDL_MouseButtonEvent& e) { return {e.windowID, e.button, e.x, e.y}; }

// The module's state: the clicks it has seen. Mouse and key events are made
// by the loop's thread, which pumps SDL's events; only they touch this.
// Other threads push only their own events (the loop's wake-ups, device
// news), which pass untouched.
struct ClickCoalescing {
  std::optional<Click> pressed;     // queued press, its release not yet seen
  std::optional<Click> last_click;  // the last whole click queued since the timers ticked
  uint32_t dropped_presses = 0;     // one bit a button: drop its coming release too

  bool Admit(const SDL_MouseButtonEvent& e) {
    const Click click = ClickOf(e);
    const uint32_t bit = 1u << (e.button & 31);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
      if (!pressed && last_click == click) {
        dropped_presses |= bit;
        return false;
      }
      pressed = click;
      last_click.reset();
      return true;
    }
    if (dropped_presses & bit) {
      dropped_presses &= ~bit;
      return false;
    }
    // A release where the press was completes a click; anything else breaks the run.
    if (pressed == click) {
      last_click = click;
    } else {
      last_click.reset();
    }
    pressed.reset();
    return true;
  }
};

ClickCoalescing g_clicks;

int SDLCALL FilterEvent(void* /*unused*/, SDL_Event* event) {
  switch (event->type) {
    case SDL_QUIT:
      RequestClose();
      return 0;
    case SDL_WINDOWEVENT:
      if (event->window.event != SDL_WINDOWEVENT_CLOSE) return 1;
      RequestClose();
      return 0;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return g_clicks.Admit(event->button) ? 1 : 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEWHEEL:
      g_clicks.last_click.reset();  // input in between: the next click is no repeat
      return 1;
    default:
      return 1;
  }
}

}  // namespace

void InstallEventFilter() {
  ResetEventFilterState();
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  SDL_SetEventFilter(FilterEvent, nullptr);
}

void ForgetLastClick() { g_clicks.last_click.reset(); }

void ResetEventFilterState() { g_clicks = ClickCoalescing{}; }

}  // namespace platform
