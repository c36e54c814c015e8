// The question's and the error's boxes: which keys and clicks answer them,
// and how they show, drawn into a bitmap without a window.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/window/controls.h"
#include "platform/window/dialogs.h"
#include "platform/window/dialog_box.h"

namespace platform {
namespace {

// The game window's client area; its play field is the top-left 400 x 300.
constexpr int kClientWidth = 404;
constexpr int kClientHeight = 333;

DialogBox MakeBox(DialogKind kind = DialogKind::Question, const std::string& text = "初期化しますがよろしいですか？") {
  return DialogBox(kind, "ぴよらっく☆", text, kClientWidth, kClientHeight);
}

// A Yes is chosen deliberately: Enter answers No whatever has the focus, and
// nothing changes an answer once given.
TEST(DialogBox, KeysAnswerNoUnlessSpacePressesAFocusedYes) {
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
    DialogBox box = MakeBox();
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
TEST(DialogBox, AClickOnAButtonPressesIt) {
  const DialogBox layout = MakeBox();
  const Button& yes = layout.ButtonFor(DialogAnswer::Yes);
  const Button& no = layout.ButtonFor(DialogAnswer::No);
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
    DialogBox box = MakeBox();
    box.MouseDown(c.button, c.down.x, c.down.y);
    box.MouseUp(c.button, c.up.x, c.up.y);
    EXPECT_EQ(box.Answer(), c.answer);
  }
}

// The error box's one button, OK, is what every key and a click on it give.
TEST(DialogBox, EveryWayToCloseTheErrorBoxIsOk) {
  const std::vector<Key> keys = {Key::Enter, Key::Escape, Key::Space, Key::Tab, Key::Left, Key::Right};
  for (Key key : keys) {
    DialogBox box = MakeBox(DialogKind::Error, "broken");
    box.KeyDown(key);
    if (key == Key::Tab || key == Key::Left || key == Key::Right) {
      EXPECT_FALSE(box.Done()) << static_cast<int>(key);
      box.KeyDown(Key::Space);
    }
    EXPECT_EQ(box.Answer(), DialogAnswer::Ok) << static_cast<int>(key);
  }
  DialogBox box = MakeBox(DialogKind::Error, "broken");
  const Button& ok = box.ButtonFor(DialogAnswer::Ok);
  EXPECT_EQ(&box.FocusedButton(), &ok);
  box.MouseDown(MouseButton::Left, ok.left + 1, ok.top + 1);
  box.MouseUp(MouseButton::Left, ok.left + 1, ok.top + 1);
  EXPECT_EQ(box.Answer(), DialogAnswer::Ok);
}

// An error's message is as long as its file names make it: it is wrapped
// between words to the window's width, a name too long for a line is cut
// between characters, and nothing of it is lost.
TEST(DialogBox, ALongMessageIsWrappedWithNothingLost) {
  const std::string path = "/home/player/" + std::string(120, 'x') + "/my.dat";
  const std::string message = "Cannot write the record file \"" + path +
                              "\": another program holds it (another copy of the game, or a tool that has it "
                              "locked), still after 5 s";
  DialogBox box = MakeBox(DialogKind::Error, message);
  ASSERT_GE(box.Lines().size(), 3u);
  std::string joined;
  for (const std::string& line : box.Lines()) {
    Bitmap probe;
    probe.SetSize(1, 1);
    EXPECT_LE(probe.canvas().TextWidth(line), kClientWidth) << line;
    joined += line;
  }
  std::string without_spaces = message;
  std::erase(without_spaces, ' ');
  std::erase(joined, ' ');
  EXPECT_EQ(joined, without_spaces);
  EXPECT_GT(box.ButtonFor(DialogAnswer::Ok).top, 0);
  EXPECT_LE(box.ButtonFor(DialogAnswer::Ok).top + box.ButtonFor(DialogAnswer::Ok).height, kClientHeight);
}

// The box lies inside the play field with the game dimmed around it, and
// the focused button carries the focus border.
TEST(DialogBox, DrawsInsideThePlayFieldWithTheFocusMarked) {
  constexpr Color kDimmedWhite = 0xB2B2B2;  // white at 179/256
  constexpr Color kFocusBorder = 0xD77800;
  constexpr Color kButtonBorder = 0xADADAD;
  DialogBox box = MakeBox();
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
  const Button& yes = box.ButtonFor(DialogAnswer::Yes);
  const Button& no = box.ButtonFor(DialogAnswer::No);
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
