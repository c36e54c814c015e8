#include <SDL.h>
#include <emscripten.h>

#include <string>

#include "platform/core/error.h"
#include "platform/window/window_screen.h"

namespace platform {

namespace {

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

// Puts the client area's pixels on the page's canvas, opaque: they are
// red, green, blue and an unused byte, in the canvas's own order.
EM_JS(void, DrawOnCanvas, (const Color* pixels, int width, int height), {
  let screen = Module.piyoScreen;
  if (!screen || screen.image.width !== width || screen.image.height !== height) {
    screen = Module.piyoScreen = {context: Module.canvas.getContext('2d'), image: new ImageData(width, height)};
  }
  const from = HEAPU32.subarray(pixels >> 2, (pixels >> 2) + width * height);
  const to = new Uint32Array(screen.image.data.buffer);
  for (let i = 0; i < from.length; ++i) to[i] = from[i] | 0xff000000;
  screen.context.putImageData(screen.image, 0, 0);
});

}  // namespace

// SDL's window gives the canvas its size and its input; the picture is drawn
// here, without SDL's renderer, which would copy it twice more. The canvas
// has the client area's own size: the page scales it (web/page.js).
struct WindowScreen::Parts {
  std::unique_ptr<SDL_Window, WindowDeleter> window;
};

WindowScreen::WindowScreen(const std::string& caption, int width, int height, int /*scale*/)
    : parts_(std::make_unique<Parts>()) {
  parts_->window.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_SHOWN));
  if (!parts_->window) throw Exception(std::string("Cannot open the window: ") + SDL_GetError());
  Fit(width, height);
}

WindowScreen::~WindowScreen() = default;

SDL_Window* WindowScreen::Window() const { return parts_->window.get(); }

void WindowScreen::Fit(int width, int height) {
  SDL_SetWindowSize(parts_->window.get(), width, height);
}

void WindowScreen::Show(const Bitmap& client) { DrawOnCanvas(client.Row(0), client.Width(), client.Height()); }

void WindowScreen::Abandon() { [[maybe_unused]] SDL_Window* window = parts_->window.release(); }

}  // namespace platform
