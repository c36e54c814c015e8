#include "records/record_reader.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "platform/core/error.h"

namespace records {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kMaxNumberBytes = 32;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// The word as it may be shown in a message: an error box wants UTF-8, and
// the file may hold anything, so bytes outside printable ASCII are escaped.
std::string Printable(std::string_view word) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : word) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x21 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

RecordReader::RecordReader(std::string_view bytes, std::string file_name)
    : bytes_(bytes.substr(0, bytes.find(kCtrlZ))), file_name_(std::move(file_name)) {}

void RecordReader::SkipLine() {
  const size_t end = bytes_.find_first_of("\r\n", pos_);
  if (end == std::string_view::npos) {
    pos_ = bytes_.size();
    return;
  }
  pos_ = end + 1;
  if (bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  ++line_;
}

std::string RecordReader::ReadText() {
  const size_t end = std::min(bytes_.find_first_of("\r\n", pos_), bytes_.size());
  std::string text(bytes_.substr(pos_, end - pos_));
  pos_ = end;
  SkipLine();
  return text;
}

int32_t RecordReader::ReadNumber() {
  while (pos_ < bytes_.size() && IsBlank(bytes_[pos_])) {
    // CR LF ends one line, a CR or an LF alone one each.
    const bool after_cr = pos_ > 0 && bytes_[pos_ - 1] == '\r';
    if (bytes_[pos_] == '\r' || (bytes_[pos_] == '\n' && !after_cr)) ++line_;
    ++pos_;
  }
  if (pos_ == bytes_.size()) return 0;

  size_t start = pos_;
  while (pos_ < bytes_.size() && !IsBlank(bytes_[pos_]) && pos_ - start < kMaxNumberBytes) ++pos_;
  std::string_view word = bytes_.substr(start, pos_ - start);
  int line = line_;

  size_t i = 0;
  bool negative = false;
  if (word[i] == '+' || word[i] == '-') negative = word[i++] == '-';
  int base = 10;
  if (i < word.size() && word[i] == '$') {
    base = 16;
    ++i;
  }
  bool digits = i < word.size();
  bool in_range = true;
  // The magnitude is capped just past what 32 bits hold, so it cannot overflow.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < word.size() && digits; ++i) {
    int d = DigitValue(word[i], base);
    if (d < 0) {
      digits = false;
    } else if (in_range) {
      magnitude = magnitude * base + d;
      if (magnitude > kLimit) in_range = false;
    }
  }
  if (!digits) {
    throw platform::Exception("The record file \"" + file_name_ + "\" has a malformed number in line " +
                              std::to_string(line) + ": \"" + Printable(word) + "\"");
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (!in_range || value > std::numeric_limits<int32_t>::max()) {
    throw platform::Exception("The record file \"" + file_name_ + "\" has a number outside 32 bits in line " +
                              std::to_string(line) + ": \"" + Printable(word) + "\"");
  }
  SkipLine();
  return static_cast<int32_t>(value);
}

void ParseRecord(std::string_view bytes, const std::string& file_name, world::PlayerRecord& record) {
  RecordReader reader(bytes, file_name);
  record.carried_text0 = reader.ReadText();
  record.carried_int1 = reader.ReadNumber();
  record.carried_int2 = reader.ReadNumber();
  record.carried_int3 = reader.ReadNumber();
  record.carried_int4 = reader.ReadNumber();
  record.carried_text1 = reader.ReadText();
  record.carried_text2 = reader.ReadText();
  record.carried_text3 = reader.ReadText();
  for (uint8_t& b : record.carried_bytes) b = static_cast<uint8_t>(reader.ReadNumber());
  record.hi_score = reader.ReadNumber();
  record.rounds_played = reader.ReadNumber();
  record.best_combo = reader.ReadNumber();
  record.best_chain = reader.ReadNumber();
}

std::string FormatRecord(const world::PlayerRecord& record) {
  // Every line but the four texts, at its longest: 4 + 4 numbers of up to
  // 11 bytes and 513 of up to 3, each with CR LF, and the texts' CR LFs.
  constexpr size_t kNumberLinesBytes = 8 * (11 + 2) + 513 * (3 + 2) + 4 * 2;
  const std::string* texts[] = {&record.carried_text0, &record.carried_text1, &record.carried_text2,
                                &record.carried_text3};
  // The room is shared out shortest text first, each taking no more than an
  // even share of what is left: short texts stay whole, the longest is cut.
  size_t kept[std::size(texts)] = {};
  size_t order[std::size(texts)] = {0, 1, 2, 3};
  std::sort(std::begin(order), std::end(order),
            [&texts](size_t a, size_t b) { return texts[a]->size() < texts[b]->size(); });
  size_t room = kMaxRecordFileBytes - kNumberLinesBytes;
  for (size_t i = 0; i < std::size(order); ++i) {
    const size_t t = order[i];
    kept[t] = std::min(texts[t]->size(), room / (std::size(order) - i));
    room -= kept[t];
  }

  std::string out;
  out.reserve(4 * 1024 + kept[0] + kept[1] + kept[2] + kept[3]);
  auto text = [&out, &texts, &kept](size_t t) {
    out.append(*texts[t], 0, kept[t]);
    out += "\r\n";
  };
  auto number = [&out](int64_t n) { out += std::to_string(n); out += "\r\n"; };
  text(0);
  number(record.carried_int1);
  number(record.carried_int2);
  number(record.carried_int3);
  number(record.carried_int4);
  text(1);
  text(2);
  text(3);
  for (uint8_t b : record.carried_bytes) number(b);
  number(record.hi_score);
  number(record.rounds_played);
  number(record.best_combo);
  number(record.best_chain);
  return out;
}

}  // namespace records
