#pragma once
// The record file's text format: the reader's rules for lines and numbers,
// and the plain form the writer produces. Both work on bytes in memory, so
// the file handling stays in record_file.cpp and the fuzzer needs no file.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/game_state.h"

namespace records {

// A record is a few kilobytes. A file larger than this is no record, and
// reading it whole could exhaust the memory; what the writer produces always
// fits.
constexpr size_t kMaxRecordFileBytes = size_t{16} * 1024 * 1024;

// Reads a record file's bytes line by line. A line ends at CR LF, at a CR or
// at an LF: a record whose lines an editor ended with LF alone reads as one
// saved with CR LF, and Shift-JIS text never holds the byte 0x0A. A Ctrl-Z byte ends the file.
class RecordReader {
 public:
  // `file_name` only names the file in error messages.
  RecordReader(std::string_view bytes, std::string file_name);

  // Every byte up to the line end, then moves to the next line; empty at the end.
  std::string ReadText();
  // Skips bytes of 0x20 and below (blank lines too), converts the next word
  // of at most 32 bytes ("+", "-", "$" hex) and skips the rest of its line;
  // 0 at the end. Throws platform::Exception on a malformed number.
  int32_t ReadNumber();

 private:
  void SkipLine();

  std::string_view bytes_;
  std::string file_name_;
  size_t pos_ = 0;
  int line_ = 1;  // the line that pos_ stands in, for error messages
};

// Fills the thirteen file fields of `record` in the file's order. A failure
// throws platform::Exception; the fields before the failing line hold what
// was read, the later ones keep their values.
void ParseRecord(std::string_view bytes, const std::string& file_name, world::PlayerRecord& record);

// The 525 lines of the record file, each ending with CR LF. The longest
// carried texts are cut so that the whole stays within
// kMaxRecordFileBytes: a record read with bare LF or CR line ends grows by
// a byte a line when written.
std::string FormatRecord(const world::PlayerRecord& record);

}  // namespace records
