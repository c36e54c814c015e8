#include "platform/window/window_screen.h"

#include <SDL.h>

#include <string>

#include "platform/core/error.h"

namespace platform {

namespace {

// Owners of the SDL objects; a window's renderer and texture go before it.
struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

}  // namespace

struct WindowScreen::Parts {
  // Declared in the order of creation, so they are destroyed in reverse.
  std::unique_ptr<SDL_Window, WindowDeleter> window;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture;  // the client area, uploaded at each Show
  int scale = 1;
};

WindowScreen::WindowScreen(const std::string& caption, int width, int height, int scale)
    : parts_(std::make_unique<Parts>()) {
  parts_->scale = scale;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A small picture at a few frames a second: the software renderer draws it
  // for next to nothing, where a GL context without a GPU (a software GL, as
  // on a virtual display) spends several per cent of a core. SDL_RENDER_DRIVER
  // in the environment still chooses another. The window's own picture goes
  // to the display directly, not through such a GL context either.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  parts_->window.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width * scale, height * scale, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!parts_->window) throw Exception(std::string("Cannot open the window: ") + SDL_GetError());
  parts_->renderer.reset(SDL_CreateRenderer(parts_->window.get(), -1, 0));
  if (!parts_->renderer) parts_->renderer.reset(SDL_CreateRenderer(parts_->window.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!parts_->renderer) throw Exception(std::string("Cannot draw in the window: ") + SDL_GetError());
  Fit(width, height);
}

WindowScreen::~WindowScreen() = default;

SDL_Window* WindowScreen::Window() const { return parts_->window.get(); }

void WindowScreen::Fit(int width, int height) {
  SDL_SetWindowSize(parts_->window.get(), width * parts_->scale, height * parts_->scale);
  // The renderer scales by the whole factor and maps mouse positions back to client pixels.
  SDL_RenderSetLogicalSize(parts_->renderer.get(), width, height);
  SDL_RenderSetIntegerScale(parts_->renderer.get(), SDL_TRUE);
  parts_->texture.reset(
      SDL_CreateTexture(parts_->renderer.get(), SDL_PIXELFORMAT_XBGR8888, SDL_TEXTUREACCESS_STREAMING, width, height));
  if (!parts_->texture) throw Exception(std::string("Cannot create the window's picture: ") + SDL_GetError());
}

void WindowScreen::Show(const Bitmap& client) {
  SDL_UpdateTexture(parts_->texture.get(), nullptr, client.Row(0), client.Width() * static_cast<int>(sizeof(Color)));
  SDL_Renderer* renderer = parts_->renderer.get();
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, parts_->texture.get(), nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void WindowScreen::Abandon() {
  [[maybe_unused]] SDL_Texture* texture = parts_->texture.release();
  [[maybe_unused]] SDL_Renderer* renderer = parts_->renderer.release();
  [[maybe_unused]] SDL_Window* window = parts_->window.release();
}

}  // namespace platform
