#pragma once
// The controls a form holds: image and push button.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/canvas.h"

namespace platform {

enum class MouseButton { Left, Right, Middle };

// The keys the window passes on; it drops every other key. A form's own
// handler and its controls hear only Enter and Space; a modal box over the
// form (modal_box.h) hears them all.
enum class Key {
  Enter,  // either Enter key
  Space,
  Escape,
  Tab,    // with or without Shift
  Left,   // the arrow keys
  Right,
};

class Form;

// The form's font, in which push buttons and boxes show their texts: height
// 15 px, bold for a button's caption.
constexpr const char* kFormFontFace = "ＭＳ Ｐゴシック";
constexpr int kFormFontPixels = 15;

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

// Draws a push button as a form shows it: face, border, caption; the focused
// one with a second border line, the pressed one darker.
void DrawButton(Bitmap& client, const Button& button, bool focused, bool pressed);

}  // namespace platform
