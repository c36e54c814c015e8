#include "platform/window/form.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/page_turn.h"
#include "platform/window/dialogs.h"
#include "platform/window/display_connection.h"
#include "platform/window/modal_box.h"
#include "platform/window/window_screen.h"

namespace platform {

namespace {

// The colour of the window, 0xBBGGRR.
constexpr Color kFormFace = 0xF0F0F0;

// The largest whole factor the display's density asks for, at most what fits on it.
int ScaleFor(int client_width, int client_height) {
  float dpi = 0;
  int scale = 1;
  if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi > 0) {
    scale = std::max(1, static_cast<int>((dpi + 8) / 96));
  } else if (const char* desktop_scale = SDL_getenv("GDK_SCALE")) {
    // X servers often report no physical size; the desktop's own whole
    // scale factor then tells the density.
    scale = std::max(1, SDL_atoi(desktop_scale));
  }
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale > 1 && (client_width * scale > usable.w || client_height * scale > usable.h)) --scale;
  }
  return std::min(scale, 8);
}

int ControlWidth(const Control& c) {
  // An image with no size of its own takes its picture's, as an auto-sized image does.
  if (c.width == 0) {
    if (auto* image = dynamic_cast<const Image*>(&c)) return image->picture.Width();
  }
  return c.width;
}

int ControlHeight(const Control& c) {
  if (c.height == 0) {
    if (auto* image = dynamic_cast<const Image*>(&c)) return image->picture.Height();
  }
  return c.height;
}

}  // namespace

// What one control showed when the window was last drawn.
struct ShownControl {
  struct State {
    const Control* control = nullptr;
    bool visible = false;
    int left = 0, top = 0, width = 0, height = 0;
    uint64_t generation = 0;  // of the image's picture
    bool focused = false, pressed = false;
    bool operator==(const State&) const = default;
  } state;
  std::string caption;  // the button's
};

struct Form::Window {
  std::unique_ptr<WindowScreen> screen;
  Bitmap client;  // the client area, composed here and shown on the screen
  bool invalid = true;  // the window's picture is not what the controls show
  std::vector<ShownControl> shown;  // kept between draws, so comparing allocates nothing
  const ModalBox* shown_box = nullptr;
  uint64_t shown_box_generation = 0;

  // Records what the controls and the modal box show now; true when that
  // differs from the last draw.
  bool Changed(const std::vector<Control*>& controls, const Control* focused, const Control* pressed,
               const ModalBox* box) {
    bool changed = invalid || shown.size() != controls.size();
    const uint64_t box_generation = box ? box->Generation() : 0;
    if (box != shown_box || box_generation != shown_box_generation) {
      shown_box = box;
      shown_box_generation = box_generation;
      changed = true;
    }
    shown.resize(controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
      const Control& c = *controls[i];
      const auto* image = dynamic_cast<const Image*>(&c);
      const auto* push = dynamic_cast<const Button*>(&c);
      const ShownControl::State now{&c,
                                    c.visible,
                                    c.left,
                                    c.top,
                                    ControlWidth(c),
                                    ControlHeight(c),
                                    // A hidden picture may change unseen.
                                    image && c.visible ? image->picture.Generation() : 0,
                                    focused == &c,
                                    pressed == &c};
      ShownControl& before = shown[i];
      if (!(now == before.state)) {
        before.state = now;
        changed = true;
      }
      const std::string_view caption = push ? std::string_view(push->caption) : std::string_view();
      if (before.caption != caption) {
        before.caption.assign(caption);  // reuses the stored caption's storage
        changed = true;
      }
    }
    invalid = false;
    return changed;
  }

  // Sizes the window and the client area's picture.
  void Fit(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    client.SetSize(width, height);
    invalid = true;
    screen->Fit(width, height);
  }
};

Form::Form() = default;

Form::~Form() {
  if (created_ && !destroyed_) {
    try {
      Destroy();
    } catch (...) {
      // A destructor cannot report; the loop's Run destroys the main form
      // itself and shows such errors.
    }
  }
  DestroyWindow();
}

void Form::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (window_) SDL_SetWindowTitle(window_->screen->Window(), caption_.c_str());
}

void Form::SetClientSize(int width, int height) {
  client_width_ = std::max(width, 0);
  client_height_ = std::max(height, 0);
  if (window_) {
    window_->Fit(client_width_, client_height_);
    SDL_SetWindowPosition(window_->screen->Window(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
}

void Form::AddControl(Control& control) {
  control.parent = this;
  if (std::find(controls_.begin(), controls_.end(), &control) == controls_.end()) controls_.push_back(&control);
}

void Form::Show() {
  if (visible_) return;
  visible_ = true;
  // Without SDL video the form works all the same, only unseen.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  const int width = std::max(client_width_, 1);
  const int height = std::max(client_height_, 1);
  auto w = std::make_unique<Window>();
  const int scale = requested_scale_ > 0 ? requested_scale_ : ScaleFor(width, height);
  try {
    // A failure at any step leaves nothing behind: `w` owns what was made.
    w->screen = std::make_unique<WindowScreen>(caption_, width, height, scale);
    w->client.SetSize(width, height);
  } catch (...) {
    visible_ = false;
    throw;
  }
  WatchDisplay(w->screen->Window());
  window_ = std::move(w);
  if (!DialogOwner()) SetDialogOwner(this);
  GiveThePageATurn();
  Present();
}

void Form::Close() {
  if (on_close) on_close();
  closed_ = true;
  visible_ = false;
  DestroyWindow();
}

void Form::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  visible_ = false;
  DestroyWindow();
  if (on_destroy) on_destroy();
}

void Form::DestroyWindow() {
  if (!window_) return;
  // The boxes must not show in a window that is gone.
  if (DialogOwner() == this) SetDialogOwner(nullptr);
  // On a display that went away, SDL would wait for ever for the display to
  // confirm the window is gone. The program is ending: its end frees them.
  if (DisplayLost()) window_->screen->Abandon();
  window_.reset();
}

uint32_t Form::WindowId() const { return window_ ? SDL_GetWindowID(window_->screen->Window()) : 0; }

Control* Form::ControlAt(int x, int y) const {
  // The last control added lies on top.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    const Control& c = **it;
    if (c.visible && x >= c.left && x < c.left + ControlWidth(c) && y >= c.top && y < c.top + ControlHeight(c)) {
      return *it;
    }
  }
  return nullptr;
}

void Form::SetModalBox(ModalBox* box) {
  modal_box_ = box;
  // A press on a control before the box came up is no click once it goes.
  pressed_ = nullptr;
}

void Form::MouseDown(MouseButton button, int x, int y) {
  if (modal_box_) {
    modal_box_->MouseDown(button, x, y);
    return;
  }
  Control* target = ControlAt(x, y);
  // The control under the pointer keeps the mouse until the button comes up.
  pressed_ = target;
  if (auto* image = dynamic_cast<Image*>(target)) {
    if (image->on_mouse_down) image->on_mouse_down(button, x - image->left, y - image->top);
  }
}

void Form::MouseUp(MouseButton button, int x, int y) {
  if (modal_box_) {
    modal_box_->MouseUp(button, x, y);
    return;
  }
  Control* target = pressed_ ? pressed_ : ControlAt(x, y);
  const bool released_over_pressed = pressed_ && ControlAt(x, y) == pressed_;
  pressed_ = nullptr;
  if (auto* image = dynamic_cast<Image*>(target)) {
    if (image->on_mouse_up) image->on_mouse_up(button, x - image->left, y - image->top);
  } else if (auto* push = dynamic_cast<Button*>(target)) {
    // A click is a press and a release of the left button over the same button.
    if (button == MouseButton::Left && released_over_pressed) push->Click();
  }
}

void Form::KeyDown(Key key) {
  if (modal_box_) {
    modal_box_->KeyDown(key);
    return;
  }
  if (key != Key::Enter && key != Key::Space) return;
  if (focused_) {
    // Keys go to the focused control; the form does not preview them.
    if (auto* push = dynamic_cast<Button*>(focused_)) {
      push->Click();  // Enter and Space, the only keys a form hears, both press it
    }
    return;
  }
  if (on_key_down) on_key_down(key);
}

void Form::Invalidate() {
  if (window_) window_->invalid = true;
}

void Form::Present() {
  if (!window_ || DisplayLost() || !window_->Changed(controls_, focused_, pressed_, modal_box_)) return;
  ++present_count_;
  Bitmap& client = window_->client;
  client.canvas().brush = Brush{kFormFace, BrushStyle::Solid};
  client.canvas().FillRect(0, 0, client.Width(), client.Height());
  for (Control* control : controls_) {
    if (!control->visible) continue;
    if (auto* image = dynamic_cast<Image*>(control)) {
      Blit(client.canvas(), image->left, image->top, std::min(ControlWidth(*image), image->picture.Width()),
           std::min(ControlHeight(*image), image->picture.Height()), image->picture.canvas(), 0, 0,
           RasterOp::Copy);
    } else if (auto* push = dynamic_cast<Button*>(control)) {
      DrawButton(client, *push, focused_ == push, pressed_ == push);
    }
  }
  if (modal_box_) modal_box_->Draw(client);
  window_->screen->Show(client);
}

}  // namespace platform
