/*
 * Carries out a button's press and paints its look from the state its caller passes in, keeping no
 * state here.
 */
#include "platform/window/controls.h"

#include "platform/gfx/fonts.h"
#include "platform/window/form.h"

namespace platform {

namespace {

// Colours of a push button, 0xBBGGRR.
constexpr Color kButtonFace = 0xE1E1E1;
constexpr Color kButtonBorder = 0xADADAD;
constexpr Color kButtonFocusBorder = 0xD77800;
constexpr Color kButtonPressedFace = 0xF7E4CC;
constexpr Color kButtonPressedBorder = 0x995400;
constexpr Color kButtonText = 0x000000;

}  // namespace

// The focus moves first, so it has moved even when on_click is empty or throws.
void Button::Click() {
  if (parent) parent->SetFocusedControl(this);
  if (on_click) on_click();
}

void DrawButton(Bitmap& client, const Button& b, bool focused, bool pressed) {
  Canvas& c = client.canvas();
  const int right = b.left + b.width;
  const int bottom = b.top + b.height;
  // Pressed outranks focused: a button that is both gets the pressed border, and the inner line
  // below repeats that colour.
  c.pen.color = pressed ? kButtonPressedBorder : focused ? kButtonFocusBorder : kButtonBorder;
  c.brush = Brush{pressed ? kButtonPressedFace : kButtonFace, BrushStyle::Solid};
  c.Rectangle(b.left, b.top, right, bottom);
  if (focused && b.width > 4 && b.height > 4) {
    // The focused button carries a second, inner border line.
    c.brush.style = BrushStyle::Clear;
    c.Rectangle(b.left + 1, b.top + 1, right - 1, bottom - 1);
  }
  if (b.caption.empty()) return;
  const TextImage text = RenderText(kFormFontFace, kFormFontPixels, true, false, b.caption);
  // An 80 pixel button with a 30 pixel caption starts its text 25 pixels in.
  BlendText(client, b.left + (b.width - text.width) / 2, b.top + (b.height - text.height) / 2, text, kButtonText);
}

}  // namespace platform
