#pragma once
// INI files: text files of "[section]" headers and "key=value" lines, read
// for integer values. Nothing is ever written. Any thread: no state is kept
// between calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The integer of `key` in `section` of the INI text. Section and key
// names are compared without case and without the spaces around them; the
// first section of that name that holds the key wins. The value is an
// optional sign followed by decimal digits; whatever follows the digits is
// ignored, a value without leading digits is 0, and a value beyond 32 bits
// wraps. A missing section or key gives `default_value`.
int32_t IniIntFromText(std::string_view text, std::string_view section, std::string_view key,
                       int32_t default_value);

// The whole text of a small INI file, read at once. Only a regular file of at
// most `max_bytes` is read; anything else (missing, a folder, a device, a
// pipe, unreadable, larger) gives an empty text, in which every key has its
// default, so a name that stands for no INI file can neither stop nor stall
// its reader.
std::string ReadIniText(const std::string& path, size_t max_bytes);

}  // namespace platform
