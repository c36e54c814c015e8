// Sound cues through the real game window and its mixer component, on the
// virtual sound device, with the game's own cue waves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mixer/mixer_internal.h"
#include "shell/cue_table.h"
#include "shell/test_game.h"
#include "support/error_message.h"
#include "support/shipped_waves.h"
#include "world/cue.h"
#include "world/effect_table.h"
#include "world/frame_step.h"
#include "world/game_state.h"
#include "world/scoring.h"

namespace {

using shell::GameProbe;
using shell::GameWindow;
using shell::kGoldenMouseChannel;
using shell::kHeroineChannel;
using shell::kStompChannel;
using world::Cue;
using world::Enemy;
using world::EnemyKind;
using world::game;
using world::JumpRequest;

class SoundCuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support::CopyShippedWaves(t.folder.Path() / "dat");
  }

  GameProbe Start() {
    GameProbe f = t.Start();
    f.Cues().TakeCues();
    return f;
  }

  mixer::Session& Session() { return t.Probe().Sound().Internals(); }

  // What a slot's sound holds, as the mixer's queues name it.
  static const mixer::LoadedWave* WaveOf(const mixer::Sound* sound) {
    return sound != nullptr ? sound->Wave() : nullptr;
  }

  std::vector<mixer::PlayNode*> Queue(int channel) {
    std::vector<mixer::PlayNode*> nodes;
    for (mixer::PlayNode* n = Session().channel_head[static_cast<std::size_t>(channel)]; n != nullptr; n = n->next) {
      nodes.push_back(n);
    }
    return nodes;
  }

  // Whether `wave` holds exactly the samples of the cue file `file`.
  bool SameSound(const mixer::LoadedWave* wave, const std::string& file) {
    const mixer::Sound reference = t.Probe().Sound().LoadFile(t.folder.Folder() + "dat/" + file);
    return wave != nullptr && wave->samples == reference.Wave()->samples;
  }
  bool SameSound(const mixer::Sound* sound, const std::string& file) { return SameSound(WaveOf(sound), file); }

  // An enemy of `kind` right where the heroine stands.
  Enemy& EnemyOnHeroine(std::size_t slot, EnemyKind kind) {
    Enemy& enemy = game.enemies[slot];
    enemy = Enemy{};
    enemy.age = 1;
    enemy.kind = kind;
    enemy.hittable = true;
    enemy.x = game.hero.x;
    enemy.y = game.hero.y;
    enemy.points = 10;
    return enemy;
  }

  void StompWith(std::size_t slot, EnemyKind kind) {
    game.hero.jump_phase = 3;
    EnemyOnHeroine(slot, kind);
    world::StepFrame(t.Probe().View());
  }

  TestGame t;
};

TEST_F(SoundCuesTest, ComponentIsSetUpAndStartUpPreloadsTheFirstWaveOnce) {
  GameProbe f = Start();
  EXPECT_TRUE(f.Sound().IsActive());
  EXPECT_TRUE(t.device.IsOpen());
  for (std::size_t c = 0; c < 8; ++c) EXPECT_EQ(Session().channel_open[c], c < 6) << c;
  for (std::size_t slot = 0; slot < shell::kCueChannels; ++slot) {
    EXPECT_TRUE(SameSound(f.Cues().slots[slot], "1.wav")) << slot;
    EXPECT_EQ(f.Cues().slots[slot], f.Cues().slots[0]) << "one wave for every slot";
  }
  EXPECT_EQ(f.Cues().LiveWaves(), 1);

  f.Destroy();
  for (const mixer::Sound* sound : f.Cues().slots) EXPECT_EQ(sound, nullptr);
  EXPECT_EQ(f.Cues().LiveWaves(), 0);
}

TEST_F(SoundCuesTest, WithoutASoundDeviceTheWindowIsNotBuilt) {
  t.device.device_count = 0;
  EXPECT_EQ(support::MessageOf<mixer::Error>([] { GameWindow f; }), "No wave output devices available");
  // Nothing was left behind: with the device back the window builds.
  t.device.device_count = 1;
  EXPECT_TRUE((t.Start(), t.window->StartedUp()));
}

TEST_F(SoundCuesTest, WithoutTheStartUpWaveEverySlotStaysEmptyAndStartUpGoesOn) {
  std::filesystem::remove(t.folder.Path() / "dat" / "1.wav");
  GameProbe f = Start();
  EXPECT_TRUE(t.window->StartedUp());
  EXPECT_TRUE(t.boxes.empty());
  for (const mixer::Sound* sound : f.Cues().slots) EXPECT_EQ(sound, nullptr);
  // Later cues fill their slot as usual.
  f.Cues().Play(Cue::GoldenMouse);
  EXPECT_TRUE(SameSound(f.Cues().slots[kGoldenMouseChannel], "rare.wav"));
  EXPECT_EQ(f.Cues().LiveWaves(), 1);
}

// Each event of the game queues its file's wave last on its channel and puts
// it in the channel's slot.
TEST_F(SoundCuesTest, EveryEventQueuesItsCueOnItsChannel) {
  GameProbe f = Start();
  struct Case {
    const char* event;
    std::function<void()> run;
    std::vector<std::string> cues;
  };
  const std::vector<Case> cases = {
      {"Enter", [&] { f.PressKey(platform::Key::Enter); }, {"0:1.wav"}},
      {"START", [&] { f.PressStart(); }, {"0:start.wav"}},
      {"jump",
       [&] {
         f.Click(platform::MouseButton::Left);
         world::StepFrame(f.View());
       },
       {"3:1.wav"}},
      {"stomp", [&] { StompWith(40, EnemyKind::Mouse); }, {"0:pan.wav", "3:yahoo.wav"}},
      {"stomp of a golden mouse", [&] { StompWith(41, EnemyKind::GoldenMouse); }, {"0:pan.wav", "3:yahoo.wav", "2:rare.wav"}},
      {"hurt",
       [&] {
         game.hero.jump_phase = 0;
         game.hero.hurt_frames = 0;
         EnemyOnHeroine(42, EnemyKind::Mouse);
         world::StepFrame(f.View());
       },
       {"1:nya.wav"}},
      {"chain of 30 points or less",
       [&] {
         game.combo = 1;
         game.last_three_stomped = {false, true, true};
         world::CheckTriple(f.View());
       },
       {"4:kantu.wav"}},
      {"chain of 31 to 59 points",
       [&] {
         game.combo = 11;
         game.last_three_stomped = {false, true, true};
         world::CheckTriple(f.View());
       },
       {"4:kantu2.wav"}},
      {"chain of 60 points or more",
       [&] {
         game.combo = 20;
         game.last_three_stomped = {false, true, true};
         world::CheckTriple(f.View());
       },
       {"4:kantu3.wav"}},
      {"bomb", [&] { f.Click(platform::MouseButton::Right); }, {"5:ankoku.wav"}},
      {"blast on the bomb's twelfth frame",
       [&] {
         for (int frame = 1; frame <= 12; ++frame) world::StepEffects(f.View());
       },
       {"4:crap3.wav"}},
      {"end of the round", [&] { f.EndRound(); }, {"3:crap.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Nothing else in play: the heroine on the ground, no enemies, no effects.
    for (Enemy& enemy : game.enemies) enemy.age = 0;
    game.hero.y = world::kGroundY;
    game.hero.vy = 0;
    game.jump_request = JumpRequest::None;
    c.run();
    const std::vector<std::string> cues = f.Cues().TakeCues();
    // The frame's own cues (a landing, say) may follow; the event's come first.
    ASSERT_GE(cues.size(), c.cues.size());
    EXPECT_EQ(std::vector<std::string>(cues.begin(), cues.begin() + std::ssize(c.cues)), c.cues);
    for (const std::string& cue : c.cues) {
      const int channel = cue[0] - '0';
      const std::string file = cue.substr(2);
      const std::vector<mixer::PlayNode*> queue = Queue(channel);
      ASSERT_FALSE(queue.empty()) << cue;
      if (cue == cues.back() || channel != cues.back()[0] - '0') {
        const auto& slot = f.Cues().slots[static_cast<std::size_t>(channel)];
        EXPECT_EQ(queue.back()->wave, WaveOf(slot)) << cue;
        EXPECT_TRUE(SameSound(slot, file)) << cue;
      }
      const mixer::PlayOptions& options = queue.back()->options;
      EXPECT_FALSE(options.replace || options.any_channel || options.at_once || options.hold) << cue;
      EXPECT_EQ(options.loops, 0) << cue;
      EXPECT_FALSE(options.notify) << cue;
      EXPECT_EQ(queue.back()->end - queue.back()->start, static_cast<int64_t>(queue.back()->length)) << cue;
    }
  }
  EXPECT_EQ(t.boxes, (std::vector<std::string>{"question: 初期化しますがよろしいですか？"})) << "only the reset question";
}

TEST_F(SoundCuesTest, RareStompSoundsOnThreeChannels) {
  GameProbe f = Start();
  f.PressStart();
  t.Hear(20000);  // START has been heard; every channel is idle
  f.Cues().TakeCues();
  StompWith(40, EnemyKind::GoldenMouse);
  const mixer::PlayNode* pan = Queue(kStompChannel).at(0);
  const mixer::PlayNode* yahoo = Queue(kHeroineChannel).at(0);
  const mixer::PlayNode* rare = Queue(kGoldenMouseChannel).at(0);
  EXPECT_EQ(pan->wave, WaveOf(f.Cues().slots[kStompChannel]));
  EXPECT_EQ(yahoo->wave, WaveOf(f.Cues().slots[kHeroineChannel]));
  EXPECT_EQ(rare->wave, WaveOf(f.Cues().slots[kGoldenMouseChannel]));
  // Each starts after the audio already handed to the device, which the
  // request before it has just filled: in the order of the cues.
  EXPECT_LE(pan->start, yahoo->start);
  EXPECT_LE(yahoo->start, rare->start);
  EXPECT_LT(rare->start, yahoo->end) << "rare.wav sounds while yahoo.wav plays";
}

TEST_F(SoundCuesTest, MissingFileIsSilenceAndTheOtherCuesStillPlay) {
  std::filesystem::remove(t.folder.Path() / "dat" / "pan.wav");
  GameProbe f = Start();
  f.PressStart();
  t.Hear(20000);
  const mixer::Sound* stomp_slot = f.Cues().slots[kStompChannel];
  StompWith(40, EnemyKind::Mouse);
  EXPECT_EQ(f.Cues().slots[kStompChannel], stomp_slot) << "a failed load keeps the slot's wave";
  EXPECT_TRUE(Queue(kStompChannel).empty());
  ASSERT_EQ(Queue(kHeroineChannel).size(), 1u);
  EXPECT_TRUE(SameSound(Queue(kHeroineChannel)[0]->wave, "yahoo.wav"));
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_FALSE(f.RoundOver());

  // The missing file is remembered: put back, it is not looked for again.
  std::filesystem::copy_file(t.folder.Path() / "dat" / "crap.wav", t.folder.Path() / "dat" / "pan.wav");
  t.Hear(20000);
  StompWith(40, EnemyKind::Mouse);
  EXPECT_TRUE(Queue(kStompChannel).empty());
}

TEST_F(SoundCuesTest, TwoQuickStompsQueueTheSecondYahooAtTheFirstsEnd) {
  GameProbe f = Start();
  f.PressStart();
  t.Hear(20000);
  StompWith(40, EnemyKind::Mouse);
  StompWith(41, EnemyKind::Mouse);  // the very next frame, still bouncing
  const std::vector<mixer::PlayNode*> queue = Queue(kHeroineChannel);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]->wave, queue[1]->wave) << "one converted wave serves every cue of its file";
  EXPECT_TRUE(SameSound(queue[0]->wave, "yahoo.wav"));
  EXPECT_TRUE(SameSound(queue[1]->wave, "yahoo.wav"));
  EXPECT_EQ(queue[1]->start, queue[0]->end);
}

// A cue's wave is read and converted once and kept: no frame touches the
// file system, and each play of it is heard whole.
TEST_F(SoundCuesTest, EachCueFileIsLoadedOnceAndKeptUntilTheWindowGoes) {
  GameProbe f = Start();
  f.Cues().Play(Cue::RoundOver);  // crap.wav
  const mixer::LoadedWave* crap = WaveOf(f.Cues().slots[kHeroineChannel]);
  f.Cues().Play(Cue::Cheer);  // yahoo.wav
  EXPECT_EQ(f.Cues().LiveWaves(), 3) << "1.wav, crap.wav, yahoo.wav";
  // Gone from the disk, the files still sound.
  std::filesystem::remove(t.folder.Path() / "dat" / "crap.wav");
  std::filesystem::remove(t.folder.Path() / "dat" / "yahoo.wav");
  f.Cues().Play(Cue::RoundOver);
  const std::vector<mixer::PlayNode*> queue = Queue(kHeroineChannel);
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0]->wave, crap);
  EXPECT_EQ(queue[2]->wave, crap);
  EXPECT_EQ(f.Cues().LiveWaves(), 3);

  // Every play of it is heard whole, the last one too.
  const int64_t start = queue[2]->start;
  const int64_t end = queue[2]->end;
  t.Hear(static_cast<uint32_t>(end + 2048));
  const auto& played = t.device.Played();
  ASSERT_GE(played.size(), static_cast<size_t>(end));
  EXPECT_EQ(std::vector<uint8_t>(played.begin() + start, played.begin() + end), crap->samples);
  EXPECT_TRUE(Queue(kHeroineChannel).empty());
  EXPECT_EQ(f.Cues().LiveWaves(), 3) << "kept once heard";

  f.Destroy();
  EXPECT_EQ(f.Cues().LiveWaves(), 0);
}

// The program folder ships a settings file that trades the mixer's half
// second of queued sound for short blocks at a higher rate. With it a round
// still sounds every cue on its channel, now within 50 ms of the place the
// device had reached when the game asked, unless it waits for the end of its
// channel's previous sound; and what the device plays is exactly the mix of
// those cues' waves: nothing cut short, dropped or moved.
TEST_F(SoundCuesTest, WithTheShippedSettingsEveryCueSoundsWholeWithin50Ms) {
  const auto shipped = support::SourceFolder() / "assets" / "mixer.ini";
  std::filesystem::copy_file(shipped, t.folder.Path() / "mixer.ini");
  GameProbe f = Start();
  const mixer::Session& s = Session();
  const uint32_t rate = s.format.avg_bytes_per_sec;
  ASSERT_GT(rate, 11025u) << "the shipped settings were not taken";
  const int64_t within_50ms = rate / 20;

  struct Play {
    int channel;
    int64_t at;  // the device's byte index of its first byte
    std::vector<uint8_t> bytes;
  };
  std::vector<Play> plays;
  std::set<std::pair<int, int64_t>> seen;
  // Reads the plays the last step queued, in stream order per channel.
  auto take_new_plays = [&] {
    const auto heard = static_cast<int64_t>(t.device.Played().size());
    // The device's counter and the stream position agree at the play clock's anchor.
    const int64_t offset = static_cast<int64_t>(s.device_anchor_bytes) - s.device_anchor_position;
    std::vector<std::string> cues = f.Cues().TakeCues();
    for (int c = 0; c < shell::kCueChannels; ++c) {
      const mixer::PlayNode* before = nullptr;
      for (const mixer::PlayNode* n : Queue(c)) {
        const int64_t at = n->start + offset;
        if (seen.insert({c, at}).second) {
          SCOPED_TRACE("channel " + std::to_string(c) + " at byte " + std::to_string(at));
          auto cue = std::find_if(cues.begin(), cues.end(), [c](const std::string& q) { return q[0] - '0' == c; });
          ASSERT_NE(cue, cues.end()) << "a play with no cue";
          EXPECT_TRUE(SameSound(n->wave, cue->substr(2))) << *cue;
          cues.erase(cue);
          if (before == nullptr || n->start != before->end) {
            EXPECT_LE(at - heard, within_50ms);
          }
          plays.push_back({c, at, std::vector<uint8_t>(n->data, n->data + n->length)});
        }
        before = n;
      }
    }
    EXPECT_TRUE(cues.empty()) << "a cue with no play: " << cues.front();
  };

  f.PressStart();
  take_new_plays();
  for (int step = 1; step <= 700; ++step) {  // 21 seconds of a round
    t.clock.Advance(30);
    if (step % 9 == 0) f.Click(platform::MouseButton::Left);
    if (step == 300) f.Click(platform::MouseButton::Right);
    f.IdleTick();
    take_new_plays();
    t.Hear(rate * 30 / 1000);
  }
  t.Hear(rate);  // a second: every play has been heard
  ASSERT_GT(plays.size(), 20u);
  for (int c = 0; c < shell::kCueChannels; ++c) EXPECT_TRUE(Queue(c).empty()) << c;

  const std::vector<uint8_t>& played = t.device.Played();
  std::vector<int> sum(played.size(), 0);
  for (const Play& p : plays) {
    ASSERT_LE(p.at + static_cast<int64_t>(p.bytes.size()), static_cast<int64_t>(played.size()));
    for (size_t i = 0; i < p.bytes.size(); ++i) sum[static_cast<size_t>(p.at) + i] += p.bytes[i] - 128;
  }
  size_t differing = 0;
  for (size_t i = 0; i < played.size(); ++i) differing += played[i] != std::clamp(128 + sum[i], 0, 255);
  EXPECT_EQ(differing, 0u) << "of " << played.size() << " bytes played";
}

// The sound card vanishes mid-round: the device plays on unheard (as SDL
// keeps running a lost device's callback), so the game goes on, cues keep
// queueing and retiring, and closing the window gives the device up.
TEST_F(SoundCuesTest, SoundDeviceLostMidRoundGameGoesOnSilently) {
  GameProbe f = Start();
  f.PressStart();
  auto play = [&](int steps) {
    for (int step = 1; step <= steps; ++step) {
      t.clock.Advance(30);
      if (step % 9 == 0) f.Click(platform::MouseButton::Left);
      f.IdleTick();
      t.Hear(331);  // 30 ms at 11025 bytes a second
    }
  };
  play(60);
  const size_t heard = t.device.Played().size();
  ASSERT_GT(heard, 0u);

  t.device.Disconnect();
  const int32_t frames_before = game.tick;
  play(400);
  EXPECT_EQ(t.device.Played().size(), heard) << "nothing more is heard";
  EXPECT_GT(game.tick, frames_before + 50) << "the frames go on";
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_FALSE(f.Cues().TakeCues().empty());
  const int live = f.Cues().LiveWaves();
  play(100);  // long enough for every queued play to end
  EXPECT_EQ(f.Cues().LiveWaves(), live) << "the kept waves stay";
  for (int c = 0; c < shell::kCueChannels; ++c) EXPECT_TRUE(Queue(c).empty()) << "plays still end on " << c;

  t.window.reset();
  EXPECT_FALSE(t.device.IsOpen());
}

}  // namespace
