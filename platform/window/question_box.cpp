/*
 * Lays out, paints and answers a Yes/No question inside a form's client area. The constructor
 * measures both texts once and fixes the panel and button rectangles, which painting and mouse hit
 * tests then share. Input moves the focus, tracks a pressed button or records the answer, and
 * raises the generation each time, which is how the form's Present learns that it must draw again.
 * Once an answer is recorded, later input is ignored, so the first answer stands.
 */
#include "platform/window/question_box.h"

#include <algorithm>
#include <utility>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/fonts.h"

namespace platform {

namespace {

// Colours, 0xBBGGRR: the caption bar in the colour that marks a focused button.
constexpr Color kPanelFace = 0xF0F0F0;
constexpr Color kPanelBorder = 0x6E6E6E;
constexpr Color kCaptionFace = 0xD77800;
constexpr Color kCaptionText = kWhite;
constexpr Color kQuestionText = kBlack;
constexpr Color kShadow = 0x282828;
// The game under the box shows at this brightness, in 256ths, as behind the
// page's box in the browser.
constexpr uint32_t kDimmedBrightness = 179;

// Sizes in client pixels.
constexpr int kCaptionPixels = 13;  // the caption's font
constexpr int kCaptionPadding = 5;  // above and below the caption's text
constexpr int kMargin = 14;         // between the panel's edge and its contents
constexpr int kQuestionGap = 16;    // above and below the question
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kShadowOffset = 3;
constexpr int kMinWidth = 2 * kButtonWidth + kButtonGap + 2 * kMargin + 60;

// Scales each channel by 179/256, rounding down: 255 becomes 255 * 179 >> 8 = 178. The bits above
// blue come out zero.
void Dim(Bitmap& client) {
  for (int y = 0; y < client.Height(); ++y) {
    Color* row = client.Row(y);
    for (int x = 0; x < client.Width(); ++x) {
      const Color c = row[x];
      const Color blue = ((c >> 16 & 0xFF) * kDimmedBrightness) >> 8;
      const Color green = ((c >> 8 & 0xFF) * kDimmedBrightness) >> 8;
      const Color red = ((c & 0xFF) * kDimmedBrightness) >> 8;
      row[x] = blue << 16 | green << 8 | red;
    }
  }
}

}  // namespace

QuestionBox::QuestionBox(std::string caption, std::string question, int client_width, int client_height)
    : caption_(std::move(caption)), question_(std::move(question)) {
  const TextImage caption_text = RenderText(kFormFontFace, kCaptionPixels, true, false, caption_);
  const int caption_height = caption_text.height + 2 * kCaptionPadding;
  const TextImage question_text = RenderText(kFormFontFace, kFormFontPixels, false, false, question_);
  // The client's width wins over the minimum of 256: a question 300 pixels wide asks for 328, but
  // a client area of 200 gets a panel of 200.
  const int width = std::min(std::max(kMinWidth, question_text.width + 2 * kMargin), std::max(client_width, 1));
  // Border, caption bar, the question between its gaps, the buttons, border.
  const int height = 1 + caption_height + kQuestionGap + question_text.height + kQuestionGap + kButtonHeight +
                     kMargin - 2 + 1;
  left_ = (client_width - width) / 2;
  // A panel taller than the client area starts at row 0, so the caption stays in view and the
  // bottom is what runs over.
  top_ = std::max((client_height - height) / 2, 0);
  right_ = left_ + width;
  bottom_ = top_ + height;
  caption_bottom_ = top_ + 1 + caption_height;
  question_top_ = caption_bottom_ + kQuestionGap;
  // The buttons at the bottom right, Yes then No, as the page's box has them.
  for (Button* button : {&yes_, &no_}) {
    button->width = kButtonWidth;
    button->height = kButtonHeight;
    button->top = bottom_ - 1 - (kMargin - 2) - kButtonHeight;
  }
  // Placed from the right edge inwards: with right_ at 448, No starts at 353 and Yes at 265, 8
  // pixels between them.
  no_.left = right_ - 1 - kMargin - kButtonWidth;
  yes_.left = no_.left - kButtonGap - kButtonWidth;
  yes_.caption = "Yes";
  no_.caption = "No";
}

void QuestionBox::Draw(Bitmap& client) {
  // This darkens what is already in the bitmap, so it needs a freshly composed picture;
  // Form::Present repaints the controls before each call, or the game would grow darker with every
  // draw.
  Dim(client);
  Canvas& c = client.canvas();
  c.brush = Brush{kShadow, BrushStyle::Solid};
  c.FillRect(left_ + kShadowOffset, top_ + kShadowOffset, right_ + kShadowOffset, bottom_ + kShadowOffset);
  c.pen.color = kPanelBorder;
  c.brush.color = kPanelFace;
  c.Rectangle(left_, top_, right_, bottom_);
  c.brush.color = kCaptionFace;
  c.FillRect(left_ + 1, top_ + 1, right_ - 1, caption_bottom_);
  // The font arguments must match those the constructor measured with, or the text no longer fits
  // the panel.
  const TextImage caption_text = RenderText(kFormFontFace, kCaptionPixels, true, false, caption_);
  BlendText(client, left_ + 1 + kMargin - 4, top_ + 1 + kCaptionPadding, caption_text, kCaptionText);
  const TextImage question_text = RenderText(kFormFontFace, kFormFontPixels, false, false, question_);
  BlendText(client, left_ + kMargin, question_top_, question_text, kQuestionText);
  DrawButton(client, yes_, yes_focused_, pressed_ == &yes_);
  DrawButton(client, no_, !yes_focused_, pressed_ == &no_);
}

void QuestionBox::KeyDown(Key key) {
  if (answer_) return;
  switch (key) {
    case Key::Enter:
    case Key::Escape: Choose(no_); break;
    case Key::Space: Choose(FocusedButton()); break;
    case Key::Tab: Focus(!yes_focused_); break;
    case Key::Left: Focus(true); break;
    case Key::Right: Focus(false); break;
  }
}

void QuestionBox::MouseDown(MouseButton button, int x, int y) {
  if (answer_ || button != MouseButton::Left) return;
  // A press outside both buttons stores null, so its release chooses nothing.
  pressed_ = ButtonAt(x, y);
  ++generation_;
}

void QuestionBox::MouseUp(MouseButton button, int x, int y) {
  if (answer_ || button != MouseButton::Left || pressed_ == nullptr) return;
  // The press ends wherever the release falls; only a release over the same button chooses it.
  const Button* pressed = std::exchange(pressed_, nullptr);
  ++generation_;
  if (ButtonAt(x, y) == pressed) Choose(*pressed);
}

const Button* QuestionBox::ButtonAt(int x, int y) const {
  for (const Button* button : {&yes_, &no_}) {
    if (x >= button->left && x < button->left + button->width && y >= button->top &&
        y < button->top + button->height) {
      return button;
    }
  }
  return nullptr;
}

void QuestionBox::Focus(bool yes) {
  yes_focused_ = yes;
  ++generation_;
}

void QuestionBox::Choose(const Button& button) {
  // Buttons are told apart by address, so the argument must be yes_ or no_ itself: a copy of yes_
  // would count as No.
  answer_ = &button == &yes_ ? DialogAnswer::Yes : DialogAnswer::No;
  ++generation_;
}

}  // namespace platform
