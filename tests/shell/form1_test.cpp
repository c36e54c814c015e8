/*
 * Starts the game's main form on a temporary program folder and checks what it has built, how it
 * stops when a file is missing or unreadable, and what closing it saves. A test damages the folder
 * first and then calls Start(), as the files are read during start-up. Error messages are
 * collected in `boxes`, so a test can count them and search their text. The record is reached
 * through `game`, not through the form.
 */
#include "shell/form1.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/test_game.h"

namespace {

TEST(Form1Test, StartUpBuildsTheGameReadyForTheTitle) {
  TestGame t;
  TForm1& f = t.Start();
  ASSERT_TRUE(f.StartedUp());
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_TRUE(f.round_over);
  EXPECT_TRUE(f.title_showing);
  EXPECT_EQ(f.frame_interval_ms, 100);
  EXPECT_EQ(f.Caption(), kStartCaption);
  EXPECT_EQ(std::string(kStartCaption).rfind("ver1.0", 0), 0u);
  // 410 x 360 outside: only the play field and START show.
  EXPECT_EQ(f.ClientWidth(), 404);
  EXPECT_EQ(f.ClientHeight(), 333);

  EXPECT_EQ(f.cg.picture.Width(), 400);
  EXPECT_EQ(f.cg.picture.Pixel(10, 10), test_folder::kBackground);
  EXPECT_EQ(f.bak.width, 400);
  EXPECT_EQ(f.bak.height, 300);
  EXPECT_FALSE(f.bak.visible);

  EXPECT_EQ(f.Picture(0).Pixel(5, 5), test_folder::kHero);
  EXPECT_EQ(f.Picture(5).Width(), 300);
  EXPECT_EQ(f.Picture(5).Height(), 380);
  EXPECT_EQ(f.Picture(16).Pixel(5, 5), test_folder::TitleColor(10));
  EXPECT_EQ(f.Picture(17).Pixel(5, 5), test_folder::kRare);
  // Every slot is marked transparent, even the ones no file fills. Those from kLoadedBitmaps up
  // must stay empty, with width 0.
  for (int slot = 0; slot < kBitmapSlots; ++slot) {
    EXPECT_TRUE(f.Picture(slot).transparent) << slot;
    if (slot >= kLoadedBitmaps) {
      EXPECT_EQ(f.Picture(slot).Width(), 0) << slot;
    }
  }
}

TEST(Form1Test, PlayFieldAndOverlayAreIndependentCopies) {
  TestGame t;
  TForm1& f = t.Start();
  // If the two pictures shared their pixels, this write would show in the overlay too.
  f.cg.picture.SetPixel(3, 3, 0xABCDEF);
  EXPECT_EQ(f.bak.picture.Pixel(3, 3), test_folder::kBackground);
}

TEST(Form1Test, Design) {
  TestGame t;
  TForm1& f = t.Start();
  EXPECT_EQ(f.Button1.caption, "START");
  EXPECT_FALSE(f.Button1.tab_stop);
  EXPECT_EQ(f.Button1.top, 304);
  EXPECT_EQ(f.Button1.width, 401);
  EXPECT_EQ(f.Button1.height, 29);
  EXPECT_EQ(f.cg.width, 400);
  EXPECT_EQ(f.cg.height, 300);
  EXPECT_FALSE(f.mid_p.visible);
  EXPECT_TRUE(f.Timer1.Enabled());
  EXPECT_EQ(f.Timer1.Interval(), 60u);
  EXPECT_TRUE(f.DXTimer1.Enabled());
  EXPECT_EQ(f.DXTimer1.Interval(), 30u);
  EXPECT_FALSE(f.Timer3.Enabled());
  // A left click on the play field asks for a jump through cgMouseDown.
  f.MouseDown(platform::MouseButton::Left, platform::kShiftNone, 200, 150);
  EXPECT_EQ(game.jump_request, 1);
}

TEST(Form1Test, MissingPictureStopsStartUpWithTheFilesName) {
  for (const char* file : {"cg/bak.bmp", "cg/teki2.bmp", "cg/title7.bmp"}) {
    // Made anew for each file, so only one picture is missing at a time.
    TestGame t;
    std::filesystem::remove(t.folder.Path() / file);
    TForm1& f = t.Start();
    EXPECT_FALSE(f.StartedUp()) << file;
    ASSERT_EQ(t.boxes.size(), 1u) << file;
    EXPECT_NE(t.boxes[0].find(std::filesystem::path(file).filename().string()), std::string::npos)
        << t.boxes[0];
    // Both flags are true after a good start, so false here shows that start-up ended before the
    // title was set up.
    EXPECT_FALSE(f.round_over);
    EXPECT_FALSE(f.title_showing);
  }
}

TEST(Form1Test, UnreadablePictureStopsStartUp) {
  TestGame t;
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // Start reads it.
  std::ofstream(t.folder.Path() / "cg" / "pirak3.bmp", std::ios::binary) << "not a picture";
  TForm1& f = t.Start();
  EXPECT_FALSE(f.StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find("pirak3.bmp"), std::string::npos) << t.boxes[0];
}

TEST(Form1Test, MissingRecordFileStopsStartUpBeforeTheWindowIsSized) {
  TestGame t;
  std::filesystem::remove(t.folder.Path() / "dat" / "my.dat");
  TForm1& f = t.Start();
  EXPECT_FALSE(f.StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find("my.dat"), std::string::npos) << t.boxes[0];
  // A finished start leaves the window 404 wide, so a wider one shows that the record is read
  // before the window is sized.
  EXPECT_GT(f.ClientWidth(), 404) << "keeps the design size";
}

TEST(Form1Test, CloseWritesTheRecord) {
  TestGame t;
  TForm1& f = t.Start();
  game.my.hi_score = 4321;
  f.Close();
  // Opened as binary so that the \r\n line ends reach the comparison unchanged.
  std::ifstream in(t.folder.Path() / "dat" / "my.dat", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("4321\r\n"), std::string::npos);
}

TEST(Form1Test, AFailedSaveAtCloseIsShownAndTheWindowStillCloses) {
  TestGame t;
  TForm1& f = t.Start();
  // A folder where the record file belongs: the save cannot replace it.
  const auto record = t.folder.Path() / "dat" / "my.dat";
  std::filesystem::remove(record);
  std::filesystem::create_directory(record);
  // Emptied so that the count below covers only what Close reports.
  t.boxes.clear();

  f.Close();

  EXPECT_TRUE(f.Closed());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_EQ(t.boxes[0].rfind("error: ", 0), 0u) << t.boxes[0];
  EXPECT_NE(t.boxes[0].find("my.dat"), std::string::npos) << t.boxes[0];
  EXPECT_TRUE(std::filesystem::is_directory(record));
  // The record is saved before the report, and its failure skips the report, so no results file
  // describes a record that was not kept.
  EXPECT_FALSE(std::filesystem::exists(t.folder.Path() / "成績.txt")) << "no report after a failed record";
}

}  // namespace
