// The one reading of a whole regular file that the record, the settings and
// every other reader of a data file share.
#include "platform/files/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Anything but a regular file of at most the limit is refused before a byte
// is read, a pipe without a writer and an endless device included, and says
// whether the name opened at all.
TEST(ReadRegularFile, ReadsOnlyARegularFileWithinTheLimit) {
  const support::TempFolder folder("regular-file");
  constexpr size_t kLimit = 10;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool read, opened;
    const char* why;
  };
  const Case cases[] = {
      {"a file at the limit", [](const fs::path& p) { Write(p, "0123456789"); }, true, true, ""},
      {"an empty file", [](const fs::path& p) { Write(p, ""); }, true, true, ""},
      {"a file one byte over", [](const fs::path& p) { Write(p, "0123456789A"); }, false, true,
       "it is larger than 10 bytes"},
      {"nothing", [](const fs::path&) {}, false, false, "No such file or directory"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false, true,
       "it is a folder, not a regular file"},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false, true,
       "it is a pipe, not a regular file"},
      {"a link to a device that never ends", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false,
       true, "it is a device, not a regular file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = folder.Path() / ("file" + std::to_string(n++));
    c.make(path);
    const platform::RegularFileRead file = platform::ReadRegularFile(path, kLimit);
    EXPECT_EQ(file.read, c.read);
    EXPECT_EQ(file.opened, c.opened);
    EXPECT_EQ(file.why, c.why);
    EXPECT_EQ(file.bytes.size(), c.read ? fs::file_size(path) : 0);
  }
}

}  // namespace
