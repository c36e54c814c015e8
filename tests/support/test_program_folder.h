#pragma once
// A throw-away program folder with the 18 pictures and an empty record file,
// made of plain colour blocks so tests do not depend on the art. Every sprite
// and title picture has a black bottom-left pixel, its transparent colour.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/color.h"
#include "shell/picture_files.h"
#include "support/temp_folder.h"

namespace test_folder {

// One colour bit per picture, so OR-combined drawings can be told apart.
constexpr platform::Color kBackground = 0x202020;
constexpr platform::Color kHero = 0x000001;        // pirak.bmp, the heroine
constexpr platform::Color kEnemy = 0x000100;       // teki.bmp, the mouse
constexpr platform::Color kAfter[3] = {0x000002, 0x000004, 0x000008};  // pirak2..4, her afterimages
constexpr platform::Color kBomb = 0x010000;        // ankoku.bmp, the dark bomb
constexpr platform::Color kRare = 0x000200;        // teki2.bmp, the golden mouse
constexpr platform::Color TitleColor(int k) { return 0x100000 * static_cast<platform::Color>(k + 1); }  // title.bmp k=0, titleK.bmp

// Each loaded picture's block, by slot (shell::kPictureFiles names the files).
struct PictureBlock {
  int width;
  int height;
  platform::Color color;
};
constexpr PictureBlock kPictureBlocks[shell::kLoadedPictures] = {
    {50, 50, kHero},   {50, 50, kEnemy},  {50, 50, kAfter[0]}, {50, 50, kAfter[1]}, {50, 50, kAfter[2]},
    {300, 380, kBomb}, {400, 300, TitleColor(0)}, {400, 300, TitleColor(1)}, {400, 300, TitleColor(2)},
    {400, 300, TitleColor(3)}, {400, 300, TitleColor(4)}, {400, 300, TitleColor(5)}, {400, 300, TitleColor(6)},
    {400, 300, TitleColor(7)}, {400, 300, TitleColor(8)}, {400, 300, TitleColor(9)}, {400, 300, TitleColor(10)},
    {50, 50, kRare},
};

inline void WritePicture(const std::filesystem::path& path, int w, int h, platform::Color c) {
  platform::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, c);
  b.SetPixel(0, h - 1, platform::kBlack);
  b.SaveToFile(path.string());
}

class ProgramFolder {
 public:
  ProgramFolder() {
    std::filesystem::create_directories(path_ / "cg");
    std::filesystem::create_directories(path_ / "dat");
    platform::Bitmap background(400, 300);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) background.SetPixel(x, y, kBackground);
    background.SaveToFile((path_ / shell::kBackgroundFile).string());
    for (int slot = 0; slot < shell::kLoadedPictures; ++slot) {
      const PictureBlock& block = kPictureBlocks[slot];
      WritePicture(path_ / shell::kPictureFiles[slot], block.width, block.height, block.color);
    }
    std::ofstream(path_ / "dat" / "my.dat", std::ios::binary);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // The folder as the platform reports it: ending in its separator.
  std::string Folder() const { return folder_.Folder(); }
  std::filesystem::path Path() const { return path_; }

 private:
  const support::TempFolder folder_{"piyo-game"};
  const std::filesystem::path& path_ = folder_.Path();
};

}  // namespace test_folder
