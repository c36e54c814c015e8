/*
 * Checks the game window from start-up to close: what it builds, how it reacts to damaged or
 * missing files, and what it writes at the end. Each test has its own TestGame with a folder of
 * game files, and changes to those files must come before t.Start() to affect start-up. A failed
 * start-up leaves StartedUp() false and puts one message in t.boxes, which the tests search for
 * the file's name. Later steps go through the GameProbe that Start returns.
 */
#include "shell/game_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/test_game.h"

namespace {

using shell::GameProbe;
using shell::GameWindow;
using world::game;

TEST(GameWindowTest, StartUpBuildsTheGameReadyForTheTitle) {
  TestGame t;
  GameProbe f = t.Start();
  ASSERT_TRUE(t.window->StartedUp());
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_TRUE(f.RoundOver());
  EXPECT_TRUE(f.TitleShowing());
  EXPECT_EQ(f.Clock().frame_interval_ms, 100);
  EXPECT_EQ(f.Caption(), shell::kStartCaption);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(shell::kStartCaption).rfind("ver1.0", 0), 0u);
  // Only the play field and START show.
  EXPECT_EQ(t.window->ClientWidth(), 404);
  // The START button's top of 304 plus its height of 29 makes 333, so the window ends just below
  // it.
  EXPECT_EQ(t.window->ClientHeight(), 333);

  EXPECT_EQ(f.PlayField().Width(), 400);
  EXPECT_EQ(f.PlayField().Pixel(10, 10), test_folder::kBackground);
  EXPECT_EQ(f.Overlay().Width(), 400);
  EXPECT_EQ(f.Overlay().Height(), 300);

  EXPECT_EQ(f.Picture(shell::kHeroinePicture).Pixel(5, 5), test_folder::kHero);
  EXPECT_EQ(f.Picture(shell::kDarkBombPicture).Width(), 300);
  EXPECT_EQ(f.Picture(shell::kDarkBombPicture).Height(), 380);
  // Title frames count from 1 and slots from 0, so offset 9 holds the tenth frame.
  EXPECT_EQ(f.Picture(shell::kFirstTitleFramePicture + 9).Pixel(5, 5), test_folder::TitleColor(10));
  EXPECT_EQ(f.Picture(shell::kGoldenMousePicture).Pixel(5, 5), test_folder::kRare);
  // Slots past the loaded pictures still hold a bitmap, empty but already marked transparent.
  // Asking the probe for them must therefore work.
  for (int slot = 0; slot < shell::kPictureSlots; ++slot) {
    EXPECT_TRUE(f.Picture(slot).transparent) << slot;
    if (slot >= shell::kLoadedPictures) {
      EXPECT_EQ(f.Picture(slot).Width(), 0) << slot;
    }
  }
}

TEST(GameWindowTest, PlayFieldAndOverlayAreIndependentCopies) {
  TestGame t;
  GameProbe f = t.Start();
  // Both were filled from the same background; if they shared pixels, this write would show in the
  // overlay as well.
  f.PlayField().SetPixel(3, 3, 0xABCDEF);
  EXPECT_EQ(f.Overlay().Pixel(3, 3), test_folder::kBackground);
}

TEST(GameWindowTest, ControlsAndTimers) {
  TestGame t;
  GameProbe f = t.Start();
  EXPECT_EQ(f.StartButton().caption, "START");
  EXPECT_EQ(f.StartButton().top, 304);
  EXPECT_EQ(f.StartButton().width, 401);
  EXPECT_EQ(f.StartButton().height, 29);
  EXPECT_EQ(f.PlayFieldControl().width, 400);
  EXPECT_EQ(f.PlayFieldControl().height, 300);
  EXPECT_TRUE(f.TitleTimer().Enabled());
  EXPECT_EQ(f.TitleTimer().Interval(), 60u);
  EXPECT_TRUE(f.FrameTimer().Enabled());
  // Shorter than the 100 ms frame interval, since the timer only checks whether a frame is due. A
  // frame starts on the first tick after its deadline, here at 120 ms.
  EXPECT_EQ(f.FrameTimer().Interval(), 30u);
  // A left click on the play field asks for a jump through OnPlayFieldMouseDown.
  f.Click(platform::MouseButton::Left, 200, 150);
  EXPECT_EQ(game.jump_request, world::JumpRequest::Asked);
}

TEST(GameWindowTest, MissingPictureStopsStartUpWithTheFilesName) {
  for (const char* file : {"cg/bak.bmp", "cg/teki2.bmp", "cg/title7.bmp"}) {
    // A new game for each file, so that every pass starts with only that one picture missing.
    TestGame t;
    std::filesystem::remove(t.folder.Path() / file);
    GameProbe f = t.Start();
    EXPECT_FALSE(t.window->StartedUp()) << file;
    ASSERT_EQ(t.boxes.size(), 1u) << file;
    // Only the bare file name is looked for, because the message may write the folder part with
    // other separators.
    EXPECT_NE(t.boxes[0].find(std::filesystem::path(file).filename().string()), std::string::npos)
        << t.boxes[0];
    // RoundOver() is true although no round was played: a failed start-up must not leave a round
    // that the frame clock would run.
    EXPECT_TRUE(f.RoundOver()) << "no round in play";
    EXPECT_FALSE(f.TitleShowing());
  }
}

TEST(GameWindowTest, UnreadablePictureStopsStartUp) {
  TestGame t;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Start reads it.
  std::ofstream(t.folder.Path() / "cg" / "pirak3.bmp", std::ios::binary) << "not a picture";
  t.Start();
  EXPECT_FALSE(t.window->StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find("pirak3.bmp"), std::string::npos) << t.boxes[0];
}

// The background is read once and held twice, by the play field and by the
// overlay. One of the largest size takes all the room pictures may have: the
// picture refused next is named, and so is the background that took the room.
TEST(GameWindowTest, ABackgroundThatTakesAllTheRoomIsNamed) {
  TestGame t;
  // Run-length encoded: 4096 by 4096 pixels in a few dozen bytes.
  std::vector<uint8_t> bomb = {'B', 'M', 64, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0,
                               0, 16, 0, 0, 0, 16, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 255, 255, 255, 0, 0, 1};
  const std::filesystem::path background = t.folder.Path() / "cg" / "bak.bmp";
  std::ofstream(background, std::ios::binary).write(reinterpret_cast<const char*>(bomb.data()), std::ssize(bomb));
  t.Start();
  EXPECT_FALSE(t.window->StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  // pirak.bmp is the next picture to ask for room and needs 50 * 50 = 2500 pixels, more than is
  // left.
  EXPECT_NE(t.boxes[0].find("pirak.bmp\": its 50 by 50 pixels"), std::string::npos) << t.boxes[0];
  // 4096 * 4096 = 16777216 pixels, counted twice for the play field and the overlay, gives
  // 33554432.
  EXPECT_NE(t.boxes[0].find("; \"" + background.string() + "\" holds 33554432 of them"), std::string::npos)
      << t.boxes[0];
}

TEST(GameWindowTest, MissingRecordFileStopsStartUp) {
  TestGame t;
  // A missing record is an error at start-up; it is not taken for a new player with zero scores.
  std::filesystem::remove(t.folder.Path() / "dat" / "my.dat");
  t.Start();
  EXPECT_FALSE(t.window->StartedUp());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_NE(t.boxes[0].find("my.dat"), std::string::npos) << t.boxes[0];
}

TEST(GameWindowTest, CloseWritesTheRecord) {
  TestGame t;
  GameProbe f = t.Start();
  game.record.hi_score = 4321;
  f.Close();
  // Binary mode keeps the \r\n line end as it is on disk, which the search below relies on.
  std::ifstream in(t.folder.Path() / "dat" / "my.dat", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("4321\r\n"), std::string::npos);
}

TEST(GameWindowTest, AFailedSaveAtCloseIsShownAndTheWindowStillCloses) {
  TestGame t;
  GameProbe f = t.Start();
  // A folder where the record file belongs: the save cannot replace it.
  const auto record = t.folder.Path() / "dat" / "my.dat";
  // Done after Start, which itself needs a readable record file.
  std::filesystem::remove(record);
  std::filesystem::create_directory(record);
  // Leaves only the messages from closing to be counted.
  t.boxes.clear();

  f.Close();

  EXPECT_TRUE(t.window->Closed());
  ASSERT_EQ(t.boxes.size(), 1u);
  EXPECT_EQ(t.boxes[0].rfind("error: ", 0), 0u) << t.boxes[0];
  EXPECT_NE(t.boxes[0].find("my.dat"), std::string::npos) << t.boxes[0];
  EXPECT_TRUE(std::filesystem::is_directory(record));
  // The record is written before the report, and a failure there skips the report, so the two
  // cannot disagree.
  EXPECT_FALSE(std::filesystem::exists(t.folder.Path() / "成績.txt")) << "no report after a failed record";
}

}  // namespace
