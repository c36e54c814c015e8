#include "shell/status_lines.h"

#include <charconv>
#include <string_view>

#include "platform/gfx/canvas.h"
#include "world/game_state.h"

namespace shell {

namespace {

constexpr platform::Color kPulse[10] = {0xFF77FF, 0xFF66FF, 0xFF55FF, 0xEE44EE, 0xDD33DD,
                                        0xCC22CC, 0xDD33DD, 0xEE44EE, 0xFF55FF, 0xFF66FF};
constexpr platform::Color kBottomColor = 0xFF00FF;

// A status line assembled without allocating: the lines are rebuilt every frame.
class Line {
 public:
  Line& operator<<(std::string_view text) {
    const size_t n = text.size() < sizeof(buf_) - len_ ? text.size() : sizeof(buf_) - len_;
    text.copy(buf_ + len_, n);
    len_ += n;
    return *this;
  }
  Line& operator<<(int32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  std::string_view view() const { return {buf_, len_}; }
  size_t room() const { return sizeof(buf_) - len_; }

 private:
  char buf_[256];  // room for 85 lives marks, far more than the field's width shows
  size_t len_ = 0;
};

void SetFont(platform::Canvas& field, int size, platform::Color color) {
  field.font.size = size;
  field.font.bold = true;  // bold alone: a chain text's italic does not carry over
  field.font.italic = false;
  field.font.color = color;
}

// Draws `text` with its right end at `right`, measured in the current font.
void TextRightAt(platform::Canvas& field, int32_t right, int32_t top, std::string_view text) {
  field.DrawText(right - field.TextWidth(text), top, text);
}

}  // namespace

void DrawStatusLines(platform::Canvas& field, platform::Canvas& overlay) {
  using world::game;
  const int32_t tick = game.tick;

  // The combo bar grows from the right edge, one pixel per frame left on the timer.
  if (tick % 2 == 0) {
    overlay.brush.color = 0xCC4444;
    overlay.pen.color = 0x990000;
  } else {
    overlay.brush.color = 0xFFAAAA;
    overlay.pen.color = 0xCC4444;
  }
  overlay.Rectangle(400 - game.combo_timer, 75, 400, 80);

  // j counts the marks from 1 and places them in pixels, hence signed.
  for (int32_t j = 1; j <= 3; ++j) {
    if (!game.last_three_stomped[static_cast<std::size_t>(j - 1)]) continue;
    overlay.brush.color = 0xBB55CC;
    overlay.pen.color = 0xEE77FF;
    const int32_t r = (tick + j) % 3 + 5;
    const int32_t cx = 20 * j + 10;
    overlay.Ellipse(cx - r, 10 - r, cx + r, 10 + r);
  }

  field.brush.style = platform::BrushStyle::Clear;
  const platform::Color pulse = kPulse[tick % 10];

  {
    Line line;
    line << "残り:" << world::kRoundSeconds - game.round_seconds << "秒";
    SetFont(field, 17, pulse);
    TextRightAt(field, game.time_text_x, 10, line.view());
  }
  {
    Line line;
    line << "SCORE:" << game.score << "ﾈｽﾞﾐ";
    SetFont(field, 10, pulse);
    TextRightAt(field, game.score_text_x, 32, line.view());
  }
  {
    Line line;
    line << "HI-SCORE:" << game.record.hi_score << "ﾈｽﾞﾐ";
    SetFont(field, 9, pulse);
    TextRightAt(field, game.score_text_x, 44, line.view());
  }
  {
    Line line;
    line << "COMBO:" << game.combo << "Combo";
    SetFont(field, 9, pulse);
    TextRightAt(field, game.combo_text_x, 56, line.view());
  }
  {
    Line line;
    line << "ふんばり:" << game.bombs << "Lt.";
    SetFont(field, 9, kBottomColor);
    TextRightAt(field, 400, 285, line.view());
  }
  {
    Line line;
    // Marks past the buffer would lie far beyond the right edge anyway.
    constexpr std::string_view kMark = "＊";
    for (int32_t i = 0; i < game.lives && line.room() >= kMark.size(); ++i) line << kMark;
    SetFont(field, 9, kBottomColor);
    field.DrawText(0, 285, line.view());
  }
}

}  // namespace shell
