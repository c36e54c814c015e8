#pragma once
// A box drawn in a form's own window over everything the form shows, which
// takes all of the window's input while it is up: the controls and the
// form's handlers hear nothing meanwhile. Application::RunModal shows one and
// runs the loop until it is done. Loop thread only.
#include <cstdint>

#include "platform/window/controls.h"

namespace platform {

class Bitmap;

class ModalBox {
 public:
  virtual ~ModalBox() = default;

  // Draws the box onto the form's client area, over the controls.
  virtual void Draw(Bitmap& client) = 0;
  // Changes whenever the box would look different, so the window redraws.
  virtual uint64_t Generation() const = 0;

  // Input as the window delivers it; positions are client pixels. A held
  // key's repeats never come here.
  virtual void KeyDown(Key key) = 0;
  virtual void MouseDown(MouseButton button, int x, int y) = 0;
  virtual void MouseUp(MouseButton button, int x, int y) = 0;

  // Whether the box has its answer; the loop then takes it down.
  virtual bool Done() const = 0;
};

}  // namespace platform
