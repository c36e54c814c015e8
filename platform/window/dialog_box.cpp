/*
 * Lays out a modal panel once, in the constructor, then paints it and turns keys and clicks into
 * one answer. Draw only reads the stored positions, lines and buttons, so nothing is measured for
 * layout again. The input handlers move focused_ and pressed_, and every path to an answer ends in
 * Choose. Each such change raises generation_, and once answer_ is set the handlers ignore further
 * input.
 */
#include "platform/window/dialog_box.h"

#include <algorithm>
#include <string_view>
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
constexpr Color kBodyText = kBlack;
constexpr Color kShadow = 0x282828;
// The game under the box shows at this brightness, in 256ths, as behind the
// page's box in the browser.
constexpr uint32_t kDimmedBrightness = 179;

// Sizes in client pixels.
constexpr int kCaptionPixels = 13;  // the caption's font
constexpr int kCaptionPadding = 5;  // above and below the caption's text
constexpr int kMargin = 14;         // between the panel's edge and its contents
constexpr int kTextGap = 16;        // above and below the text
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kBottomMargin = kMargin - 2;
constexpr int kShadowOffset = 3;
constexpr int kScreenGap = 6;  // kept free around the panel, so its border shows
// 160 + 8 + 28 + 60 = 256 pixels: both buttons, their gap and the margins, with 60 to spare.
constexpr int kMinWidth = 2 * kButtonWidth + kButtonGap + 2 * kMargin + 60;

// Measures by rendering in the font and weight that Draw uses for the text, so the widths found
// here hold on screen.
int TextWidth(std::string_view text) {
  return RenderText(kFormFontFace, kFormFontPixels, false, false, text).width;
}

// The length of the UTF-8 character that starts with `lead`.
size_t CharacterLength(unsigned char lead) {
  // The lead byte's high bits give the length: 0xE3 masked with 0xF0 is 0xE0, so 3. ASCII and
  // stray continuation bytes count as 1, so a caller always advances.
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Splits `text` into lines at most `width` pixels wide: at its own line
// breaks, then between words; a word wider than a line (a long file name)
// is cut between characters.
std::vector<std::string> WrapText(std::string_view text, int width) {
  // There is always at least one line: an empty text gives one empty line, and a text ending in a
  // line break gives an empty last one.
  std::vector<std::string> lines;
  for (;;) {
    const size_t end = text.find('\n');
    const std::string_view paragraph = text.substr(0, end);
    std::string line;
    for (size_t i = 0;;) {
      const size_t space = paragraph.find(' ', i);
      const std::string_view word = paragraph.substr(i, space == std::string_view::npos ? space : space - i);
      // Two spaces in a row yield an empty word, which still adds its space, so "a  b" keeps both.
      const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (TextWidth(joined) <= width) {
        line = joined;
      } else {
        if (!line.empty()) lines.push_back(std::move(line));
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        line.clear();
        for (size_t at = 0; at < word.size();) {
          // The minimum keeps a character cut short at the word's end from running past it.
          const size_t length = std::min(CharacterLength(static_cast<unsigned char>(word[at])), word.size() - at);
          const std::string_view character = word.substr(at, length);
          // An empty line takes its character even when that is too wide; otherwise the loop would
          // push empty lines forever.
          if (!line.empty() && TextWidth(line + std::string(character)) > width) {
            lines.push_back(std::move(line));
            line.clear();
          }
          line += character;
          at += length;
        }
      }
      if (space == std::string_view::npos) break;
      i = space + 1;
    }
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Darkens in place, so Draw needs a freshly painted client: 255 becomes 255 * 179 >> 8 = 178, and
// a second pass would make it 124.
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

DialogBox::DialogBox(DialogKind kind, std::string caption, std::string text, int client_width, int client_height)
    : caption_(std::move(caption)),
      default_answer_(kind == DialogKind::Question ? DialogAnswer::No : DialogAnswer::Ok) {
  const TextImage caption_text = RenderText(kFormFontFace, kCaptionPixels, true, false, caption_);
  const int caption_height = caption_text.height + 2 * kCaptionPadding;
  line_height_ = RenderText(kFormFontFace, kFormFontPixels, false, false, "").height;
  // Everything but the text's lines: border, caption bar, the gaps around
  // the text, the buttons, border.
  const int frame_height = 1 + caption_height + 2 * kTextGap + kButtonHeight + kBottomMargin + 1;
  const int most_width = std::max(client_width - 2 * kScreenGap, 1);
  lines_ = WrapText(text, most_width - 2 * kMargin);
  // A text taller than the window ends where the window does.
  const size_t most_lines = static_cast<size_t>(
      std::max((client_height - 2 * kScreenGap - frame_height) / std::max(line_height_, 1), 1));
  // At least one line is always kept to carry the ellipsis, and the widths are measured afterwards
  // so that it counts.
  if (lines_.size() > most_lines) {
    lines_.resize(most_lines);
    lines_.back() += "…";
  }
  int text_width = 0;
  for (const std::string& line : lines_) text_width = std::max(text_width, TextWidth(line));
  // The window's limit beats the minimum: a client 240 wide gives 228, not 256.
  const int width = std::min(std::max(kMinWidth, text_width + 2 * kMargin), most_width);
  const int height = frame_height + static_cast<int>(lines_.size()) * line_height_;
  left_ = (client_width - width) / 2;
  // A panel taller than the client starts at row 0, keeping its caption in view.
  top_ = std::max((client_height - height) / 2, 0);
  right_ = left_ + width;
  bottom_ = top_ + height;
  caption_bottom_ = top_ + 1 + caption_height;
  text_top_ = caption_bottom_ + kTextGap;

  // The buttons at the bottom right, as the page's box has them.
  if (kind == DialogKind::Question) {
    // answers_ runs parallel to buttons_: the same index must name a button and its answer, as
    // ButtonFor and Choose rely on it.
    buttons_.resize(2);
    buttons_[0].caption = "Yes";
    buttons_[1].caption = "No";
    answers_ = {DialogAnswer::Yes, DialogAnswer::No};
  } else {
    buttons_.resize(1);
    buttons_[0].caption = "OK";
    answers_ = {DialogAnswer::Ok};
  }
  // The last button ends at the right margin. With right_ at 448, two buttons start at 265 and
  // 353, and the second ends at 433 = 448 - 1 - 14.
  int button_left = right_ - 1 - kMargin - static_cast<int>(buttons_.size()) * (kButtonWidth + kButtonGap) + kButtonGap;
  for (Button& button : buttons_) {
    button.left = button_left;
    button.top = bottom_ - 1 - kBottomMargin - kButtonHeight;
    button.width = kButtonWidth;
    button.height = kButtonHeight;
    button_left += kButtonWidth + kButtonGap;
  }
  focused_ = static_cast<size_t>(std::find(answers_.begin(), answers_.end(), default_answer_) - answers_.begin());
}

// An answer this box doesn't offer, such as Yes in an error box, yields the focused button.
const Button& DialogBox::ButtonFor(DialogAnswer answer) const {
  const auto at = std::find(answers_.begin(), answers_.end(), answer);
  return buttons_[at == answers_.end() ? focused_ : static_cast<size_t>(at - answers_.begin())];
}

void DialogBox::Draw(Bitmap& client) {
  Dim(client);
  Canvas& c = client.canvas();
  c.brush = Brush{kShadow, BrushStyle::Solid};
  // Painted before the panel, which covers all but a strip 3 pixels wide at the right and bottom.
  c.FillRect(left_ + kShadowOffset, top_ + kShadowOffset, right_ + kShadowOffset, bottom_ + kShadowOffset);
  c.pen.color = kPanelBorder;
  c.brush.color = kPanelFace;
  c.Rectangle(left_, top_, right_, bottom_);
  c.brush.color = kCaptionFace;
  c.FillRect(left_ + 1, top_ + 1, right_ - 1, caption_bottom_);
  const TextImage caption_text = RenderText(kFormFontFace, kCaptionPixels, true, false, caption_);
  BlendText(client, left_ + 1 + kMargin - 4, top_ + 1 + kCaptionPadding, caption_text, kCaptionText);
  int y = text_top_;
  for (const std::string& line : lines_) {
    BlendText(client, left_ + kMargin, y, RenderText(kFormFontFace, kFormFontPixels, false, false, line), kBodyText);
    y += line_height_;
  }
  for (size_t i = 0; i < buttons_.size(); ++i) DrawButton(client, buttons_[i], i == focused_, pressed_ == &buttons_[i]);
}

void DialogBox::KeyDown(Key key) {
  if (answer_) return;
  switch (key) {
    case Key::Enter:
    case Key::Escape: Choose(ButtonFor(default_answer_)); break;
    case Key::Space: Choose(FocusedButton()); break;
    // Tab wraps round, while Left and Right stop at the ends: from No, Tab goes to Yes and Right
    // stays.
    case Key::Tab: Focus((focused_ + 1) % buttons_.size()); break;
    case Key::Left: Focus(focused_ > 0 ? focused_ - 1 : 0); break;
    case Key::Right: Focus(std::min(focused_ + 1, buttons_.size() - 1)); break;
  }
}

void DialogBox::MouseDown(MouseButton button, int x, int y) {
  if (answer_ || button != MouseButton::Left) return;
  // A press outside the buttons stores null, so its release chooses nothing.
  pressed_ = ButtonAt(x, y);
  ++generation_;
}

void DialogBox::MouseUp(MouseButton button, int x, int y) {
  if (answer_ || button != MouseButton::Left || pressed_ == nullptr) return;
  // Cleared before the test, so a release elsewhere also ends the pressed look.
  const Button* pressed = std::exchange(pressed_, nullptr);
  ++generation_;
  if (ButtonAt(x, y) == pressed) Choose(*pressed);
}

const Button* DialogBox::ButtonAt(int x, int y) const {
  for (const Button& button : buttons_) {
    // Right and bottom edges are exclusive: a button at 265, 80 wide, takes 265 to 344.
    if (x >= button.left && x < button.left + button.width && y >= button.top && y < button.top + button.height) {
      return &button;
    }
  }
  return nullptr;
}

// The index must be below buttons_.size(); KeyDown wraps or clamps it first.
void DialogBox::Focus(size_t index) {
  focused_ = index;
  ++generation_;
}

// The button must be an element of buttons_, not a copy, because its address gives the index into
// answers_.
void DialogBox::Choose(const Button& button) {
  answer_ = answers_[static_cast<size_t>(&button - buttons_.data())];
  ++generation_;
}

}  // namespace platform
