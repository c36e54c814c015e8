/*
 * Finds one integer in INI text by scanning the lines from the top on each call; nothing is parsed
 * ahead or cached. ReadIniText supplies the text and turns a failed read into an empty one, for
 * which the scan falls through to the default.
 */
#include "platform/files/ini_file.h"

#include <cctype>
#include <utility>

#include "platform/files/regular_file.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  size_t e = s.size();
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int32_t ParseInt(std::string_view v) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  // Unsigned arithmetic: overlong values wrap instead of overflowing.
  uint32_t value = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') value = value * 10u + static_cast<uint32_t>(v[i++] - '0');
  // Negating while still unsigned keeps "-2147483648" exact: 0 - 2147483648 wraps to the bit
  // pattern of the lowest int32_t.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

int32_t IniIntFromText(std::string_view text, std::string_view section, std::string_view key,
                       int32_t default_value) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 mark some editors write
  section = Trim(section);
  key = Trim(key);
  bool in_section = false;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    // The last line may lack a newline: npos + 1 would be 0, which removes nothing and repeats
    // that line for ever.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // In "[abc]" the bracket is at 4, so the name takes 3 characters from 1. Without a ']' the
      // rest of the line is the name.
      std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      // Decided anew at each header, so a section that appears twice is searched in both places.
      in_section = EqualNoCase(Trim(name), section);
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (EqualNoCase(Trim(line.substr(0, eq)), key)) return ParseInt(Trim(line.substr(eq + 1)));
  }
  return default_value;
}

std::string ReadIniText(const std::string& path, size_t max_bytes) {
  RegularFileRead file = ReadRegularFile(path, max_bytes);
  return file.read ? std::move(file.bytes) : std::string();
}

}  // namespace platform
