// INI files: names without case, integers as an
// optional sign and leading digits, defaults for whatever is missing.
#include <gtest/gtest.h>

#include "platform/files/ini_file.h"

namespace {

TEST(IniIntFromText, ReadsIntegersAsASignAndLeadingDigits) {
  const char* text =
      "\xEF\xBB\xBF; settings\n"
      "[general]\n"
      "debug=1\n"
      "[Default]\r\n"
      "  Remix = 2 \r\n"
      "WaveBlocks=+4\n"
      "Minus=-17\n"
      "Trailing=512 bytes\n"
      "Letters=x12\n"
      "Empty=\n"
      "Wrap=4294967297\n"
      ";Commented=9\n"
      "NoEquals\n"
      "[Virtual Wave Out]\n"
      "Remix=7\n"
      "[default]\n"
      "Later=5\n";
  struct Case {
    const char* section;
    const char* key;
    int32_t expected;
  } cases[] = {
      {"general", "debug", 1},
      {"default", "remix", 2},          // names without case, spaces trimmed
      {"DEFAULT", "REMIX", 2},
      {"default", "WaveBlocks", 4},     // a plus sign
      {"default", "Minus", -17},
      {"default", "Trailing", 512},     // whatever follows the digits is ignored
      {"default", "Letters", 0},        // no leading digits
      {"default", "Empty", 0},
      {"default", "Wrap", 1},           // wraps at 32 bits
      {"default", "Commented", -99},    // a comment is no key
      {"default", "NoEquals", -99},
      {"default", "Later", 5},          // a section may appear twice
      {"Virtual Wave Out", "Remix", 7},  // names with spaces
      {"general", "Remix", -99},        // keys belong to their section
      {"missing", "debug", -99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IniIntFromText(text, c.section, c.key, -99), c.expected) << c.section << "/" << c.key;
  }
}

TEST(ReadIniText, AFileThatCannotBeReadGivesAnEmptyText) {
  EXPECT_EQ(platform::ReadIniText("/nonexistent/mixer.ini", 1024), "");
}

}  // namespace
