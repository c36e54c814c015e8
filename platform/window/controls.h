#pragma once
// The controls a form holds: image and push button.
#include <functional>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace platform {

enum class MouseButton { Left, Right, Middle };

// The keys a form hears; the window drops every other key.
enum class Key {
  Enter,  // either Enter key
  Space,
};

class Form;

class Control {
 public:
  virtual ~Control() = default;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool visible = true;
  Form* parent = nullptr;  // set by Form::AddControl
};

// An image control with a picture. Mouse positions are in the control's own pixels.
class Image : public Control {
 public:
  Bitmap picture;
  Canvas& canvas() { return picture.canvas(); }
  std::function<void(MouseButton, int x, int y)> on_mouse_down;
  std::function<void(MouseButton, int x, int y)> on_mouse_up;
};

// A push button. Clicking it gives it the keyboard focus for good; from then
// on Enter and Space press it.
class Button : public Control {
 public:
  std::string caption;
  std::function<void()> on_click;
  void Click();  // as if pressed: takes the focus, then calls on_click
};

}  // namespace platform
