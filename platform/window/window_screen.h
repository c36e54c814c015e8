#pragma once
// The game window as the system shows it: an SDL window, which carries its
// title and input, and the screen its client area's picture goes to. On the
// desktop that is SDL's renderer, which scales the picture by a whole factor;
// in the browser it is the page's canvas, which the page itself scales.
#include <memory>
#include <string>

#include "platform/gfx/bitmap.h"

struct SDL_Window;

namespace platform {

class WindowScreen {
 public:
  // Opens a window for a client area of width x height pixels, each shown as
  // scale x scale. Throws "Cannot open the window: <SDL's reason>" or
  // "Cannot draw in the window: <SDL's reason>".
  WindowScreen(const std::string& caption, int width, int height, int scale);
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  SDL_Window* Window() const;

  // Sizes the window and its picture to a client area of width x height
  // pixels. Throws "Cannot create the window's picture: <SDL's reason>".
  void Fit(int width, int height);

  // Shows `client`, a picture of the size last fitted.
  void Show(const Bitmap& client);

  // The display went away: SDL would wait for ever for it to confirm the
  // window is gone. The program is ending, and its end frees them.
  void Abandon();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform
