// The RIFF reader over memory and disk files: chunks are found, skipped with
// their pad bytes, and never read beyond the data.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/riff.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Lays the value out low byte first, as RIFF stores sizes: 6 becomes 06 00 00 00, whatever the
// host's own byte order.
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The default of claimed is a marker for "write the real body size"; another value goes into the
// size field unchecked, which is how the tests build chunks that lie. An odd body gets a pad byte
// that the size does not count: 3 bytes of body give a size field of 3 and 12 bytes in all.
Bytes Chunk(const char* id, const Bytes& body, uint32_t claimed = 0xFFFFFFFF) {
  Bytes b(id, id + 4);
  Put32(b, claimed == 0xFFFFFFFF ? static_cast<uint32_t>(body.size()) : claimed);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}

// The form type is the first four bytes of the body, so the size field counts it along with the
// children and their pad bytes.
Bytes Form(const char* id, const char* type, const std::vector<Bytes>& chunks) {
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk(id, body);
}

// A memory file whose handle reads from bytes through info.buffer. Both have to outlive the
// handle, so the destructor closes it before the members go away.
struct Memory {
  Bytes bytes;
  MmioInfo info;
  Hmmio file = nullptr;
  explicit Memory(Bytes b) : bytes(std::move(b)) {
    info.buffer = bytes.data();
    info.size = static_cast<uint32_t>(bytes.size());
    file = mmioOpen(nullptr, &info, MMIO_READ);
  }
  ~Memory() {
    if (file != nullptr) mmioClose(file, 0);
  }
};

// Builds the search key for MMIO_FINDCHUNK, which matches on ckid; Type below does the same for
// forms and lists, which match on fcc_type.
MmCkInfo Id(const char* id) {
  MmCkInfo ck;
  ck.ckid = MakeFourcc(id[0], id[1], id[2], id[3]);
  return ck;
}

MmCkInfo Type(const char* type) {
  MmCkInfo ck;
  ck.fcc_type = MakeFourcc(type[0], type[1], type[2], type[3]);
  return ck;
}

TEST(Riff, FindsFormsAndChunksSkippingOthersAndTheirPadBytes) {
  Bytes bytes = Form("RIFF", "AVI ", {Chunk("junk", {1, 2})});  // 22 bytes
  // The "odd " chunk takes 8 + 3 + 1 = 12 bytes. A reader that stepped over 11 would look for the
  // LIST header one byte early and miss everything after it.
  Bytes wave = Form("RIFF", "WAVE", {Chunk("odd ", {9, 9, 9}), Form("LIST", "INFO", {Chunk("ISFT", {1})}),
                                     Chunk("data", {5, 6, 7, 8})});
  bytes.insert(bytes.end(), wave.begin(), wave.end());
  Memory m(bytes);
  ASSERT_NE(m.file, nullptr);

  MmCkInfo riff = Type("WAVE");
  ASSERT_EQ(mmioDescend(m.file, &riff, nullptr, MMIO_FINDRIFF), 0u);  // the AVI form is passed over
  EXPECT_EQ(riff.ckid, kFourccRiff);
  // The WAVE form starts at byte 22, and its data offset lies just past the 8-byte header, on the
  // form type.
  EXPECT_EQ(riff.data_offset, 22u + 8u);

  MmCkInfo list = Type("INFO");
  ASSERT_EQ(mmioDescend(m.file, &list, &riff, MMIO_FINDLIST), 0u);
  MmCkInfo inner;
  ASSERT_EQ(mmioDescend(m.file, &inner, &list, 0), 0u);
  EXPECT_EQ(inner.ckid, MakeFourcc('I', 'S', 'F', 'T'));
  // Ascending goes from the innermost chunk outwards. It leaves the file just after the list,
  // where the search for "data" goes on.
  ASSERT_EQ(mmioAscend(m.file, &inner, 0), 0u);
  ASSERT_EQ(mmioAscend(m.file, &list, 0), 0u);

  MmCkInfo data = Id("data");
  ASSERT_EQ(mmioDescend(m.file, &data, &riff, MMIO_FINDCHUNK), 0u);
  EXPECT_EQ(data.cksize, 4u);
  uint8_t out[8] = {};
  EXPECT_EQ(mmioRead(m.file, out, 8), 4);  // the file ends after 4 bytes
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{5, 6, 7, 8}));
  EXPECT_EQ(mmioRead(m.file, out, 8), 0);

  MmCkInfo missing = Id("fmt ");
  EXPECT_NE(mmioDescend(m.file, &missing, &riff, MMIO_FINDCHUNK), 0u);
}

TEST(Riff, AChunkClaimingMoreThanRemainsIsNotFound) {
  // A "data" chunk that claims a megabyte in a file of a few bytes; then one
  // that fits the file but not its parent.
  Memory big(Form("RIFF", "WAVE", {Chunk("data", {1, 2, 3, 4}, 1 << 20)}));
  MmCkInfo riff = Type("WAVE");
  ASSERT_EQ(mmioDescend(big.file, &riff, nullptr, MMIO_FINDRIFF), 0u);
  MmCkInfo claimed = Id("data");
  EXPECT_NE(mmioDescend(big.file, &claimed, &riff, MMIO_FINDCHUNK), 0u);

  Bytes inner = Form("RIFF", "WAVE", {Chunk("data", {1, 2, 3, 4}, 6)});
  // The low byte of the form's size drops from 16 to 12, which is 4 for the type plus 8 for the
  // header. The two bytes added below give the file the 6 that the data chunk claims, so the
  // parent's end is the one limit it breaks.
  inner[4] = 12;  // the form claims the type and the data chunk's header only
  inner.push_back(0);
  inner.push_back(0);
  Memory parent(inner);
  // A successful descend fills the structure in, so the search key is built afresh before the next
  // file.
  riff = Type("WAVE");
  ASSERT_EQ(mmioDescend(parent.file, &riff, nullptr, MMIO_FINDRIFF), 0u);
  MmCkInfo data = Id("data");
  EXPECT_NE(mmioDescend(parent.file, &data, &riff, MMIO_FINDCHUNK), 0u);

  // A RIFF header cut short of its form type.
  Memory cut(Bytes{'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'});
  riff = Type("WAVE");
  EXPECT_NE(mmioDescend(cut.file, &riff, nullptr, MMIO_FINDRIFF), 0u);
}

TEST(Riff, OpensDiskFilesAndReportsWhatCannotBeOpened) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("riff_test_" + std::to_string(::getpid()) + ".wav")).string();
  Bytes bytes = Form("RIFF", "WAVE", {Chunk("data", {42, 43, 44})});
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before mmioOpen reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Hmmio file = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(file, nullptr);
  MmCkInfo riff = Type("WAVE");
  ASSERT_EQ(mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF), 0u);
  MmCkInfo data = Id("data");
  ASSERT_EQ(mmioDescend(file, &data, &riff, MMIO_FINDCHUNK), 0u);
  uint8_t out[3] = {};
  EXPECT_EQ(mmioRead(file, out, 3), 3);
  EXPECT_EQ(out[2], 44);
  EXPECT_EQ(mmioClose(file, 0), 0u);
  // Removing the file also sets up the next check, which opens the same path and expects it to be
  // missing.
  std::filesystem::remove(path);

  MmioInfo info;
  EXPECT_EQ(mmioOpen(path.c_str(), &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.error, MMIOERR_FILENOTFOUND);
  info = MmioInfo{};
  info.size = 10;  // bytes claimed with no buffer
  EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), nullptr);
  EXPECT_NE(info.error, 0u);
  info = MmioInfo{};
  Hmmio empty = mmioOpen(nullptr, &info, MMIO_READ);  // an empty memory file opens and holds nothing
  ASSERT_NE(empty, nullptr);
  riff = Type("WAVE");
  EXPECT_NE(mmioDescend(empty, &riff, nullptr, MMIO_FINDRIFF), 0u);
  mmioClose(empty, 0);
}

}  // namespace
