#pragma once
// The SDL event that wakes the message loop from its wait (loop_wait.h's
// WakeLoop): a user event type of our own, registered on first use.
#include <SDL.h>

#include <cstdint>
#include <mutex>

namespace platform {

inline void PushWakeEvent() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  static std::once_flag registered;
  static uint32_t type = 0;  // (uint32_t)-1 when SDL had none left to give
  std::call_once(registered, [] { type = SDL_RegisterEvents(1); });
  if (type == static_cast<uint32_t>(-1)) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

}  // namespace platform
