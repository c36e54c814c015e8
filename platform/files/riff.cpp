/*
 * Walks RIFF chunks in a disk file or a block of memory through one shared position. Descend,
 * Ascend and Read move that position, and ReadAt fetches the bytes for them behind a bounds check.
 * A caller descends into a form, then into a chunk, reads its data and ascends from it before
 * searching for the next sibling; without that step the search would take chunk data for headers.
 */
#include "platform/files/riff.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "platform/files/regular_file.h"

namespace platform {

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

std::unique_ptr<RiffReader> Fail(RiffError* error, RiffError code) {
  if (error != nullptr) *error = code;
  return nullptr;
}

}  // namespace

std::unique_ptr<RiffReader> RiffReader::OpenMemory(const MemoryFile* file, RiffError* error) {
  if (file == nullptr) return Fail(error, RiffError::CannotOpen);
  if (file->bytes == nullptr && file->size != 0) return Fail(error, RiffError::OutOfMemory);
  std::unique_ptr<RiffReader> reader(new (std::nothrow) RiffReader);
  if (!reader) return Fail(error, RiffError::OutOfMemory);
  reader->memory_ = file->bytes;
  reader->size_ = file->size;
  if (error != nullptr) *error = RiffError::None;
  return reader;
}

std::unique_ptr<RiffReader> RiffReader::OpenFile(const std::string& path, RiffError* error) {
  std::string why;
  bool not_regular = false;
  const int fd = OpenRegularFile(path, why, &not_regular);
  if (fd < 0) return Fail(error, not_regular ? RiffError::NotARegularFile : RiffError::FileNotFound);
  FILE* disk = fdopen(fd, "rb");
  if (disk == nullptr) {
    ::close(fd);
    return Fail(error, RiffError::FileNotFound);
  }
  off_t end = -1;
  if (fseeko(disk, 0, SEEK_END) == 0) end = ftello(disk);
  if (end < 0) {
    fclose(disk);
    return Fail(error, RiffError::CannotSeek);
  }
  std::unique_ptr<RiffReader> reader(new (std::nothrow) RiffReader);
  if (!reader) {
    fclose(disk);
    return Fail(error, RiffError::OutOfMemory);
  }
  // From here the reader owns the stream, and its destructor closes it together with the
  // descriptor.
  reader->disk_ = disk;
  // RIFF offsets are 32-bit: anything past 4 GiB cannot belong to a chunk.
  reader->size_ = static_cast<uint64_t>(end) > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint64_t>(end);
  if (error != nullptr) *error = RiffError::None;
  return reader;
}

RiffReader::~RiffReader() {
  if (disk_ != nullptr) fclose(disk_);
}

bool RiffReader::ReadAt(uint64_t offset, void* out, uint32_t count) {
  // The first test keeps the subtraction from wrapping; comparing what is left avoids a sum that
  // could overflow.
  if (offset > size_ || size_ - offset < count) return false;
  if (memory_ != nullptr) {
    if (count > 0) std::memcpy(out, memory_ + offset, count);
    return true;
  }
  if (count == 0) return true;
  if (disk_ == nullptr || fseeko(disk_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return fread(out, 1, count, disk_) == count;
}

std::optional<RiffChunk> RiffReader::DescendIntoForm(uint32_t form_type) {
  return Descend(Match::Form, form_type, size_);
}

std::optional<RiffChunk> RiffReader::DescendInto(uint32_t id, const RiffChunk& parent) {
  // The size counts from data_offset, form type included, so this is the parent's end even though
  // the search starts 4 bytes in. The sum is made in 64 bits because a claimed size near 4 GiB
  // would wrap in 32.
  return Descend(Match::Id, id, static_cast<uint64_t>(parent.data_offset) + parent.size);
}

std::optional<RiffChunk> RiffReader::Descend(Match match, uint32_t code, uint64_t limit) {
  // A parent may claim more than the file holds; the file's end bounds the search.
  if (limit > size_) limit = size_;
  uint64_t pos = position_;
  while (pos < limit && limit - pos >= 8) {
    uint8_t head[12];
    if (!ReadAt(pos, head, 8)) break;
    RiffChunk found;
    found.id = Le32(head);
    found.size = Le32(head + 4);
    // Fits in 32 bits: pos + 8 is at most `limit`, which the file size caps at 0xFFFFFFFF.
    found.data_offset = static_cast<uint32_t>(pos + 8);
    const uint64_t data_end = pos + 8 + found.size;
    const bool has_type = found.id == kFourccRiff || found.id == kFourccList;
    if (has_type) {
      if (found.size < 4 || !ReadAt(pos + 8, head + 8, 4)) return std::nullopt;
      found.form_type = Le32(head + 8);
    }
    const bool matches =
        match == Match::Form ? found.id == kFourccRiff && found.form_type == code : found.id == code;
    if (matches) {
      // A RIFF header at 0 leaves the position at 12, on the header of its first inner chunk.
      position_ = pos + 8 + (has_type ? 4 : 0);
      return found;
    }
    // Past a chunk that claims more than the file holds, pos lies past the
    // limit and the search ends.
    pos = data_end + (found.size & 1);
  }
  // The position has not moved, so another id can be sought from the same place.
  return std::nullopt;
}

void RiffReader::Ascend(const RiffChunk& chunk) {
  // With data at 20 and a size of 5 the data ends at 25 and the next header is at 26. The result
  // may lie past the end of the file; Read then returns 0 and Descend finds nothing.
  position_ = static_cast<uint64_t>(chunk.data_offset) + chunk.size + (chunk.size & 1);
}

uint32_t RiffReader::Read(void* buffer, uint32_t count) {
  const uint64_t left = position_ < size_ ? size_ - position_ : 0;
  const uint32_t n = static_cast<uint32_t>(count < left ? count : left);
  // A failed read leaves the position where it was.
  if (!ReadAt(position_, buffer, n)) return 0;
  position_ += n;
  return n;
}

}  // namespace platform
