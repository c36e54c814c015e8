#include "shell/game_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/test_game.h"

namespace {

using shell::GameWindow;
using world::game;

TEST(GameWindowTest, StartUpBuildsTheGameReadyForTheTitle) {
  TestGame t;
  GameWindow& f = t.Start();
  ASSERT_TRUE(f.StartedUp());
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_TRUE(f.round_over);
  EXPECT_TRUE(f.title_showing);
  EXPECT_EQ(f.frame_clock.frame_interval_ms, 100);
  EXPECT_EQ(f.Caption(), shell::kStartCaption);
  EXPECT_EQ(std::string(shell::kStartCaption).rfind("ver1.0", 0), 0u);
  // Only the play field and START show.
  EXPECT_EQ(f.ClientWidth(), 404);
  EXPECT_EQ(f.ClientHeight(), 333);

  EXPECT_EQ(f.play_field.picture.Width(), 400);
  EXPECT_EQ(f.play_field.picture.Pixel(10, 10), test_folder::kBackground);
  EXPECT_EQ(f.overlay.Width(), 400);
  EXPECT_EQ(f.overlay.Height(), 300);

  EXPECT_EQ(f.Picture(world::kHeroinePicture).Pixel(5, 5), test_folder::kHero);
  EXPECT_EQ(f.Picture(world::kDarkBombPicture).Width(), 300);
  EXPECT_EQ(f.Picture(world::kDarkBombPicture).Height(), 380);
  EXPECT_EQ(f.Picture(world::kFirstTitleFramePicture + 9).Pixel(5, 5), test_folder::TitleColor(10));
  EXPECT_EQ(f.Picture(world::kGoldenMousePicture).Pixel(5, 5), test_folder::kRare);
  for (int slot = 0; slot < world::kPictureSlots; ++slot) {
    EXPECT_TRUE(f.Picture(slot).transparent) << slot;
    if (slot >= world::kLoadedPictures) {
      EXPECT_EQ(f.Picture(slot).Width(), 0) << slot;
    }
  }
}

TEST(GameWindowTest, PlayFieldAndOverlayAreIndependentCopies) {
  TestGame t;
  GameWindow& f = t.Start();
  f.play_field.picture.SetPixel(3, 3, 0xABCDEF);
  EXPECT_EQ(f.overlay.Pixel(3, 3), test_folder::kBackground);
}

TEST(GameWindowTest, ControlsAndTimers) {
  TestGame t;
  GameWindow& f = t.Start();
  EXPECT_EQ(f.start_button.caption, "START");
  EXPECT_EQ(f.start_button.top, 304);
  EXPECT_EQ(f.start_button.width, 401);
  EXPECT_EQ(f.start_button.height, 29);
  EXPECT_EQ(f.play_field.width, 400);
  EXPECT_EQ(f.play_field.height, 300);
  EXPECT_TRUE(f.title_timer.Enabled());
  EXPECT_EQ(f.title_timer.Interval(), 60u);
  EXPECT_TRUE(f.frame_timer.Enabled());
  EXPECT_EQ(f.frame_timer.Interval(), 30u);
  // A left click on the play field asks for a jump through OnPlayFieldMouseDown.
  f.MouseDown(platform::MouseButton::Left, 200, 150);
  EXPECT_EQ(game.jump_request, 1);
}

TEST(GameWindowTest, MissingPictureStopsStartUpWithTheFilesName) {
  for (const char* file : {"cg/bak.bmp", "cg/teki2.bmp", "cg/title7.bmp"}) {
    TestGame t;
    std::filesystem::remove(t.folder.Path() / file);
    GameWindow& f = t.Start();
    EXPECT_FALSE(f.StartedUp()) << file;
    ASSERT_EQ(t.boxes.size(), 1u) << file;
    EXPECT_NE(t.boxes[0].find(std::filesystem::path(file).filename().string()), std::string::npos)
        << t.boxes[0];
    EXPECT_FALSE(f.round_over);
    EXPECT_FALSE(f.title_showing);
  }
}

TEST(GameWindowTest, UnreadablePictureStopsStartUp) {
  TestGame t;
  std::ofstream(t.folder.Path() / "cg" / "pirak3.bmp", std::ios::binary) << "not a picture";
  GameWindow& f = t.Start();
  EXPECT_FALSE(f.StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find("pirak3.bmp"), std::string::npos) << t.boxes[0];
}

TEST(GameWindowTest, MissingRecordFileStopsStartUp) {
  TestGame t;
  std::filesystem::remove(t.folder.Path() / "dat" / "my.dat");
  GameWindow& f = t.Start();
  EXPECT_FALSE(f.StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find("my.dat"), std::string::npos) << t.boxes[0];
}

TEST(GameWindowTest, CloseWritesTheRecord) {
  TestGame t;
  GameWindow& f = t.Start();
  game.record.hi_score = 4321;
  f.Close();
  std::ifstream in(t.folder.Path() / "dat" / "my.dat", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("4321\r\n"), std::string::npos);
}

TEST(GameWindowTest, AFailedSaveAtCloseIsShownAndTheWindowStillCloses) {
  TestGame t;
  GameWindow& f = t.Start();
  // A folder where the record file belongs: the save cannot replace it.
  const auto record = t.folder.Path() / "dat" / "my.dat";
  std::filesystem::remove(record);
  std::filesystem::create_directory(record);
  t.boxes.clear();

  f.Close();

  EXPECT_TRUE(f.Closed());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_EQ(t.boxes[0].rfind("error: ", 0), 0u) << t.boxes[0];
  EXPECT_NE(t.boxes[0].find("my.dat"), std::string::npos) << t.boxes[0];
  EXPECT_TRUE(std::filesystem::is_directory(record));
  EXPECT_FALSE(std::filesystem::exists(t.folder.Path() / "成績.txt")) << "no report after a failed record";
}

}  // namespace
