// The RIFF reader over memory and disk files: chunks are found, skipped with
// their pad bytes, and never read beyond the data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/riff.h"
#include "support/child_process.h"
#include "support/riff_bytes.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using support::Bytes;
using support::ChunkBytes;
using support::FormBytes;

constexpr uint32_t Fourcc(const char* code) { return MakeFourcc(code[0], code[1], code[2], code[3]); }

// A reader over bytes the test keeps alive.
struct Memory {
  Bytes bytes;
  MemoryFile file;
  std::unique_ptr<RiffReader> reader;
  explicit Memory(Bytes b) : bytes(std::move(b)) {
    file.bytes = bytes.data();
    file.size = static_cast<uint32_t>(bytes.size());
    reader = RiffReader::OpenMemory(&file);
  }
};

TEST(Riff, FindsFormsAndChunksSkippingOthersAndTheirPadBytes) {
  Bytes bytes = FormBytes("RIFF", "AVI ", {ChunkBytes("junk", {1, 2})});  // 22 bytes
  Bytes wave = FormBytes("RIFF", "WAVE", {ChunkBytes("odd ", {9, 9, 9}), FormBytes("LIST", "INFO", {ChunkBytes("ISFT", {1})}),
                                          ChunkBytes("data", {5, 6, 7, 8})});
  bytes.insert(bytes.end(), wave.begin(), wave.end());
  Memory m(bytes);
  ASSERT_NE(m.reader, nullptr);
  RiffReader& reader = *m.reader;

  const std::optional<RiffChunk> riff = reader.DescendIntoForm(Fourcc("WAVE"));  // the AVI form is passed over
  ASSERT_TRUE(riff);
  EXPECT_EQ(riff->id, kFourccRiff);
  EXPECT_EQ(riff->data_offset, 22u + 8u);

  // A list is entered past its type; what it holds is found inside it.
  const std::optional<RiffChunk> list = reader.DescendInto(kFourccList, *riff);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->form_type, Fourcc("INFO"));
  const std::optional<RiffChunk> inner = reader.DescendInto(Fourcc("ISFT"), *list);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->size, 1u);
  reader.Ascend(*inner);
  reader.Ascend(*list);

  const std::optional<RiffChunk> data = reader.DescendInto(Fourcc("data"), *riff);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size, 4u);
  uint8_t out[8] = {};
  EXPECT_EQ(reader.Read(out, 8), 4u);  // the file ends after 4 bytes
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{5, 6, 7, 8}));
  EXPECT_EQ(reader.Read(out, 8), 0u);

  EXPECT_FALSE(reader.DescendInto(Fourcc("fmt "), *riff));
}

TEST(Riff, AChunkIsFoundWhateverItClaimsAndReadOnlyAsFarAsTheFileGoes) {
  // A "data" chunk that claims a megabyte in a file that holds four bytes of it.
  Memory big(FormBytes("RIFF", "WAVE", {ChunkBytes("data", {1, 2, 3, 4}, 1 << 20)}));
  std::optional<RiffChunk> riff = big.reader->DescendIntoForm(Fourcc("WAVE"));
  ASSERT_TRUE(riff);
  std::optional<RiffChunk> data = big.reader->DescendInto(Fourcc("data"), *riff);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size, 1u << 20);
  EXPECT_EQ(big.reader->BytesLeft(), 4u);
  uint8_t out[8] = {};
  EXPECT_EQ(big.reader->Read(out, sizeof out), 4u);
  EXPECT_EQ(big.reader->Read(out, sizeof out), 0u);

  // Nothing behind such a chunk can be reached.
  Memory hidden(FormBytes("RIFF", "WAVE", {ChunkBytes("junk", {1, 2}, 1 << 20), ChunkBytes("data", {3})}));
  riff = hidden.reader->DescendIntoForm(Fourcc("WAVE"));
  ASSERT_TRUE(riff);
  EXPECT_FALSE(hidden.reader->DescendInto(Fourcc("data"), *riff));

  // A form that claims more than the file holds is searched to the file's
  // end; a chunk that starts inside its form is read to the chunk's end.
  Bytes streamed = FormBytes("RIFF", "WAVE", {ChunkBytes("junk", {1, 2}), ChunkBytes("data", {5, 6, 7, 8})});
  for (std::size_t i = 4; i < 8; ++i) streamed[i] = 0xFF;
  Bytes short_form = FormBytes("RIFF", "WAVE", {ChunkBytes("data", {5, 6, 7, 8})});
  short_form[4] = 12;  // the form claims its type and the data chunk's header only
  for (const Bytes& bytes : {streamed, short_form}) {
    Memory m(bytes);
    riff = m.reader->DescendIntoForm(Fourcc("WAVE"));
    ASSERT_TRUE(riff);
    data = m.reader->DescendInto(Fourcc("data"), *riff);
    ASSERT_TRUE(data);
    EXPECT_EQ(m.reader->Read(out, sizeof out), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{5, 6, 7, 8}));
  }

  // A RIFF header cut short of its form type.
  Memory cut(Bytes{'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'});
  EXPECT_FALSE(cut.reader->DescendIntoForm(Fourcc("WAVE")));
}

// A pipe or a device in a wave's place is refused at once: opened plainly,
// a pipe would hold the start up for ever. Run in a child process, so that a
// hang fails the test instead of stopping it.
TEST(Riff, OnlyARegularFileIsOpened) {
  const support::TempFolder folder("riff-test");
  const std::filesystem::path pipe = folder / "pan.wav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  for (const std::string& path : {pipe.string(), std::string("/dev/zero"), folder.Path().string()}) {
    SCOPED_TRACE(path);
    const support::ChildOutcome outcome = support::RunInChild([&] {
      RiffError error = RiffError::None;
      const bool opened = RiffReader::OpenFile(path, &error) != nullptr;
      return std::string(opened ? "opened" : "refused") + " " + std::to_string(static_cast<uint32_t>(error));
    });
    EXPECT_TRUE(outcome.finished) << "the open hung";
    EXPECT_EQ(outcome.text, "refused " + std::to_string(static_cast<uint32_t>(RiffError::NotARegularFile)));
  }
}

TEST(Riff, OpensDiskFilesAndReportsWhatCannotBeOpened) {
  const support::TempFolder folder("riff-test");
  const std::string path = (folder / "pan.wav").string();
  Bytes bytes = FormBytes("RIFF", "WAVE", {ChunkBytes("data", {42, 43, 44})});
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
  std::unique_ptr<RiffReader> file = RiffReader::OpenFile(path);
  ASSERT_NE(file, nullptr);
  const std::optional<RiffChunk> riff = file->DescendIntoForm(Fourcc("WAVE"));
  ASSERT_TRUE(riff);
  ASSERT_TRUE(file->DescendInto(Fourcc("data"), *riff));
  uint8_t out[3] = {};
  EXPECT_EQ(file->Read(out, 3), 3u);
  EXPECT_EQ(out[2], 44);
  file.reset();
  std::filesystem::remove(path);

  RiffError error = RiffError::None;
  EXPECT_EQ(RiffReader::OpenFile(path, &error), nullptr);
  EXPECT_EQ(error, RiffError::FileNotFound);
  MemoryFile claimed;
  claimed.size = 10;  // bytes claimed with none there
  EXPECT_EQ(RiffReader::OpenMemory(&claimed, &error), nullptr);
  EXPECT_EQ(error, RiffError::OutOfMemory);
  EXPECT_EQ(RiffReader::OpenMemory(nullptr, &error), nullptr);
  EXPECT_EQ(error, RiffError::CannotOpen);
  const MemoryFile nothing;
  std::unique_ptr<RiffReader> empty = RiffReader::OpenMemory(&nothing, &error);  // opens and holds nothing
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(error, RiffError::None);
  EXPECT_FALSE(empty->DescendIntoForm(Fourcc("WAVE")));
}

}  // namespace
}  // namespace platform
