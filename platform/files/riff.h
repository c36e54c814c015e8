#pragma once
// RIFF files: a reader over a disk file or over bytes in memory that descends
// into chunks, ascends out of them and reads their data. A chunk is found
// wherever its header lies inside its parent and the file; the size it claims
// is reported as it is, and may be more than the file holds (a file cut
// short, a writer that streamed). Reads never go beyond the end of the file,
// so a caller compares a size with BytesLeft() before it sizes a buffer from
// it. Loop thread only; a reader serves one caller at a time.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace platform {

constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kFourccRiff = MakeFourcc('R', 'I', 'F', 'F');
constexpr uint32_t kFourccList = MakeFourcc('L', 'I', 'S', 'T');

// Why a reader could not be opened. The numbers appear in the mixer's
// messages ("Failed to open memory file, error=258..."), so they stay as they are.
enum class RiffError : uint32_t {
  None = 0,
  FileNotFound = 257,
  OutOfMemory = 258,  // also: a memory file that claims bytes but has none
  CannotOpen = 259,   // no memory file described
  CannotSeek = 263,
  NotARegularFile = 264,  // a pipe, a device or a folder: refused before a byte is read
};

// Bytes in memory read as a file. They stay valid and unchanged while a
// reader reads them; a memory file does not grow.
struct MemoryFile {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

struct RiffChunk {
  uint32_t id = 0;           // four-character code
  uint32_t size = 0;         // bytes of chunk data (form type included for RIFF and LIST)
  uint32_t form_type = 0;    // form or list type of a RIFF or LIST chunk
  uint32_t data_offset = 0;  // file offset of the chunk's data
};

class RiffReader {
 public:
  // Null when the file cannot be opened or is no regular file, with the
  // reason in `error` when given.
  static std::unique_ptr<RiffReader> OpenFile(const std::string& path, RiffError* error = nullptr);
  // Null for a missing description or one that claims bytes it does not have.
  static std::unique_ptr<RiffReader> OpenMemory(const MemoryFile* file, RiffError* error = nullptr);
  ~RiffReader();
  RiffReader(const RiffReader&) = delete;
  RiffReader& operator=(const RiffReader&) = delete;

  // From the current position, the first RIFF chunk of `form_type` in the
  // file, or the first chunk of `id` inside `parent` (as far as the file
  // goes). The position is left at the chunk's data (after the form type of
  // RIFF and LIST chunks). A chunk that claims more than the file holds ends
  // the search: nothing behind it can be found.
  std::optional<RiffChunk> DescendIntoForm(uint32_t form_type);
  std::optional<RiffChunk> DescendInto(uint32_t id, const RiffChunk& parent);
  // Moves past the end of `chunk` and its pad byte, if its size is odd.
  void Ascend(const RiffChunk& chunk);
  // Reads up to `count` bytes at the position; returns how many were read:
  // fewer at the end of the file, or on a read error.
  uint32_t Read(void* buffer, uint32_t count);
  // Bytes from the position to the end of the file: what a read can still get.
  uint64_t BytesLeft() const { return position_ < size_ ? size_ - position_ : 0; }

 private:
  RiffReader() = default;
  enum class Match { Form, Id };
  std::optional<RiffChunk> Descend(Match match, uint32_t code, uint64_t limit);
  // Reads exactly `count` bytes at `offset`, or nothing.
  bool ReadAt(uint64_t offset, void* out, uint32_t count);

  const uint8_t* memory_ = nullptr;  // a memory file's bytes, or
  FILE* disk_ = nullptr;             // a disk file read through stdio's buffer
  uint64_t size_ = 0;                // known at open: every bound is checked against it
  uint64_t position_ = 0;
};

}  // namespace platform
