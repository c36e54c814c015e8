// Every round kept beside the record as a replay, and a replay watched in
// the game window: the files the game leaves, what a reset and a failed save
// do to them, and a watch that touches no record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/loop/timers.h"
#include "shell/replay_watch.h"
#include "support/golden_replays.h"
#include "test_game.h"
#include "world/replay.h"
#include "world/replay_player.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, since the stream iterator is then at its end
// from the start. Binary mode keeps the "\r\n" pairs that the record checks search for.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture for every test, so no test sees another's TestGame. Within one
// test all rounds share it, so a later round's files replace or spare the earlier ones.
class RoundReplaysTest : public ::testing::Test {
 protected:
  fs::path Dat() const { return game.folder.Path() / "dat"; }

  // Plays a round from START to its end: with `clicks`, a left click every
  // 270 ms, otherwise none, so that the mice take her lives.
  void PlayRound(bool clicks) {
    shell::GameProbe probe = game.Probe();
    probe.PressStart();
    // Time runs in steps of 30 ms, so a click falls on every ninth step, the first at ms 0. The
    // 70000 ms limit keeps a round that never ends from hanging the test.
    for (int ms = 0; ms < 70000 && !probe.RoundOver(); ms += 30) {
      if (clicks && ms % 270 == 0) probe.Click(platform::MouseButton::Left);
      game.RunIdle(30);
    }
    // A fatal failure here leaves only PlayRound; the calling test carries on with its next line.
    ASSERT_TRUE(probe.RoundOver());
  }

  world::Replay Kept(const std::string& name) const { return world::DecodeReplay(ReadFile(Dat() / name)); }

  TestGame game;
};

TEST_F(RoundReplaysTest, TheLastRoundAndTheBestAreKeptAndVerify) {
  game.Start();
  PlayRound(false);
  const world::Replay first = Kept("last-round.replay");
  EXPECT_TRUE(world::VerifyReplay(first).problems.empty());
  EXPECT_EQ(first.claimed.end, world::RoundEnd::LastLife);
  EXPECT_EQ(ReadFile(Dat() / "best-round.replay"), ReadFile(Dat() / "last-round.replay"))
      << "the first round is the best so far";

  PlayRound(true);
  const world::Replay second = Kept("last-round.replay");
  // Fatal, because the best-round checks below tell nothing unless the second round beat the
  // first.
  ASSERT_GT(second.claimed.score, first.claimed.score);
  EXPECT_TRUE(world::VerifyReplay(second).problems.empty());
  EXPECT_EQ(Kept("best-round.replay").claimed.score, second.claimed.score);
  EXPECT_EQ(world::game.record.hi_score, second.claimed.score);

  PlayRound(false);
  EXPECT_EQ(Kept("last-round.replay").claimed.score, 0);
  EXPECT_EQ(Kept("best-round.replay").claimed.score, second.claimed.score) << "a worse round leaves the best";
  EXPECT_TRUE(game.boxes.empty()) << testing::PrintToString(game.boxes);
}

TEST_F(RoundReplaysTest, AResetTakesTheBestRoundAwayWithTheBests) {
  // The temporary stream closes at the end of its statement, so the whole replay is on disk before
  // the game starts.
  std::ofstream(Dat() / "best-round.replay", std::ios::binary) << support::ReadGoldenReplay("dark-bomb");
  std::ofstream(Dat() / "last-round.replay", std::ios::binary) << support::ReadGoldenReplay("last-life");
  // Set before Enter is pressed, because the reset asks its question during that key press.
  game.answer = platform::DialogAnswer::Yes;
  game.Start().PressKey(platform::Key::Enter);
  EXPECT_FALSE(fs::exists(Dat() / "best-round.replay"));
  EXPECT_TRUE(fs::exists(Dat() / "last-round.replay")) << "the last round is no best";
}

TEST_F(RoundReplaysTest, AReplayThatCannotBeSavedIsShownAndCostsNoRecord) {
  fs::create_directory(Dat() / "last-round.replay");  // a folder where the file goes
  game.Start();
  PlayRound(false);
  // Fatal, because the next check indexes the first box.
  ASSERT_EQ(game.boxes.size(), 1u) << testing::PrintToString(game.boxes);
  EXPECT_NE(game.boxes[0].find("Cannot write the replay of the last round \"" + (Dat() / "last-round.replay").string()),
            std::string::npos)
      << game.boxes[0];
  EXPECT_EQ(world::game.record.rounds_played, 1);
  EXPECT_NE(ReadFile(Dat() / "my.dat").find("\r\n1\r\n0\r\n0\r\n"), std::string::npos) << "the round is counted on disk";
}

TEST_F(RoundReplaysTest, WatchingPlaysTheRoundAndTouchesNoRecord) {
  // These lines are no valid record, so a game that loaded and saved one would show up as changed
  // bytes at the end.
  std::ofstream(Dat() / "my.dat", std::ios::binary) << "not\r\na\r\nrecord\r\n";
  const std::string record = ReadFile(Dat() / "my.dat");
  const std::string path = support::GoldenReplayPath("last-life");
  const world::Replay replay = world::DecodeReplay(support::ReadGoldenReplay("last-life"));

  game.window = shell::LaunchGame(shell::ReadReplayToWatch(path, 4));
  ASSERT_TRUE(game.window->StartedUp());
  shell::GameProbe probe = game.Probe();
  // Switched on before any time runs, so that TakeCues below returns the cues of the whole round.
  probe.Cues().record = true;
  EXPECT_EQ(probe.Caption(), "リプレイ last-life.replay 4倍速");
  EXPECT_FALSE(probe.RoundOver());

  // At four times the pace the 14-second round is over in about 3.5 s.
  probe.Click(platform::MouseButton::Left);  // the player's clicks are not the round's
  // 3000 ms at four times the pace is 12 s of the round, short of its 14; the further 1000 ms
  // makes 16 s, past its end.
  game.RunIdle(3000);
  EXPECT_FALSE(probe.RoundOver());
  game.RunIdle(1000);
  EXPECT_TRUE(probe.RoundOver());
  // The frame count and the state hash must both match the file's claims, which also shows that
  // the click above changed nothing.
  EXPECT_EQ(world::game.round_frames, static_cast<int32_t>(replay.claimed.frames));
  EXPECT_EQ(world::StateHash(world::game), replay.claimed.end_hash);
  const auto cues = probe.Cues().TakeCues();
  // A cue reads as channel, colon, file: the hurt cue sounds three times on channel 1, and the cue
  // of the round's end comes last.
  EXPECT_EQ(std::count(cues.begin(), cues.end(), "1:nya.wav"), 3);
  EXPECT_EQ(cues.back(), "3:crap.wav");

  probe.PressStart();  // plays it again
  EXPECT_FALSE(probe.RoundOver());
  // Closed before the files are read, so that anything written on closing would be caught too.
  probe.Close();
  EXPECT_EQ(ReadFile(Dat() / "my.dat"), record);
  EXPECT_FALSE(fs::exists(game.folder.Path() / "成績.txt"));
  EXPECT_FALSE(fs::exists(Dat() / "last-round.replay"));
  EXPECT_TRUE(game.boxes.empty()) << testing::PrintToString(game.boxes);
}

TEST_F(RoundReplaysTest, AReplayWatchedDuringAGameLeavesTheGameAsItWas) {
  shell::GameProbe probe = game.Start();
  probe.PressStart();
  game.RunIdle(2000);
  // A copy by value, taken 2 s into the round, to hold against the world once the watch has
  // stopped.
  const world::GameWorld before = world::game;
  const std::string record = ReadFile(Dat() / "my.dat");

  game.window->Watch(shell::ReadReplayToWatch(support::GoldenReplayPath("dark-bomb"), 1));
  shell::ReplayWatch* watch = game.window->Watched();
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(probe.Caption(), "リプレイ dark-bomb.replay");
  game.RunIdle(5000);
  EXPECT_GE(watch->Second(), 5);
  watch->Seek(40, probe.View());
  EXPECT_EQ(watch->Second(), 40);
  watch->SetSpeed(4);
  // From second 40, 6000 ms at speed 4 adds 24 s and would reach second 64, enough to finish this
  // replay. The verdict must hold even though Seek jumped over part of the round.
  game.RunIdle(6000);
  EXPECT_TRUE(watch->Finished());
  EXPECT_TRUE(watch->Verified());
  watch->SetSpeed(3);
  EXPECT_EQ(watch->Speed(), 4) << "no such speed";

  game.window->StopWatching();
  EXPECT_EQ(game.window->Watched(), nullptr);
  EXPECT_EQ(world::StateHash(world::game), world::StateHash(before));
  EXPECT_EQ(world::game.record.rounds_played, before.record.rounds_played);
  EXPECT_EQ(world::game.record.hi_score, before.record.hi_score);
  EXPECT_EQ(ReadFile(Dat() / "my.dat"), record);
  EXPECT_FALSE(probe.RoundOver()) << "the round in play goes on";
}

}  // namespace
