// Loading and saving BMP files: tiny fixtures written by the test itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gfx/bitmap.h"
#include "support/child_process.h"
#include "support/error_message.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct BitmapFiles : ::testing::Test {
  const support::TempFolder folder{"bitmap-test"};
  const fs::path& dir = folder.Path();
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return path.string();
  }
};

void Put(std::vector<uint8_t>& out, std::size_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back((value >> (8 * i)) & 0xFF);
}

// A BMP with a 40-byte info header; `rows` are already laid out as stored.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out{'B', 'M'};
  const uint32_t offset = 54 + 4 * static_cast<uint32_t>(palette.size());
  Put(out, offset + rows.size(), 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, 40, 4);
  Put(out, static_cast<uint32_t>(width), 4);
  Put(out, static_cast<uint32_t>(height), 4);
  Put(out, 1, 2);
  Put(out, bits, 2);
  Put(out, 0, 4);  // no compression
  Put(out, rows.size(), 4);
  Put(out, 2835, 4);
  Put(out, 2835, 4);
  Put(out, palette.size(), 4);
  Put(out, 0, 4);
  for (uint32_t c : palette) Put(out, c, 4);  // stored B, G, R, 0
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

TEST_F(BitmapFiles, Loads24BitBottomUpWithRowPadding) {
  // 3 x 2; stored bottom row first, each row padded from 9 to 12 bytes. Bytes are B, G, R.
  const std::vector<uint8_t> rows{
      255, 255, 255, 0, 0, 0, 30, 20, 10, 0, 0, 0,  // bottom: white, black, (R10 G20 B30)
      0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,     // top: red, green, blue
  };
  Bitmap b;
  b.LoadFromFile(Write("rgb.bmp", Bmp(3, 2, 24, {}, rows)));
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixel(0, 0), 0x0000FFu);  // red is the low byte
  EXPECT_EQ(b.Pixel(1, 0), 0x00FF00u);
  EXPECT_EQ(b.Pixel(2, 0), 0xFF0000u);
  EXPECT_EQ(b.Pixel(0, 1), 0xFFFFFFu);
  EXPECT_EQ(b.Pixel(1, 1), 0x000000u);
  EXPECT_EQ(b.Pixel(2, 1), 0x1E140Au);
  EXPECT_EQ(b.TransparentColor(), 0xFFFFFFu);  // bottom-left
}

TEST_F(BitmapFiles, Loads8BitPalettedTopDown) {
  // 2 x 2, negative height: the first stored row is the top one.
  const std::vector<uint8_t> rows{1, 0, 0, 0, 0, 1, 0, 0};
  Bitmap b;
  b.LoadFromFile(Write("pal.bmp", Bmp(2, -2, 8, {0x00102030, 0x00C0B0A0}, rows)));
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixel(0, 0), 0xA0B0C0u);  // a palette entry stored as the value 0x00RRGGBB
  EXPECT_EQ(b.Pixel(1, 0), 0x302010u);
  EXPECT_EQ(b.Pixel(0, 1), 0x302010u);
  EXPECT_EQ(b.Pixel(1, 1), 0xA0B0C0u);
}

// Every depth SDL reads, one row of pixels each, converted by the loader
// itself: 16-bit channels widen to the full 0..255 as SDL widens them (16
// of 31 is 131).
TEST_F(BitmapFiles, LoadsEveryDepth) {
  struct Case {
    const char* name;
    uint16_t bits;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> row;  // as stored, padded to whole 32-bit words
    std::vector<Color> expected;
  };
  const std::vector<Case> cases{
      {"1-bit", 1, {0x00000000, 0x00FF8040}, {0b10100000, 0, 0, 0}, {0x4080FF, 0x000000, 0x4080FF}},
      {"4-bit", 4, {0x00000000, 0x00102030, 0x00FFFFFF}, {0x12, 0x00, 0, 0}, {0x302010, 0xFFFFFF, 0x000000}},
      // X1R5G5B5: red, green, blue, then every channel at 16 of 31
      {"16-bit", 16, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}, {0x0000FF, 0x00FF00, 0xFF0000, 0x838383}},
      // blue, green, red and an unused byte
      {"32-bit", 32, {}, {30, 20, 10, 99, 0, 0, 255, 0}, {0x1E140A, 0x0000FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b;
    const int width = static_cast<int>(c.expected.size());
    b.LoadFromFile(Write(std::string(c.name) + ".bmp", Bmp(width, 1, c.bits, c.palette, c.row)));
    ASSERT_EQ(b.Width(), width);
    for (std::size_t x = 0; x < c.expected.size(); ++x) {
      EXPECT_EQ(b.Pixel(static_cast<int>(x), 0), c.expected[x]) << "pixel " << x;
    }
  }
}

TEST_F(BitmapFiles, SavesA24BitFileThatLoadsBackTheSame) {
  Bitmap b(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) b.SetPixel(x, y, 0x010203u * static_cast<uint32_t>(x + 5 * y) ^ 0x00A05000u);
  const std::string path = (dir / "saved.bmp").string();
  b.SaveToFile(path);
  EXPECT_EQ(fs::file_size(path), 54u + 3 * 16);  // 15 bytes a row, padded to 16
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(30);
  in.read(reinterpret_cast<char*>(head.data()), std::ssize(head));
  EXPECT_EQ(head[28], 24);
  Bitmap back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Width(), 5);
  ASSERT_EQ(back.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;

  EXPECT_THROW(b.SaveToFile((dir / "no" / "such" / "folder.bmp").string()), Exception);
}

TEST_F(BitmapFiles, BadFilesRaiseAMessageNamingTheFileAndTheFault) {
  const std::vector<uint8_t> good_rows{0, 0, 255, 0};
  std::vector<uint8_t> truncated = Bmp(40, 40, 24, {}, good_rows);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases{
      {"garbage.bmp", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"empty.bmp", {}},
      {"truncated.bmp", truncated},
      {"header_only.bmp", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 20)},
  };
  Bitmap b(2, 1);
  b.SetPixel(1, 0, 0x123456);
  for (const auto& [name, bytes] : cases) {
    const std::string path = Write(name, bytes);
    const std::string message = support::MessageOf<Exception>([&] { b.LoadFromFile(path); });
    EXPECT_NE(message.find(path), std::string::npos) << name << ": " << message;
    EXPECT_GT(message.size(), path.size() + 25) << "no reason given: " << message;
    // A failed load leaves the picture as it was.
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 0), 0x123456u);
  }
  const std::string missing = (dir / "missing.bmp").string();
  const std::string message = support::MessageOf<Exception>([&] { b.LoadFromFile(missing); });
  EXPECT_NE(message.find(missing), std::string::npos) << message;
  EXPECT_NE(message.find("No such file"), std::string::npos) << message;
}

// SDL makes room for the picture a header claims before it reads a pixel:
// a 108-byte file claiming 30000 by 30000 pixels would take gigabytes. A
// picture larger than 4096 pixels a side, or whose pixel data cannot fit in
// its file, is refused first, with the file named.
TEST_F(BitmapFiles, OversizedPicturesAreRefusedBeforeTheyAreMade) {
  auto rows = [](int width, int height) {  // 24-bit rows, each padded to whole words
    return std::vector<uint8_t>(static_cast<size_t>((width * 3 + 3) / 4 * 4) * static_cast<size_t>(height), 0x40);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string why;
  };
  const Case cases[] = {
      {"claim.bmp", Bmp(30000, 30000, 24, {}, std::vector<uint8_t>(54, 0x10)),
       "it is 30000 by 30000 pixels, larger than 4096 by 4096"},
      {"wide.bmp", Bmp(4097, 1, 24, {}, rows(4097, 1)), "it is 4097 by 1 pixels, larger than 4096 by 4096"},
      {"tall.bmp", Bmp(1, -4097, 24, {}, rows(1, 4097)), "it is 1 by 4097 pixels, larger than 4096 by 4096"},
      {"short.bmp", Bmp(3, 2, 24, {}, std::vector<uint8_t>(23, 0x40)),
       "its pixel data (24 bytes from byte 54) cannot fit in the file of 77 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.bytes);
    Bitmap b;
    EXPECT_EQ(support::MessageOf<Exception>([&] { b.LoadFromFile(path); }),
              "Cannot load picture \"" + path + "\": " + c.why);
  }
  Bitmap widest;
  widest.LoadFromFile(Write("widest.bmp", Bmp(4096, 1, 24, {}, rows(4096, 1))));
  EXPECT_EQ(widest.Width(), 4096);
}

// A pipe in a picture's place would hold the start up for ever, a device
// feed it endless bytes: anything but a regular file is refused before a
// byte is read, with the file named. Each load runs in a child process, so
// one that hangs fails the test instead of stopping it.
TEST_F(BitmapFiles, OnlyARegularFileIsLoaded) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "it is a pipe, not a regular file"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a device, not a regular file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / "bak.bmp";
    fs::remove_all(path);
    c.make(path);
    const support::ChildOutcome outcome = support::RunInChild([&] {
      Bitmap b;
      return support::MessageOf<Exception>([&] { b.LoadFromFile(path.string()); });
    });
    EXPECT_TRUE(outcome.finished) << "the load hung";
    EXPECT_EQ(outcome.text, "Cannot load picture \"" + path.string() + "\": " + c.why);
  }
}

// A run-length encoded BMP of `side` by `side` pixels in a few dozen bytes:
// its pixel data ends at once, yet SDL makes room for every pixel.
std::vector<uint8_t> PictureBomb(int32_t side) {
  std::vector<uint8_t> bomb = Bmp(side, side, 8, {0x000000, 0xFFFFFF}, {0, 1});  // end of the picture
  bomb[30] = 1;                                                                 // compression: RLE8
  return bomb;
}

// Pictures together hold at most 32 Mpixel: a folder of picture bombs is
// refused at the one that would take them past it, with the file named, and
// the room comes back when a picture goes.
TEST_F(BitmapFiles, PicturesTogetherHoldAtMost32Mpixel) {
  struct Case {
    int32_t side;
    size_t fit;  // pictures of that size loaded before one is refused
  };
  for (const Case& c : {Case{4096, 2}, Case{2896, 4}, Case{1024, 32}}) {
    SCOPED_TRACE(std::to_string(c.side) + " pixels a side");
    const std::string path = Write("bomb.bmp", PictureBomb(c.side));
    std::vector<std::unique_ptr<Bitmap>> loaded;
    std::string message = "no error";
    while (message == "no error" && loaded.size() <= c.fit) {
      loaded.push_back(std::make_unique<Bitmap>());
      message = support::MessageOf<Exception>([&] { loaded.back()->LoadFromFile(path); });
    }
    EXPECT_EQ(loaded.size(), c.fit + 1) << "refused at the wrong picture: " << message;
    EXPECT_NE(message.find("Cannot load picture \"" + path + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("more than the 33554432 allowed"), std::string::npos) << message;
    loaded.erase(loaded.begin());
    EXPECT_EQ(support::MessageOf<Exception>([&] { loaded.back()->LoadFromFile(path); }), "no error");
  }
}

// A picture that several bitmaps will hold is counted once for each of them
// when it loads, so that it is refused by its own name; once the room is
// taken, a later picture's refusal names the file that took it.
TEST_F(BitmapFiles, APictureHeldSeveralTimesIsCountedForEachHolder) {
  const std::string bomb = Write("bomb.bmp", PictureBomb(4096));
  Bitmap refused;
  EXPECT_EQ(support::MessageOf<Exception>([&] { refused.LoadFromFile(bomb, 3); }),
            "Cannot load picture \"" + bomb +
                "\": its 4096 by 4096 pixels, held 3 times, would take the pictures loaded to 50331648 pixels, "
                "more than the 33554432 allowed");
  EXPECT_EQ(refused.Width(), 0);

  Bitmap first;
  first.LoadFromFile(bomb, 2);
  Bitmap copy;
  copy.CopyFrom(first);
  EXPECT_EQ(copy.Width(), 4096);
  EXPECT_EQ(copy.SourceFile(), bomb);
  copy.SetPixel(0, 0, 0x123456);
  EXPECT_NE(first.Pixel(0, 0), 0x123456u) << "the copy shares the original's pixels";

  const std::string small = Write("small.bmp", Bmp(1, 1, 24, {}, {1, 2, 3, 0}));
  Bitmap next;
  EXPECT_EQ(support::MessageOf<Exception>([&] { next.LoadFromFile(small); }),
            "Cannot load picture \"" + small +
                "\": its 1 by 1 pixels would take the pictures loaded to 33554433 pixels, more than the 33554432 "
                "allowed; \"" + bomb + "\" holds 33554432 of them");
}

TEST(Bitmap, EmptyAndResized) {
  Bitmap b;
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.TransparentColor(), kBlack);
  b.canvas().Draw(0, 0, b);  // drawing nothing on nothing is harmless
  b.SetSize(2, 2);
  EXPECT_EQ(b.Pixel(1, 1), kBlack);
  b.SetPixel(0, 0, 0xABCDEF);
  b.SetSize(3, 1);
  EXPECT_EQ(b.Pixel(0, 0), 0xABCDEFu);
  EXPECT_EQ(b.Pixel(2, 0), kBlack);
}

}  // namespace
}  // namespace platform
