/*
 * Decides which player ids and names are accepted. Check turns a name from UTF-8 into UTF-16 for
 * ICU, normalises it, counts its characters, and turns it back into UTF-8 to search it for refused
 * words. The caller gets the normalised text, so that is the form to store and show.
 */
#include "server/player_names.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace server {

namespace {

constexpr std::size_t kLongestPlayerId = 64;
constexpr int32_t kLongestName = 12;
// Far more than twelve characters of anything: longer input is refused unread.
constexpr std::size_t kLongestNameBytes = 256;

// tolower is undefined for negative values, hence the unsigned char. In the default "C" locale it
// changes ASCII letters only, which leaves the bytes of multi-byte UTF-8 characters whole.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool IsPlayerId(const std::string& id) {
  return !id.empty() && id.size() <= kLongestPlayerId &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

NameRules NameRules::FromFile(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("Cannot read the refused words \"" + file + "\"");
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Lowered here because Check compares against a lowered name; a word with a capital would
    // never match.
    words.push_back(Lower(line));
  }
  return NameRules(std::move(words));
}

std::optional<std::string> NameRules::Check(const std::string& name, std::string& why) const {
  if (name.empty() || name.size() > kLongestNameBytes) {
    why = "a name is 1 to 12 characters";
    return std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // With no buffer, ICU only measures: it sets `units` and reports an overflow, which is the
  // expected result here and not a failure.
  u_strFromUTF8(nullptr, 0, &units, name.data(), static_cast<int32_t>(name.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    why = "the name is not UTF-8";
    return std::nullopt;
  }
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  // ICU functions do nothing when handed a failed status, so the overflow must be cleared first.
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), units, nullptr, name.data(), static_cast<int32_t>(name.size()), &status);
  if (U_FAILURE(status)) {
    why = "the name is not UTF-8";
    return std::nullopt;
  }
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  // NFC can make UTF-16 text up to three times as long, so this always has room.
  std::u16string normal(wide.size() * 3 + 8, u'\0');
  const int32_t normal_units = unorm2_normalize(nfc, wide.data(), static_cast<int32_t>(wide.size()), normal.data(),
                                                static_cast<int32_t>(normal.size()), &status);
  if (U_FAILURE(status)) {
    why = "the name cannot be normalised";
    return std::nullopt;
  }
  normal.resize(static_cast<std::size_t>(normal_units));

  int32_t characters = 0;
  for (int32_t at = 0; at < normal_units;) {
    UChar32 c;
    // Moves `at` by one or two units, so a character outside the 16-bit range, such as an emoji,
    // counts once. Counting after normalising makes "e" with a combining acute one character, not
    // two.
    U16_NEXT(normal.data(), at, normal_units, c);
    if (u_iscntrl(c) || u_charType(c) == U_FORMAT_CHAR || c == 0xFFFD) {
      why = "the name holds a control character";
      return std::nullopt;
    }
    ++characters;
  }
  if (characters < 1 || characters > kLongestName) {
    why = "a name is 1 to 12 characters";
    return std::nullopt;
  }
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units.
  std::string shown(static_cast<std::size_t>(normal_units) * 3 + 4, '\0');
  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(shown.data(), static_cast<int32_t>(shown.size()), &bytes, normal.data(), normal_units, &status);
  shown.resize(static_cast<std::size_t>(bytes));
  const std::string lower = Lower(shown);
  for (const std::string& word : refused_) {
    // Matches anywhere in the name, so the word "bad" also refuses "Sinbad". An empty word would
    // be found in every name, so it is passed over.
    if (!word.empty() && lower.find(word) != std::string::npos) {
      why = "the name holds a word this board refuses";
      return std::nullopt;
    }
  }
  return shown;
}

}  // namespace server
