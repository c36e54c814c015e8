/*
 * Walks the chunks of a RIFF file, in memory or on disk, through one file object that hides which
 * of the two it is. mmioOpen fixes the source and its size; the later calls share the object's
 * position. mmioDescend searches from there and leaves it at a chunk's data, mmioRead moves it on
 * by what it read, and mmioAscend uses the offset and size stored by mmioDescend to jump behind
 * the chunk, ready for the next search.
 */
#include "platform/riff.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace platform {

// A memory file reads from the caller's buffer; a disk file through stdio's
// buffer. Either way the size is known at open, so every bound is checked
// against it before reading.
class MmioFile {
 public:
  const uint8_t* memory = nullptr;
  FILE* disk = nullptr;
  uint64_t size = 0;
  // Kept apart from the stream's own offset: ReadAt seeks before each disk read, so a search can
  // probe ahead without moving this.
  uint64_t position = 0;

  // Reads exactly `count` bytes at `offset`, or nothing.
  bool ReadAt(uint64_t offset, void* out, uint32_t count) {
    // The offset is tested first, or the unsigned subtraction would wrap for an offset beyond the
    // end.
    if (offset > size || size - offset < count) return false;
    if (memory != nullptr) {
      if (count > 0) std::memcpy(out, memory + offset, count);
      return true;
    }
    // An empty memory file may have a null buffer and so no source at all; its size of 0 admits
    // only a zero count, which must end here before the null stream is used.
    if (count == 0) return true;
    if (fseeko(disk, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return fread(out, 1, count, disk) == count;
  }
};

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

Hmmio mmioOpen(const char* file_name, MmioInfo* info, uint32_t /*flags*/) {
  auto fail = [info](uint32_t code) -> Hmmio {
    if (info != nullptr) info->error = code;
    return nullptr;
  };
  if (file_name == nullptr) {
    if (info == nullptr || info->io_proc != kFourccMem) return fail(MMIOERR_CANNOTOPEN);
    if (info->buffer == nullptr && info->size != 0) return fail(MMIOERR_OUTOFMEMORY);
    auto* file = new (std::nothrow) MmioFile;
    if (file == nullptr) return fail(MMIOERR_OUTOFMEMORY);
    file->memory = info->buffer;
    file->size = info->size;
    info->error = 0;
    return file;
  }
  FILE* disk = fopen(file_name, "rb");
  if (disk == nullptr) return fail(MMIOERR_FILENOTFOUND);
  off_t end = -1;
  if (fseeko(disk, 0, SEEK_END) == 0) end = ftello(disk);
  if (end < 0) {
    fclose(disk);
    return fail(MMIOERR_CANNOTSEEK);
  }
  auto* file = new (std::nothrow) MmioFile;
  if (file == nullptr) {
    fclose(disk);
    return fail(MMIOERR_OUTOFMEMORY);
  }
  file->disk = disk;
  // RIFF offsets are 32-bit: anything past 4 GiB cannot belong to a chunk.
  file->size = static_cast<uint64_t>(end) > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint64_t>(end);
  if (info != nullptr) info->error = 0;
  return file;
}

// `ck` carries the wanted id or type in and the chunk found out. It and the file position are
// written only on a match, so a failed search leaves both as they were.
uint32_t mmioDescend(Hmmio file, MmCkInfo* ck, const MmCkInfo* parent, uint32_t flags) {
  if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTREAD;
  uint64_t limit = file->size;
  if (parent != nullptr) limit = static_cast<uint64_t>(parent->data_offset) + parent->cksize;
  if (limit > file->size) limit = file->size;
  uint64_t pos = file->position;
  // An odd last chunk without its pad byte puts pos one past limit, so pos < limit must be tested
  // before the subtraction.
  while (pos < limit && limit - pos >= 8) {
    uint8_t head[12];
    if (!file->ReadAt(pos, head, 8)) break;
    MmCkInfo found;
    found.ckid = Le32(head);
    found.cksize = Le32(head + 4);
    found.data_offset = static_cast<uint32_t>(pos + 8);
    const uint64_t data_end = pos + 8 + found.cksize;
    // A chunk that claims more than what remains is broken: neither it nor
    // anything behind it can be trusted.
    if (data_end > limit) return MMIOERR_CHUNKNOTFOUND;
    const bool has_type = found.ckid == kFourccRiff || found.ckid == kFourccList;
    if (has_type) {
      if (found.cksize < 4 || !file->ReadAt(pos + 8, head + 8, 4)) return MMIOERR_CHUNKNOTFOUND;
      found.fcc_type = Le32(head + 8);
    }
    bool match;
    if (flags & MMIO_FINDRIFF) {
      match = found.ckid == kFourccRiff && found.fcc_type == ck->fcc_type;
    } else if (flags & MMIO_FINDLIST) {
      match = found.ckid == kFourccList && found.fcc_type == ck->fcc_type;
    } else if (flags & MMIO_FINDCHUNK) {
      match = found.ckid == ck->ckid;
    } else {
      match = true;
    }
    if (match) {
      *ck = found;
      file->position = pos + 8 + (has_type ? 4 : 0);
      return 0;
    }
    // Skips the pad byte of an odd size: a header at 12 with size 5 ends at 25, so the next one is
    // at 26. An unmatched list is jumped over whole, its contents not searched.
    pos = data_end + (found.cksize & 1);
  }
  return MMIOERR_CHUNKNOTFOUND;
}

uint32_t mmioAscend(Hmmio file, MmCkInfo* ck, uint32_t /*flags*/) {
  if (file == nullptr || ck == nullptr) return MMIOERR_CANNOTSEEK;
  uint64_t end = static_cast<uint64_t>(ck->data_offset) + ck->cksize + (ck->cksize & 1);
  file->position = end;
  return 0;
}

int32_t mmioRead(Hmmio file, void* buffer, int32_t count) {
  if (file == nullptr || count < 0) return -1;
  uint64_t left = file->position < file->size ? file->size - file->position : 0;
  // A read near the end is shortened: at position 8 of 10 bytes, a count of 4 gives 2. n never
  // exceeds count, so it fits the int32_t result.
  uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(count) < left ? count : left);
  if (!file->ReadAt(file->position, buffer, n)) return -1;
  file->position += n;
  return static_cast<int32_t>(n);
}

// Frees the file object and its stream, if any; a memory file's buffer stays the caller's.
uint32_t mmioClose(Hmmio file, uint32_t /*flags*/) {
  if (file == nullptr) return MMIOERR_CANNOTREAD;
  if (file->disk != nullptr) fclose(file->disk);
  delete file;
  return 0;
}

}  // namespace platform
