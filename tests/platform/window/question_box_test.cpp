// The reset question's box: which keys and clicks answer it, and how it
// shows, drawn into a bitmap without a window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/window/controls.h"
#include "platform/window/dialogs.h"
#include "platform/window/question_box.h"

namespace platform {
namespace {

// The game window's client area; its play field is the top-left 400 x 300.
constexpr int kClientWidth = 404;
constexpr int kClientHeight = 333;

QuestionBox MakeBox() { return QuestionBox("ぴよらっく☆", "初期化しますがよろしいですか？", kClientWidth, kClientHeight); }

// A Yes is chosen deliberately: Enter answers No whatever has the focus, and
// nothing changes an answer once given.
TEST(QuestionBox, KeysAnswerNoUnlessSpacePressesAFocusedYes) {
  struct Case {
    std::vector<Key> keys;
    std::optional<DialogAnswer> answer;
  };
  const Case cases[] = {
      {{Key::Enter}, DialogAnswer::No},
      {{Key::Escape}, DialogAnswer::No},
      {{Key::Space}, DialogAnswer::No},  // No has the focus at first
      {{Key::Tab, Key::Enter}, DialogAnswer::No},
      {{Key::Left, Key::Escape}, DialogAnswer::No},
      {{Key::Tab, Key::Space}, DialogAnswer::Yes},
      {{Key::Left, Key::Space}, DialogAnswer::Yes},
      {{Key::Left, Key::Right, Key::Space}, DialogAnswer::No},
      {{Key::Tab, Key::Tab, Key::Space}, DialogAnswer::No},
      {{Key::Tab, Key::Left}, std::nullopt},
      {{Key::Enter, Key::Left, Key::Space}, DialogAnswer::No},
  };
  for (const Case& c : cases) {
    QuestionBox box = MakeBox();
    std::string pressed;
    for (Key key : c.keys) {
      pressed += std::to_string(static_cast<int>(key)) + " ";
      box.KeyDown(key);
    }
    SCOPED_TRACE("keys " + pressed);
    EXPECT_EQ(box.Answer(), c.answer);
    EXPECT_EQ(box.Done(), c.answer.has_value());
  }
}

// A click is the left button pressed and released over the same button.
TEST(QuestionBox, AClickOnAButtonPressesIt) {
  const QuestionBox layout = MakeBox();
  const Button& yes = layout.YesButton();
  const Button& no = layout.NoButton();
  struct Point {
    int x, y;
  };
  const Point on_yes{yes.left + 5, yes.top + yes.height / 2};
  const Point on_no{no.left + no.width - 2, no.top + no.height - 1};
  const Point beside{yes.left + yes.width + 2, yes.top + 5};  // between the buttons
  struct Case {
    const char* what;
    MouseButton button;
    Point down, up;
    std::optional<DialogAnswer> answer;
  };
  const Case cases[] = {
      {"a click on Yes", MouseButton::Left, on_yes, on_yes, DialogAnswer::Yes},
      {"a click on No", MouseButton::Left, on_no, on_no, DialogAnswer::No},
      {"pressed on Yes, released on No", MouseButton::Left, on_yes, on_no, std::nullopt},
      {"pressed on Yes, released beside it", MouseButton::Left, on_yes, beside, std::nullopt},
      {"pressed beside Yes, released on it", MouseButton::Left, beside, on_yes, std::nullopt},
      {"a right click on Yes", MouseButton::Right, on_yes, on_yes, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuestionBox box = MakeBox();
    box.MouseDown(c.button, c.down.x, c.down.y);
    box.MouseUp(c.button, c.up.x, c.up.y);
    EXPECT_EQ(box.Answer(), c.answer);
  }
}

// The box lies inside the play field with the game dimmed around it, and
// the focused button carries the focus border.
TEST(QuestionBox, DrawsInsideThePlayFieldWithTheFocusMarked) {
  constexpr Color kDimmedWhite = 0xB2B2B2;  // white at 179/256
  constexpr Color kFocusBorder = 0xD77800;
  constexpr Color kButtonBorder = 0xADADAD;
  QuestionBox box = MakeBox();
  Bitmap client(kClientWidth, kClientHeight);
  auto draw = [&] {
    client.canvas().brush = Brush{kWhite, BrushStyle::Solid};
    client.canvas().FillRect(0, 0, kClientWidth, kClientHeight);
    box.Draw(client);
  };
  draw();
  int drawn_outside = 0;
  for (int y = 0; y < kClientHeight; ++y) {
    for (int x = 0; x < kClientWidth; ++x) {
      if ((x >= 400 || y >= 300) && client.Pixel(x, y) != kDimmedWhite) ++drawn_outside;
    }
  }
  EXPECT_EQ(drawn_outside, 0) << "pixels of the box outside the 400 x 300 play field";
  EXPECT_EQ(client.Pixel(0, 0), kDimmedWhite);
  const Button& yes = box.YesButton();
  const Button& no = box.NoButton();
  EXPECT_EQ(client.Pixel(no.left, no.top), kFocusBorder);
  EXPECT_EQ(client.Pixel(no.left + 1, no.top + 1), kFocusBorder);
  EXPECT_EQ(client.Pixel(yes.left, yes.top), kButtonBorder);

  const uint64_t before = box.Generation();
  box.KeyDown(Key::Left);
  EXPECT_NE(box.Generation(), before) << "the window must redraw the moved focus";
  draw();
  EXPECT_EQ(client.Pixel(yes.left, yes.top), kFocusBorder);
  EXPECT_EQ(client.Pixel(no.left, no.top), kButtonBorder);
}

}  // namespace
}  // namespace platform
