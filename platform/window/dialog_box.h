#pragma once
// A dialog as a modal box in the form's own window (modal_box.h): a panel
// with a border, the caption, the text (wrapped to the window's width) and
// its buttons at the bottom right, one of them focused.
// - The question has Yes and No, No focused at first. It guards what cannot
//   be undone, so a Yes must be chosen, never fallen into by a player
//   pressing Enter twice: Enter and Escape answer No, whatever has the focus.
// - The error box has OK, which Enter and Escape press.
// Tab (with or without Shift) moves the focus to the next button, Left and
// Right to the one beside; Space presses the focused button; a click (the
// left button pressed and released over the same button) presses that
// button. The page's box in the browser build answers the same keys the
// same way. Loop thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/controls.h"
#include "platform/window/dialogs.h"
#include "platform/window/modal_box.h"

namespace platform {

class DialogBox final : public ModalBox {
 public:
  // Lays the box out centred on a client area of the size given, measuring
  // its texts in the form's font. Throws platform::Exception when no font
  // can be opened.
  DialogBox(DialogKind kind, std::string caption, std::string text, int client_width, int client_height);
  DialogBox(const DialogBox&) = delete;  // it points into itself
  DialogBox& operator=(const DialogBox&) = delete;

  // The answer once a button is pressed (Yes, No, or Ok for the error box), none before.
  std::optional<DialogAnswer> Answer() const { return answer_; }

  // The buttons where they are drawn, in client pixels, left to right; the
  // one with the answer `answer`, and the focused one.
  const Button& ButtonFor(DialogAnswer answer) const;
  const Button& FocusedButton() const { return buttons_[focused_]; }
  // The text as shown, a line an entry.
  const std::vector<std::string>& Lines() const { return lines_; }

  void Draw(Bitmap& client) override;
  uint64_t Generation() const override { return generation_; }
  void KeyDown(Key key) override;
  void MouseDown(MouseButton button, int x, int y) override;
  void MouseUp(MouseButton button, int x, int y) override;
  bool Done() const override { return answer_.has_value(); }

 private:
  const Button* ButtonAt(int x, int y) const;
  void Focus(size_t index);
  void Choose(const Button& button);

  std::string caption_;
  std::vector<std::string> lines_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the panel, right and bottom exclusive
  int caption_bottom_ = 0;                          // the caption bar ends above this row
  int text_top_ = 0;
  int line_height_ = 0;
  std::vector<Button> buttons_;        // left to right
  std::vector<DialogAnswer> answers_;  // the answer each button gives
  size_t focused_ = 0;
  DialogAnswer default_answer_;  // Enter's and Escape's
  const Button* pressed_ = nullptr;  // the button the left mouse button went down on
  std::optional<DialogAnswer> answer_;
  uint64_t generation_ = 1;
};

}  // namespace platform
