#include "records/results_report.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/core/error.h"

namespace records {

namespace {

// The lines written once the player has finished this many rounds, in order.
struct Milestone {
  int32_t rounds;
  const char* line;
};
constexpr Milestone kMilestones[] = {
    {10, "ぴよらっくばんざい。"},
    {20, "ぴよらっくにしゅくふくを"},
    {30, "ぴよらっくよえいえんなれ"},
    {40, "ぴよらっくにえいこうあれ"},
    {50, "ぴよらっくにありがとう"},
    {60, "ぴよらっくにはくしゅを"},
    {70, "ねるもふばんざい！"},
    {80, "ここまで遊んでくれたあなたへ、ぴよらっく製作班より心からの感謝を。"},
};

// Our sources are UTF-8; the report is read in the game's own code page.
std::string ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // A C library with plain Shift_JIS only (the browser build's): for every
  // character the report uses, it gives the same bytes.
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("SHIFT_JIS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw platform::Exception(std::string("Cannot write the results report: no UTF-8 to CP932 conversion (") +
                              std::strerror(errno) + ")");
  }
  // CP932 never needs more bytes than UTF-8 for the same text.
  std::string out(utf8.size(), '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  int error = errno;
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) {
    throw platform::Exception(std::string("Cannot write the results report: the text does not convert to CP932 (") +
                              std::strerror(error) + ")");
  }
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::string ResultsReportText(const world::PlayerRecord& record) {
  std::string text;
  auto line = [&text](const std::string& s) { text += s; text += "\r\n"; };
  line("★ぴよらっく☆ ver1.0");
  line("プレー回数: " + std::to_string(record.rounds_played) + "回");
  line("MaxCombo: " + std::to_string(record.best_combo) + "Combo Maxｶﾁｶ→ｺﾝﾎﾞ: " +
       std::to_string(record.best_chain) + "回");
  line("ハイスコア: " + std::to_string(record.hi_score) + " ﾈｽﾞﾐ");
  line("");
  line("");
  for (const Milestone& m : kMilestones) {
    if (record.rounds_played >= m.rounds) line(m.line);
  }
  return ToCp932(text);
}

}  // namespace records
