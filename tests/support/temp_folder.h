#pragma once
// A folder of its own under the system's temporary folder, made fresh with a
// unique name and removed with everything in it when the holder goes. Tests,
// fuzz targets and benchmarks that write files work in one of these, so two
// runs side by side never share a file.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace support {

class TempFolder {
 public:
  // `prefix` names the folder after its user, which helps when one is left
  // behind by a killed run.
  explicit TempFolder(const std::string& prefix = "piyo") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(pattern + ": cannot be made");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A path inside the folder.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // The folder as the platform reports a program folder: ending in its separator.
  std::string Folder() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

}  // namespace support
