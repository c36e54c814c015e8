// The replay file's reader and writer, and verification by playing the round
// again: what a tampered, broken or foreign replay gets.
#include "world/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_round_view.h"
#include "support/golden_replays.h"
#include "world/replay_player.h"
#include "world/round.h"

namespace {

using world::DecodeReplay;
using world::EncodeReplay;
using world::Replay;
using world::ReplayError;
using world::RoundInput;

// Byte offsets of the layout in docs/replay-format.md.
constexpr std::size_t kFormatAt = 8;
// The offsets are written out here rather than taken from the encoder, so a layout that shifts by
// even one byte fails these tests instead of moving along with the code. The eight magic bytes
// come first, then two-byte format and rules versions at 8 and 10.
constexpr std::size_t kRulesAt = 10;
constexpr std::size_t kTickAt = 16;
constexpr std::size_t kSpawnCursorAt = 18;
constexpr std::size_t kEffectCursorAt = 19;
// Four bytes, lowest first: the byte at offset 23 holds the sign, which is why the chain count
// case below sets it to 0x80.
constexpr std::size_t kChainCountAt = 20;
constexpr std::size_t kEndAt = 88;
// Four bytes that end where the inputs begin, 97 + 4 = 101. A file shorter than 101 bytes
// therefore ends inside its header.
constexpr std::size_t kInputCountAt = 97;
constexpr std::size_t kInputsAt = 101;

// The tests below lean on what this round holds: a bomb press that can be taken out, an end by
// time-up, a score of 1119 and a best combo of 24. Recording it again with other results means
// changing those literals too.
std::string Golden() { return support::ReadGoldenReplay("dark-bomb"); }

// Overwrites two bytes in place, low byte first: 1000 is 0x03E8, so 0xE8 goes to `at` and 0x03 to
// `at + 1`. Both must already lie inside the string, since nothing is appended.
void Put16(std::string& bytes, std::size_t at, uint16_t v) {
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
}

TEST(Replay, EncodingIsTheInverseOfDecodingAndSmall) {
  const std::string bytes = Golden();
  const Replay replay = DecodeReplay(bytes);
  // Byte for byte, so the encoder must split runs and order its fields just as the golden was
  // written, not merely write something that decodes to the same replay.
  EXPECT_EQ(EncodeReplay(replay), bytes);
  EXPECT_LT(bytes.size(), 4096u) << "a 60-second round";
  EXPECT_EQ(replay.claimed.seconds, 61u);

  // Runs of frames longer than one byte holds split; every kind survives.
  Replay made = replay;
  // The claimed results stay those of the golden although these inputs no longer produce them.
  // Reading and writing don't compare the two; only verification does.
  made.inputs.assign(130, RoundInput::Frame);
  made.inputs.insert(made.inputs.end(), {RoundInput::Second, RoundInput::JumpPress, RoundInput::BombPress,
                                         RoundInput::Frame});
  // One byte holds up to 64 frames, so 130 frames take three bytes. The second and the two presses
  // take one each, and the last frame needs its own because the presses part it from the run: 101
  // + 3 + 4 = 108 bytes.
  const std::string encoded = EncodeReplay(made);
  EXPECT_EQ(encoded.size(), kInputsAt + 3 + 4);  // 64 + 64 + 2 frames, three single inputs, one frame
  EXPECT_EQ(DecodeReplay(encoded).inputs, made.inputs);
}

TEST(Replay, BrokenFilesAreRefusedSayingWhatIsWrong) {
  const std::string good = Golden();
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    const char* message;
  };
  // The cases also fix the order of the checks. The garbage is shorter than a header yet must be
  // called no replay file, so the magic is looked at before the length; the oversized file has
  // surplus input bytes too, but must be refused for its size. The cursor and tick cases use the
  // first value past the range, such as 100 for 0 to 99.
  const Case cases[] = {
      {"empty", [] { return std::string(); }, "it is empty"},
      {"garbage", [] { return std::string("hello, world; not a replay at all"); }, "not a replay file"},
      {"magic only", [] { return std::string("PIYORPLY"); }, "it ends inside its header"},
      {"cut in the header", [&] { return good.substr(0, 50); }, "it ends inside its header"},
      {"cut in the inputs", [&] { return good.substr(0, good.size() - 3); }, "input bytes follow its header, but"},
      {"bytes after the inputs", [&] { return good + "x"; }, "input bytes follow its header, but"},
      {"oversized", [&] { return good + std::string(world::kMaxReplayBytes, '\0'); }, "it is larger than 64 KiB"},
      {"other format", [&] { std::string b = good; Put16(b, kFormatAt, 2); return b; },
       "its format version is 2; this program reads version 1"},
      {"tick", [&] { std::string b = good; Put16(b, kTickAt, 1000); return b; }, "its start tick 1000 is not 0 to 999"},
      {"spawn cursor", [&] { std::string b = good; b[kSpawnCursorAt] = 100; return b; }, "its spawn cursor 100 is not 0 to 99"},
      {"effect cursor", [&] { std::string b = good; b[kEffectCursorAt] = 50; return b; }, "its effect cursor 50 is not 0 to 49"},
      {"chain count", [&] { std::string b = good; b[kChainCountAt + 3] = '\x80'; return b; }, "its chain count is negative"},
      {"end", [&] { std::string b = good; b[kEndAt] = 3; return b; }, "its end 3 is neither"},
      {"input byte", [&] { std::string b = good; b[kInputsAt] = '\x41'; return b; }, "input 1 is malformed (byte 65)"},
      {"input count", [&] { std::string b = good; b[kInputCountAt] = '\xFF'; return b; }, "input bytes follow its header, but"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodeReplay(c.bytes());
      // Reached only if the decoder returned. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "read without complaint";
    } catch (const ReplayError& e) {
      // Only a part is compared, as some messages go on with counts that depend on the golden's
      // length.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Replay, AReplayOfOtherRulesReadsButIsNeverPlayed) {
  std::string bytes = Golden();
  // Only the version changes. Decoding must still succeed, so that the caller can tell which rules
  // a replay was recorded under; refusing it is left to VerifyReplay.
  Put16(bytes, kRulesAt, world::kRulesVersion + 1);
  const Replay replay = DecodeReplay(bytes);
  EXPECT_EQ(replay.rules_version, world::kRulesVersion + 1);
  try {
    world::VerifyReplay(replay);
    ADD_FAILURE() << "played under other rules";
  } catch (const ReplayError& e) {
    // Both versions are literals here, so raising kRulesVersion means changing this text as well.
    EXPECT_EQ(std::string(e.what()), "recorded under rules version 2; this program plays rules version 1");
  }
}

TEST(Replay, TamperedReplaysNameWhatDiffers) {
  const Replay good = DecodeReplay(Golden());
  // The untouched replay must verify first; otherwise a problem found below could come from the
  // golden and not from the tampering.
  ASSERT_TRUE(world::VerifyReplay(good).problems.empty());
  struct Case {
    const char* what;
    std::function<void(Replay&)> tamper;
    std::vector<std::string> problems;
  };
  // An empty problem list means that the wording isn't compared, only that some problem is
  // reported. For the appended frame, a recording of n inputs must be stopped before input n + 1
  // of n + 1, because the round is already over after its nth.
  const Case cases[] = {
      {"score", [](Replay& r) { r.claimed.score += 100; }, {"score: claimed 1219, played 1119"}},
      {"best combo", [](Replay& r) { r.claimed.best_combo = 99; }, {"best combo: claimed 99, played 24"}},
      {"end", [](Replay& r) { r.claimed.end = world::RoundEnd::LastLife; }, {"end: claimed last life, played time up"}},
      {"a press taken out",
       [](Replay& r) {
         for (auto it = r.inputs.begin(); it != r.inputs.end(); ++it) {
           if (*it == RoundInput::BombPress) {
             // Erasing invalidates the iterator, so the loop has to leave at once. Only the first
             // bomb press goes.
             r.inputs.erase(it);
             break;
           }
         }
       },
       {}},  // the round plays otherwise: its score and hash differ (checked below)
      {"inputs after the end", [](Replay& r) { r.inputs.push_back(RoundInput::Frame); },
       {"the round ended before input " + std::to_string(good.inputs.size() + 1) + " of " +
        std::to_string(good.inputs.size() + 1)}},
      {"the end cut off", [](Replay& r) { r.inputs.pop_back(); },
       {"the round has not ended after the last input"}},
      {"a fast clock",
       [](Replay& r) {
         // Seconds taken out: more frames between two seconds than the clock allows.
         for (int n = 0; n < 3; ++n) {
           // Each pass starts again at input 20 and removes the next second it meets, so three
           // neighbouring seconds vanish and four gaps become one. At 511 frames in 61 seconds a
           // gap holds about 8 frames, so the merged one has about 33, well over the 11 allowed.
           for (auto it = r.inputs.begin() + 20; it != r.inputs.end(); ++it) {
             if (*it == RoundInput::Second) {
               r.inputs.erase(it);
               break;
             }
           }
         }
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Replay replay = good;
    c.tamper(replay);
    const world::ReplayVerdict verdict = world::VerifyReplay(replay);
    ASSERT_FALSE(verdict.problems.empty());
    for (const std::string& problem : c.problems) {
      // The expected problem need only be among those found, since one change can make several
      // results differ.
      EXPECT_NE(std::find(verdict.problems.begin(), verdict.problems.end(), problem), verdict.problems.end())
          << "no \"" << problem << "\" among " << testing::PrintToString(verdict.problems);
    }
    // This and the check below find their case by its name, so renaming a case in the table
    // silently drops its extra check.
    if (std::string(c.what) == "a press taken out") {
      EXPECT_NE(verdict.found.end_hash, good.claimed.end_hash);
    }
    if (std::string(c.what) == "a fast clock") {
      // It must be the first problem reported, ahead of the differences in the results that the
      // missing seconds also cause.
      EXPECT_NE(verdict.problems.front().find("more than 11 frames between two seconds"), std::string::npos)
          << verdict.problems.front();
    }
  }
}

TEST(Replay, ARoundPlayedIsRecordedAndVerifies) {
  ResetWorld();
  world::SetRandomSeed(2024);
  // A start tick other than 0, so that the check on start.tick below proves the recording took it
  // from the world.
  world::game.tick = 870;
  FakeRoundView view;
  world::StartRound(view);
  // A round of presses and seconds as the clock makes them, ending at time-up.
  for (int second = 0; second <= world::kRoundSeconds && !world::RoundOver(); ++second) {
    // The second is counted before its frames. Nine frames a second stay within the 11 that
    // verification allows, and jumps fall on frames 0, 3 and 6. RoundOver is asked in both loops,
    // so no input is recorded after the end.
    world::CountRoundSecond(view);
    for (int frame = 0; frame < 9 && !world::RoundOver(); ++frame) {
      if (frame % 3 == 0) world::PressJump();
      if (second == 7 && frame == 0) world::PressDarkBomb(view);
      world::PlayFrame(view);
    }
  }
  ASSERT_TRUE(world::RoundOver());
  const auto recorded = world::TakeFinishedRound();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_FALSE(world::TakeFinishedRound().has_value()) << "taken once";
  EXPECT_EQ(recorded->start.tick, 870);
  EXPECT_EQ(recorded->claimed.score, world::game.score);

  // Going through the file's bytes makes this cover the encoder and decoder too: a field lost on
  // the way would show up as a difference in the verdict.
  const Replay replay = DecodeReplay(EncodeReplay(*recorded));
  const world::ReplayVerdict verdict = world::VerifyReplay(replay);
  EXPECT_TRUE(verdict.problems.empty()) << testing::PrintToString(verdict.problems);
  EXPECT_EQ(verdict.found, recorded->claimed);
}

TEST(Replay, AnAbandonedRoundIsNotKept) {
  ResetWorld();
  FakeRoundView view;
  world::StartRound(view);
  world::PlayFrame(view);
  world::StartRound(view);  // START again in mid-round
  EXPECT_FALSE(world::TakeFinishedRound().has_value());
  // The frame played before the restart must not carry over, or the new recording would open with
  // an input that belongs to the abandoned round.
  EXPECT_EQ(world::game.recording.replay.inputs.size(), 0u);
}

TEST(Replay, ASeededRoundStartsFromItsSeedAlone) {
  ResetWorld();
  // Values that a seeded start must not pick up. They also make the world's current start differ
  // from the seed's, which the check on CurrentRoundStart needs.
  world::game.tick = 5;
  world::game.spawn_cursor = 40;
  world::game.chain_count = 12;
  const world::RoundStart start = world::RoundStartFromSeed(123456);
  EXPECT_EQ(start.random_state, 123456u);
  // 123456 modulo 1000, which keeps the tick within 0 to 999.
  EXPECT_EQ(start.tick, 456);
  EXPECT_EQ(start.spawn_cursor, 0u);
  EXPECT_EQ(start.chain_count, 0);
  EXPECT_TRUE(world::StartsFromSeed(start, 123456));
  EXPECT_FALSE(world::StartsFromSeed(world::CurrentRoundStart(), 123456));
  world::RoundStart other = start;
  // One field off by one is enough: the random state still matches the seed, yet the start must be
  // rejected.
  other.tick = 457;
  EXPECT_FALSE(world::StartsFromSeed(other, 123456));
}

}  // namespace
