// Sound cues through the real main window and its mixer component, on the
// virtual sound device, with the game's own cue waves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "mixer/mixer_internal.h"
#include "shell/test_game.h"
#include "world/frame_step.h"
#include "world/game_state.h"
#include "world/scoring.h"

namespace {

const char* const kCueFiles[] = {"1.wav",      "start.wav", "pan.wav",    "yahoo.wav",
                                 "rare.wav",   "nya.wav",   "crap.wav",   "crap3.wav",
                                 "kantu.wav",  "kantu2.wav", "kantu3.wav", "ankoku.wav"};

class SoundCuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("PIYO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const auto dat = std::filesystem::path(source) / "assets" / "dat";
    for (const char* file : kCueFiles) {
      std::filesystem::copy_file(dat / file, t.folder.Path() / "dat" / file);
    }
  }

  TForm1& Start() {
    TForm1& f = t.Start();
    f.TakeCues();
    return f;
  }

  mixer::Session& Session() { return *t.form->sound.SessionHandle(); }

  std::vector<mixer::PlayNode*> Queue(int channel) {
    std::vector<mixer::PlayNode*> nodes;
    for (mixer::PlayNode* n = Session().channel_head[channel]; n != nullptr; n = n->next) nodes.push_back(n);
    return nodes;
  }

  // Whether `wave` holds exactly the samples of the cue file `file`.
  bool SameSound(mixer::LoadedWave* wave, const std::string& file) {
    mixer::LoadedWave* reference = t.form->sound.LoadWave(t.folder.Folder() + "dat/" + file);
    const bool same = wave != nullptr && wave->length == reference->length &&
                      std::memcmp(wave->data, reference->data, wave->length) == 0;
    t.form->sound.ReleaseWave(reference);
    return same;
  }

  // An enemy of `kind` right where the heroine stands.
  GameObject& EnemyOnHeroine(int slot, int32_t kind) {
    GameObject& o = game.objects[slot];
    o = GameObject{};
    o.age = 1;
    o.kind = kind;
    o.hittable = 1;
    o.x = game.my.hero_x;
    o.y = game.my.hero_y;
    o.points = 10;
    return o;
  }

  void StompWith(int slot, int32_t kind) {
    game.my.jump_phase = 3;
    EnemyOnHeroine(slot, kind);
    StepFrame(*t.form);
  }

  TestGame t;
};

TEST_F(SoundCuesTest, ComponentIsSetUpAndStartUpPreloadsSixHandles) {
  TForm1& f = Start();
  EXPECT_TRUE(f.sound.Activated());
  EXPECT_EQ(f.sound.Channels(), 63);
  EXPECT_TRUE(t.device.IsOpen());
  for (int c = 0; c < 8; ++c) EXPECT_EQ(Session().channel_open[c], c < 6) << c;
  for (int slot = 0; slot < kCueSlots; ++slot) {
    EXPECT_TRUE(SameSound(f.cue_waves[slot], "1.wav")) << slot;
    for (int other = 0; other < slot; ++other) EXPECT_NE(f.cue_waves[slot], f.cue_waves[other]);
  }
  EXPECT_EQ(f.LiveWaves(), 6);

  f.FormDestroy();
  for (mixer::LoadedWave* wave : f.cue_waves) EXPECT_EQ(wave, nullptr);
  EXPECT_EQ(f.LiveWaves(), 0);
}

TEST_F(SoundCuesTest, WithoutASoundDeviceTheWindowIsNotBuilt) {
  t.device.num_devs = 0;
  try {
    TForm1 f;
    ADD_FAILURE() << "built without a sound device";
  } catch (const mixer::Error& e) {
    EXPECT_STREQ(e.what(), "No wave output devices available");
  }
  // Nothing was left behind: with the device back the window builds.
  t.device.num_devs = 1;
  EXPECT_TRUE(t.Start().StartedUp());
}

TEST_F(SoundCuesTest, WithoutTheStartUpWaveEverySlotStaysEmptyAndStartUpGoesOn) {
  std::filesystem::remove(t.folder.Path() / "dat" / "1.wav");
  TForm1& f = Start();
  EXPECT_TRUE(f.StartedUp());
  EXPECT_TRUE(t.boxes.empty());
  for (mixer::LoadedWave* wave : f.cue_waves) EXPECT_EQ(wave, nullptr);
  // Later cues fill their slot as usual.
  f.PlayCue(2, "rare.wav");
  EXPECT_TRUE(SameSound(f.cue_waves[2], "rare.wav"));
  EXPECT_EQ(f.LiveWaves(), 1);
}

// Each event of the game loads its file afresh into its channel's slot and
// queues that handle last on the channel.
TEST_F(SoundCuesTest, EveryEventQueuesItsCueOnItsChannel) {
  TForm1& f = Start();
  struct Case {
    const char* event;
    std::function<void()> run;
    std::vector<std::string> cues;
  };
  const std::vector<Case> cases = {
      {"Enter", [&] { f.FormKeyDown(platform::kKeyEnter, 0); }, {"0:1.wav"}},
      {"START", [&] { f.Button1Click(); }, {"0:start.wav"}},
      {"jump",
       [&] {
         f.cgMouseDown(platform::MouseButton::Left, 0, 10, 10);
         StepFrame(f);
       },
       {"3:1.wav"}},
      {"stomp", [&] { StompWith(40, 1); }, {"0:pan.wav", "3:yahoo.wav"}},
      {"stomp of kind 17", [&] { StompWith(41, 17); }, {"0:pan.wav", "3:yahoo.wav", "2:rare.wav"}},
      {"hurt",
       [&] {
         game.my.jump_phase = 0;
         game.my.hero_state = 1;
         EnemyOnHeroine(42, 1);
         StepFrame(f);
       },
       {"1:nya.wav"}},
      {"chain of 30 points or less",
       [&] {
         game.my.combo = 1;
         game.last_three = {0, 1, 1};
         CheckTriple(f, 1);
       },
       {"4:kantu.wav"}},
      {"chain of 31 to 59 points",
       [&] {
         game.my.combo = 11;
         game.last_three = {0, 1, 1};
         CheckTriple(f, 1);
       },
       {"4:kantu2.wav"}},
      {"chain of 60 points or more",
       [&] {
         game.my.combo = 20;
         game.last_three = {0, 1, 1};
         CheckTriple(f, 1);
       },
       {"4:kantu3.wav"}},
      {"bomb", [&] { f.cgMouseDown(platform::MouseButton::Right, 0, 10, 10); }, {"5:ankoku.wav"}},
      {"blast on the bomb's twelfth frame",
       [&] {
         for (int frame = 1; frame <= 12; ++frame) f.AnimateEffects();
       },
       {"4:crap3.wav"}},
      {"end of the round", [&] { f.EndRound(); }, {"3:crap.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // Nothing else in play: the heroine on the ground, no enemies, no effects.
    for (GameObject& o : game.objects) o.age = 0;
    game.my.hero_y = kGroundY;
    game.my.hero_vy = 0;
    game.jump_request = 0;
    c.run();
    const std::vector<std::string> cues = f.TakeCues();
    // The frame's own cues (a landing, say) may follow; the event's come first.
    ASSERT_GE(cues.size(), c.cues.size());
    EXPECT_EQ(std::vector<std::string>(cues.begin(), cues.begin() + c.cues.size()), c.cues);
    for (const std::string& cue : c.cues) {
      const int channel = cue[0] - '0';
      const std::string file = cue.substr(2);
      const std::vector<mixer::PlayNode*> queue = Queue(channel);
      ASSERT_FALSE(queue.empty()) << cue;
      if (cue == cues.back() || channel != cues.back()[0] - '0') {
        EXPECT_EQ(queue.back()->wave, f.cue_waves[channel]) << cue;
        EXPECT_TRUE(SameSound(f.cue_waves[channel], file)) << cue;
      }
      const mixer::PlayRequest& request = queue.back()->request;
      EXPECT_EQ(request.flags, 0u) << cue;
      EXPECT_EQ(request.loops, 0) << cue;
      EXPECT_EQ(queue.back()->end - queue.back()->start, static_cast<int32_t>(queue.back()->length)) << cue;
    }
  }
  EXPECT_TRUE(t.boxes.empty() || t.boxes.size() == 1) << "only the reset question";
}

TEST_F(SoundCuesTest, RareStompSoundsOnThreeChannels) {
  TForm1& f = Start();
  f.Button1Click();
  t.Hear(20000);  // START has been heard; every channel is idle
  f.TakeCues();
  StompWith(40, 17);
  const mixer::PlayNode* pan = Queue(0).at(0);
  const mixer::PlayNode* yahoo = Queue(3).at(0);
  const mixer::PlayNode* rare = Queue(2).at(0);
  EXPECT_EQ(pan->wave, f.cue_waves[0]);
  EXPECT_EQ(yahoo->wave, f.cue_waves[3]);
  EXPECT_EQ(rare->wave, f.cue_waves[2]);
  // Each starts after the audio already handed to the device, which the
  // request before it has just filled: in the order of the cues.
  EXPECT_LE(pan->start, yahoo->start);
  EXPECT_LE(yahoo->start, rare->start);
  EXPECT_LT(rare->start, yahoo->end) << "rare.wav sounds while yahoo.wav plays";
}

TEST_F(SoundCuesTest, MissingFileIsSilenceAndTheOtherCuesStillPlay) {
  std::filesystem::remove(t.folder.Path() / "dat" / "pan.wav");
  TForm1& f = Start();
  f.Button1Click();
  t.Hear(20000);
  mixer::LoadedWave* slot0 = f.cue_waves[0];
  StompWith(40, 1);
  EXPECT_EQ(f.cue_waves[0], slot0) << "a failed load keeps the slot's handle";
  EXPECT_TRUE(Queue(0).empty());
  ASSERT_EQ(Queue(3).size(), 1u);
  EXPECT_TRUE(SameSound(Queue(3)[0]->wave, "yahoo.wav"));
  EXPECT_TRUE(t.boxes.empty());
  EXPECT_FALSE(f.round_over);
}

TEST_F(SoundCuesTest, TwoQuickStompsQueueTheSecondYahooAtTheFirstsEnd) {
  TForm1& f = Start();
  f.Button1Click();
  t.Hear(20000);
  StompWith(40, 1);
  StompWith(41, 1);  // the very next frame, still bouncing
  const std::vector<mixer::PlayNode*> queue = Queue(3);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_NE(queue[0]->wave, queue[1]->wave) << "each cue loads its own handle";
  EXPECT_TRUE(SameSound(queue[0]->wave, "yahoo.wav"));
  EXPECT_TRUE(SameSound(queue[1]->wave, "yahoo.wav"));
  EXPECT_EQ(queue[1]->start, queue[0]->end);
}

TEST_F(SoundCuesTest, ReplacedHandleGoesOnlyAfterItsLastPlayWasHeard) {
  TForm1& f = Start();
  mixer::LoadedWave* preload = f.cue_waves[3];
  f.PlayCue(3, "crap.wav");
  mixer::LoadedWave* first = f.cue_waves[3];
  EXPECT_NE(first, preload);
  EXPECT_EQ(f.LiveWaves(), 6) << "the preload had no play: released at once";

  f.PlayCue(3, "yahoo.wav");
  EXPECT_EQ(f.LiveWaves(), 7) << "crap.wav is queued: kept";
  const std::vector<mixer::PlayNode*> queue = Queue(3);
  ASSERT_EQ(queue.size(), 2u);
  ASSERT_EQ(queue[0]->wave, first);
  const int32_t start = queue[0]->start;
  const int32_t end = queue[0]->end;
  const std::vector<uint8_t> expected(first->data, first->data + first->length);

  // Heard up to one byte before its end: still there.
  t.Hear(static_cast<uint32_t>(end - 1));
  EXPECT_EQ(f.LiveWaves(), 7);
  EXPECT_EQ(Queue(3).front()->wave, first);
  // Its last byte heard, and the device's block around it done: the handle
  // goes, the next cue plays on.
  t.Hear(1);
  t.Hear(2048);
  EXPECT_EQ(f.LiveWaves(), 6);
  ASSERT_FALSE(Queue(3).empty());
  EXPECT_EQ(Queue(3).front()->wave, f.cue_waves[3]);
  // Every byte of it was heard: it was not dropped early.
  const auto& played = t.device.Played();
  ASSERT_GE(played.size(), static_cast<size_t>(end));
  EXPECT_EQ(std::vector<uint8_t>(played.begin() + start, played.begin() + end), expected);

  // A handle still playing when the window goes is released with it.
  f.PlayCue(3, "crap.wav");
  f.PlayCue(3, "crap.wav");
  EXPECT_EQ(f.LiveWaves(), 8);
  f.FormDestroy();
  EXPECT_EQ(f.LiveWaves(), 0);
}

// The sound card vanishes mid-round: the device plays on unheard (as SDL
// keeps running a lost device's callback), so the game goes on, cues keep
// queueing and retiring, and closing the window gives the device up.
TEST_F(SoundCuesTest, SoundDeviceLostMidRoundGameGoesOnSilently) {
  TForm1& f = Start();
  f.Button1Click();
  auto play = [&](int steps) {
    for (int step = 1; step <= steps; ++step) {
      t.clock.Advance(30);
      if (step % 9 == 0) f.cgMouseDown(platform::MouseButton::Left, 0, 10, 10);
      f.DXTimer1Timer(0);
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
  EXPECT_FALSE(f.TakeCues().empty());
  EXPECT_LE(f.LiveWaves(), 9) << "plays still end, so replaced handles still go";
  play(100);  // long enough for every queued play to end
  EXPECT_EQ(f.LiveWaves(), 6);

  t.form.reset();
  EXPECT_FALSE(t.device.IsOpen());
}

}  // namespace
