/*
 * Drives whole game runs without a window and checks what they leave behind: the status, the frame
 * lines, the error text and the files written. A test sets up a program folder, turns a script
 * into inputs with ParseSimScript and calls RunSim, which writes one line of text per frame to a
 * stream. RunScript wraps those steps for tests that need only the output, while tests that change
 * the folder first or look into it afterwards call RunSim themselves. The checks then search the
 * lines by text, or read single numbers out of them through SimFrame.
 */
#include "headless/sim_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "headless/replay_verify.h"
#include "platform/gfx/bitmap.h"
#include "support/error_message.h"
#include "support/shipped_waves.h"
#include "support/test_program_folder.h"
#include "world/replay.h"
#include "world/round.h"

namespace {

using headless::ParseSimScript;
using headless::RunSim;
using headless::SimInput;
using headless::SimOptions;
using headless::SimScriptError;

// One frame line, with the few fields the tests look at.
struct SimFrame {
  std::string line;
  long Int(const std::string& name) const {
    std::smatch m;
    // The quotes around the name make the whole key match, so asking for "ms" cannot hit a longer
    // key that ends in ms. The name goes into the pattern unescaped and must hold no regex
    // characters. The first match counts, and only its integer digits are taken.
    const std::regex re("\"" + name + "\":(-?[0-9]+)");
    if (!std::regex_search(line, m, re)) {
      ADD_FAILURE() << "no field " << name << " in " << line;
      return LONG_MIN;  // a value no field holds, so the caller's check fails too
    }
    return std::stol(m[1]);
  }
  // A plain substring search: "3:1.wav" without quotes would also match inside "13:1.wav", so put
  // the JSON quotes into the text where the whole value must match.
  bool Has(const std::string& text) const { return line.find(text) != std::string::npos; }
};

struct SimRun {
  int status = 0;
  std::vector<SimFrame> frames;
  std::string errors;
};

// Binary mode keeps the bytes as stored, which decoding a replay needs. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

SimOptions MsOnly(int64_t ms) {
  SimOptions options;
  options.ms = ms;
  return options;
}

// The options come by value, and their inputs and folder are overwritten here, so a caller can
// usefully set only the other fields. The folder object ends with the call; a test that wants a
// file afterwards must name a path in a folder of its own.
SimRun RunScript(const std::string& script, SimOptions options = {}) {
  test_folder::ProgramFolder folder;
  std::istringstream in(script);
  options.inputs = ParseSimScript(in, "test.script");
  options.folder = folder.Folder();
  std::ostringstream out, err;
  SimRun run;
  run.status = RunSim(options, out, err);
  run.errors = err.str();
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) run.frames.push_back({line});
  return run;
}

TEST(SimDriverTest, BadScriptLinesNameTheFileAndTheLine) {
  const char* bad[] = {"100 jump", "start", "-5 start", "10 click", "10 click up", "10 key enter",
                       "10 key space yes", "10 start now", "1e3 start"};
  // Each bad line is put third, after a comment and a valid start, so the expected number 3 also
  // proves that comment lines are counted.
  for (const char* line : bad) {
    std::istringstream in(std::string("# a comment\n0 start\n") + line + "\n");
    const std::string message = support::MessageOf<SimScriptError>([&] { ParseSimScript(in, "round.script"); });
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(message.rfind("round.script:3: ", 0), 0u) << line << ": " << message;
  }
}

TEST(SimDriverTest, ScriptInputsAreSortedByTime) {
  std::istringstream in("500 click left  # jump\n\n0 start\n500 key enter no\n90 close\n");
  const auto inputs = ParseSimScript(in, "s");
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0].kind, SimInput::Kind::Start);
  EXPECT_EQ(inputs[1].kind, SimInput::Kind::Close);
  EXPECT_EQ(inputs[2].kind, SimInput::Kind::Click);
  EXPECT_EQ(inputs[3].kind, SimInput::Kind::Key);
  EXPECT_EQ(inputs[3].line, 4);
}

TEST(SimDriverTest, NoFramesWithoutStart) {
  const SimRun run = RunScript("", MsOnly(5000));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.frames.empty());
}

TEST(SimDriverTest, StandingStillTheLastLifeEndsTheRoundInThatFrame) {
  const SimRun run = RunScript("0 start\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  ASSERT_GT(run.frames.size(), 10u);
  EXPECT_TRUE(run.frames.front().Has("\"cues\":[\"0:start.wav\"]")) << run.frames.front().line;
  EXPECT_EQ(run.frames.front().Int("combo"), 1);
  EXPECT_EQ(run.frames.front().Int("ground_slide_x"), 381);
  int crap = 0, nya = 0;
  for (const SimFrame& f : run.frames) {
    // Has gives 0 or 1, so this counts frames that carry the cue, not how often it occurs within
    // one.
    crap += f.Has("3:crap.wav");
    nya += f.Has("1:nya.wav");
  }
  EXPECT_EQ(nya, 3);
  EXPECT_EQ(crap, 1);
  // No frame runs after the round has ended.
  const SimFrame& last = run.frames.back();
  // Together with the count of one above, this shows that the cue sounds in the final frame and in
  // no earlier one.
  EXPECT_TRUE(last.Has("3:crap.wav"));
  EXPECT_TRUE(last.Has("\"round_over\":true"));
  EXPECT_EQ(last.Int("lives"), 0);
  EXPECT_LT(last.Int("round_seconds"), 60);
}

TEST(SimDriverTest, JumpingRoundStompsEnemiesAndEndsAtTimeUp) {
  std::string script = "0 start\n";
  // Clicks run from 600 to 61800 ms, 103 in all, so the jumping goes on past the 60th second and
  // does not stop before time is up.
  for (int ms = 600; ms < 62000; ms += 600) script += std::to_string(ms) + " click left\n";
  const SimRun run = RunScript(script);
  EXPECT_EQ(run.status, 0) << run.errors;
  // One frame per 120 ms gives about 500 in 60 seconds; 400 leaves some slack.
  ASSERT_GT(run.frames.size(), 400u);
  int stomps = 0, jumps = 0;
  for (const SimFrame& f : run.frames) {
    stomps += f.Has("0:pan.wav");
    jumps += f.Has("3:1.wav");
    EXPECT_FALSE(f.Has("\"round_over\":true"));
  }
  EXPECT_GT(jumps, 20);
  EXPECT_GT(stomps, 5);
  // Frames come every 120 ms; the last one runs in the 61st second, and the
  // count that ends the round follows it in the same clock step.
  const SimFrame& last = run.frames.back();
  EXPECT_GT(last.Int("lives"), 0);
  EXPECT_EQ(last.Int("round_seconds"), 60);
  EXPECT_GE(last.Int("ms"), 60000);
  EXPECT_LE(last.Int("ms"), 62000);
  EXPECT_TRUE(std::regex_search(last.line, std::regex("\"caption\":\"FLM:[89] 1F@[0-9]+ms\\.\"")))
      << last.line;
}

// A run keeps its rounds as the game does, when it closes the window: the
// round that ended last, and the best, which verify.
TEST(SimDriverTest, AClosedRunKeepsItsRoundsAsReplays) {
  test_folder::ProgramFolder folder;
  SimOptions options;
  std::istringstream in("0 start\n30000 close\n");
  options.inputs = ParseSimScript(in, "test.script");
  options.folder = folder.Folder();
  options.round_seed = 77;
  std::ostringstream out, err;
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  // The script has a single start, so the same round is expected under both names.
  for (const char* name : {"last-round.replay", "best-round.replay"}) {
    const std::string path = (folder.Path() / "dat" / name).string();
    std::ostringstream verdict, why;
    EXPECT_EQ(headless::VerifyReplayFile(path, verdict, why), headless::kReplayVerified) << why.str();
    // The round ended by itself before the close at 30000 ms, so the replay names the last life as
    // its end.
    EXPECT_NE(verdict.str().find("\"end\":\"last life\""), std::string::npos) << verdict.str();
  }
  const world::Replay kept = world::DecodeReplay(ReadFile(folder.Path() / "dat" / "last-round.replay"));
  EXPECT_TRUE(world::StartsFromSeed(kept.start, 77)) << "the run's --round-seed";

  // Without a close nothing is saved, the record neither.
  test_folder::ProgramFolder unclosed;
  // Sorting put the start first, so this drops the close. The braces copy that element before the
  // vector's contents are replaced.
  options.inputs = {options.inputs.front()};
  options.folder = unclosed.Folder();
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  EXPECT_FALSE(std::filesystem::exists(unclosed.Path() / "dat" / "last-round.replay"));
}

TEST(SimDriverTest, SavesThePlayFieldAfterTheNamedFrame) {
  test_folder::ProgramFolder scratch;
  const std::string file = (scratch.Path() / "frame5.bmp").string();
  SimOptions options = MsOnly(2000);
  // At 120 ms a frame, 2000 ms hold about 16 frames, so frame 5 is reached.
  options.bmps.emplace_back(5, file);
  const SimRun run = RunScript("0 start\n", options);
  EXPECT_EQ(run.status, 0) << run.errors;
  platform::Bitmap saved;
  saved.LoadFromFile(file);
  EXPECT_EQ(saved.Width(), 400);
  EXPECT_EQ(saved.Height(), 300);
}

// Frame 0 is the play field when the run ends: with no START, the finished
// title (the test folder's title.bmp, one colour), which then stays as it is.
TEST(SimDriverTest, FrameZeroIsThePlayFieldAtTheRunsEnd) {
  test_folder::ProgramFolder scratch;
  platform::Bitmap shots[2];
  const int64_t run_ms[2] = {1000, 3000};
  for (int i = 0; i < 2; ++i) {
    const std::string file = (scratch.Path() / ("end" + std::to_string(i) + ".bmp")).string();
    SimOptions options = MsOnly(run_ms[i]);
    options.bmps.emplace_back(0, file);
    const SimRun run = RunScript("", options);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.frames.empty());
    shots[i].LoadFromFile(file);
  }
  ASSERT_EQ(shots[0].Width(), 400);
  ASSERT_EQ(shots[0].Height(), 300);
  int differing = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) differing += shots[0].Row(y)[x] != shots[1].Row(y)[x];
  }
  EXPECT_EQ(differing, 0);
  // The mask drops the top byte of the 32-bit pixel, leaving the colour alone to compare.
  EXPECT_EQ(shots[0].Row(150)[200] & 0xFFFFFF, test_folder::TitleColor(0));
}

TEST(SimDriverTest, StartUpFailureIsReported) {
  test_folder::ProgramFolder folder;
  // Removed after the folder is set up and before the run, so that start-up itself meets the gap.
  std::filesystem::remove(folder.Path() / "cg" / "pirak.bmp");
  SimOptions options;
  options.folder = folder.Folder();
  std::ostringstream out, err;
  EXPECT_EQ(RunSim(options, out, err), 1);
  EXPECT_NE(err.str().find("pirak.bmp"), std::string::npos) << err.str();
  EXPECT_TRUE(out.str().empty());
}

}  // namespace

namespace {

// The rounds mode with the game's own cue waves, played on the driver's
// virtual sound device: rounds follow one another, every cue is listed, and
// replaced cue waves retire as their plays are heard.
TEST(SimDriverTest, RoundsModePlaysRoundsBackToBackAndCueWavesStayFew) {
  test_folder::ProgramFolder folder;
  // The waves must be in place before RunSim starts, which is why this test does not go through
  // RunScript.
  support::CopyShippedWaves(folder.Path() / "dat");
  SimOptions options;
  options.folder = folder.Folder();
  // No inputs are given: the rounds mode starts the rounds itself, and with nobody jumping each
  // one ends with the crap.wav cue.
  options.rounds = 3;
  std::ostringstream out, err;
  ASSERT_EQ(RunSim(options, out, err), 0) << err.str();
  std::vector<SimFrame> frames;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) frames.push_back({line});
  ASSERT_FALSE(frames.empty());

  int starts = 0;
  int ends = 0;
  long rounds_seen = 0;
  long live_before = 0;
  for (const SimFrame& f : frames) {
    starts += f.Has("\"0:start.wav\"");
    ends += f.Has("\"3:crap.wav\"");
    rounds_seen = std::max(rounds_seen, f.Int("round"));
    EXPECT_GT(f.Int("rss_kb"), 0);
    // The cue waves kept: one per cue file heard so far, never dropped.
    const long live = f.Int("live_waves");
    // The first frame needs at least one wave, max(1, 0) = 1; after that the count may stay or
    // grow but not fall.
    EXPECT_GE(live, std::max(1L, live_before)) << f.line;
    EXPECT_LE(live, 12) << f.line;
    live_before = live;
  }
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(rounds_seen, 3);
  EXPECT_TRUE(frames.back().Has("\"round_over\":true")) << "the run ends with the last round";
}

}  // namespace
