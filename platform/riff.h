#pragma once
// RIFF files: open a buffered file or a read-only memory file, descend into
// chunks, ascend out of them, read. Reads never go beyond the data: a chunk
// that claims more bytes than remain in its parent (or in the file) is not
// found, so a caller never sizes a buffer from a size the data cannot back.
// Loop thread only; a handle is used by one caller at a time.
#include <cstdint>

namespace platform {

constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t kFourccRiff = MakeFourcc('R', 'I', 'F', 'F');
constexpr uint32_t kFourccList = MakeFourcc('L', 'I', 'S', 'T');
constexpr uint32_t kFourccMem = MakeFourcc('M', 'E', 'M', ' ');

// Open flags.
constexpr uint32_t MMIO_READ = 0x0000;
constexpr uint32_t MMIO_ALLOCBUF = 0x00010000;  // buffered reads of a disk file
// Descend flags.
constexpr uint32_t MMIO_FINDCHUNK = 0x0010;
constexpr uint32_t MMIO_FINDRIFF = 0x0020;
constexpr uint32_t MMIO_FINDLIST = 0x0040;

// Result codes (0 is success).
constexpr uint32_t MMIOERR_FILENOTFOUND = 257;
constexpr uint32_t MMIOERR_OUTOFMEMORY = 258;
constexpr uint32_t MMIOERR_CANNOTOPEN = 259;
constexpr uint32_t MMIOERR_CANNOTREAD = 261;
constexpr uint32_t MMIOERR_CANNOTSEEK = 263;
constexpr uint32_t MMIOERR_CHUNKNOTFOUND = 265;
constexpr uint32_t MMIOERR_INVALIDFILE = 272;

// Describes a memory file to mmioOpen (no file name): `buffer` holds `size`
// bytes that stay valid and unchanged until mmioClose. Files do not grow.
// mmioOpen puts its error code in `error` when it fails.
struct MmioInfo {
  uint32_t io_proc = kFourccMem;  // only memory files are supported this way
  const uint8_t* buffer = nullptr;
  uint32_t size = 0;
  uint32_t error = 0;
};

struct MmCkInfo {
  uint32_t ckid = 0;         // chunk id
  uint32_t cksize = 0;       // bytes of chunk data (form type included for RIFF and LIST)
  uint32_t fcc_type = 0;     // form or list type of a RIFF or LIST chunk
  uint32_t data_offset = 0;  // file offset of the chunk's data
};

class MmioFile;
using Hmmio = MmioFile*;

// With a file name: opens the file for reading (`info` may be null and then
// receives nothing). Without one: opens the memory file `info` describes.
// Returns null on failure, with the code in `info->error` when given.
Hmmio mmioOpen(const char* file_name, MmioInfo* info, uint32_t flags);
// Finds a chunk from the current position, within `parent` when given:
// MMIO_FINDRIFF / MMIO_FINDLIST a RIFF / LIST chunk of form type ck->fcc_type,
// MMIO_FINDCHUNK a chunk of id ck->ckid, no flag the next chunk. Fills `ck`
// and leaves the position at its data (after the form type of RIFF and LIST).
uint32_t mmioDescend(Hmmio file, MmCkInfo* ck, const MmCkInfo* parent, uint32_t flags);
// Moves past the end of `ck` (and its pad byte, for an odd size).
uint32_t mmioAscend(Hmmio file, MmCkInfo* ck, uint32_t flags);
// Reads up to `count` bytes; returns the number read (0 at the end), or -1.
int32_t mmioRead(Hmmio file, void* buffer, int32_t count);
uint32_t mmioClose(Hmmio file, uint32_t flags);

}  // namespace platform
