#pragma once
// A top-level window and its controls. A form is shown in an SDL window whose
// client area presents the visible controls; without a display (the dummy
// video driver, or a form never shown) everything but the window still works.
// Loop thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/controls.h"

namespace platform {

class ModalBox;

class Form {
 public:
  Form();
  virtual ~Form();  // runs on_destroy if the form was created and not yet destroyed
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }

  // The size of what the window shows; its frame is the window manager's.
  void SetClientSize(int width, int height);
  int ClientWidth() const { return client_width_; }
  int ClientHeight() const { return client_height_; }

  void AddControl(Control& control);  // controls are drawn in the order added

  // Event handlers.
  std::function<void()> on_create;
  std::function<void()> on_close;    // the close handler; the form then closes
  std::function<void()> on_destroy;
  std::function<void(Key key)> on_key_down;  // only while no control has the focus

  // How many screen pixels a client pixel takes each way, from the next
  // Show on: 0 (the default) lets the display's density choose the whole
  // factor; 1 or more is the player's own choice. Pixels are repeated, and
  // mouse positions come back in client pixels whatever the factor.
  void SetScale(int factor) { requested_scale_ = factor; }

  void Show();   // opens the window, centred on the screen
  void Close();  // runs on_close; an exception from it propagates and the form stays open
  bool Visible() const { return visible_; }
  bool Closed() const { return closed_; }

  // Input as the window delivers it; tests call these directly. Positions
  // are client pixels.
  // While a modal box is up, they go to the box alone.
  void MouseDown(MouseButton button, int x, int y);
  void MouseUp(MouseButton button, int x, int y);
  void KeyDown(Key key);  // a form and its controls hear Enter and Space only
  Control* FocusedControl() const { return focused_; }
  void SetFocusedControl(Control* control) { focused_ = control; }

  // The box drawn over the controls that takes the input (modal_box.h), or
  // nullptr; Application::RunModal sets and clears it. The form does not own it.
  void SetModalBox(ModalBox* box);
  ModalBox* ShownModalBox() const { return modal_box_; }

  // Presents the visible controls in the window (no-op when not shown). It
  // draws only when something shown changed since the last time (a picture,
  // a control's place, visibility or caption, the focus or the pressed
  // control), or after Invalidate.
  void Present();
  // The window lost its picture (exposed, resized): the next Present draws.
  void Invalidate();
  // The SDL window's id while shown, 0 otherwise; tests ask SDL about it.
  uint32_t WindowId() const;
  // How many times the window was drawn; tests and benchmarks watch it.
  uint64_t PresentCount() const { return present_count_; }

 private:
  friend class Application;
  // Runs on_destroy once (an exception from it propagates) and closes the window.
  void Destroy();
  void DestroyWindow();
  Control* ControlAt(int x, int y) const;
  std::string caption_;
  int client_width_ = 0;
  int client_height_ = 0;
  std::vector<Control*> controls_;
  Control* focused_ = nullptr;
  Control* pressed_ = nullptr;  // the control a mouse button went down on
  ModalBox* modal_box_ = nullptr;
  bool visible_ = false;
  bool closed_ = false;
  bool created_ = false;  // set by Application::CreateForm
  bool destroyed_ = false;
  struct Window;
  std::unique_ptr<Window> window_;  // the SDL window, while shown
  int requested_scale_ = 0;  // see SetScale
  uint64_t present_count_ = 0;
};

}  // namespace platform
