#pragma once
// The Yes/No question as a modal box in the form's own window (modal_box.h):
// a panel with a border, the caption, the question and the buttons Yes and
// No, No focused at first. It guards what cannot be undone, so a Yes must be
// chosen, never fallen into by a player pressing Enter twice:
// - Enter and Escape answer No, whatever has the focus;
// - Tab (with or without Shift) moves the focus to the other button, Left to
//   Yes, Right to No; Space presses the focused button;
// - a click (the left button pressed and released over the same button)
//   presses that button.
// The page's box in the browser build answers the same keys the same way.
// Loop thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/controls.h"
#include "platform/window/dialogs.h"
#include "platform/window/modal_box.h"

namespace platform {

class QuestionBox final : public ModalBox {
 public:
  // Lays the box out centred on a client area of the size given, measuring
  // its texts in the form's font. Throws platform::Exception when no font
  // can be opened.
  QuestionBox(std::string caption, std::string question, int client_width, int client_height);
  QuestionBox(const QuestionBox&) = delete;  // it points into itself
  QuestionBox& operator=(const QuestionBox&) = delete;

  // Yes or No once chosen, none before.
  std::optional<DialogAnswer> Answer() const { return answer_; }

  // The buttons where they are drawn, in client pixels; the focused one.
  const Button& YesButton() const { return yes_; }
  const Button& NoButton() const { return no_; }
  const Button& FocusedButton() const { return yes_focused_ ? yes_ : no_; }

  void Draw(Bitmap& client) override;
  uint64_t Generation() const override { return generation_; }
  void KeyDown(Key key) override;
  void MouseDown(MouseButton button, int x, int y) override;
  void MouseUp(MouseButton button, int x, int y) override;
  bool Done() const override { return answer_.has_value(); }

 private:
  const Button* ButtonAt(int x, int y) const;
  void Focus(bool yes);
  void Choose(const Button& button);

  std::string caption_;
  std::string question_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the panel, right and bottom exclusive
  int caption_bottom_ = 0;                          // the caption bar ends above this row
  int question_top_ = 0;
  Button yes_, no_;
  bool yes_focused_ = false;
  const Button* pressed_ = nullptr;  // the button the left mouse button went down on
  std::optional<DialogAnswer> answer_;
  uint64_t generation_ = 1;
};

}  // namespace platform
