// The session's life: one session at a time, handle checks, taking and giving
// up the device, and ending with plays still queued.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mixer/mixer_internal.h"
#include "error_of.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/riff.h"

namespace mixer {

namespace {

namespace fs = std::filesystem;

// An 8-bit mono 11025 Hz wave whose byte i is i % 251, loaded from memory.
LoadedWave* LoadRamp(Session* session, uint32_t length) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1,   0,   1,   0,   0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a'};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (uint32_t i = 0; i < length; ++i) b.push_back(static_cast<uint8_t>(i % 251));
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  const platform::MemoryFile file{b.data(), static_cast<uint32_t>(b.size())};
  return LoadWave(session, &file, 0, LOAD_FROM_MEMORY);
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAudioOutput(&device_);
    folder_ = fs::temp_directory_path() / ("session_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    platform::SetProgramFolder(folder_.string() + "/");
  }
  void TearDown() override {
    if (g_mixer.session != nullptr) EndSession(g_mixer.session);
    platform::DispatchPostedMessages();
    platform::SetAudioOutput(nullptr);
    fs::remove_all(folder_);
  }
  int FreeNodes() const {
    int n = 0;
    for (PlayNode* p = g_mixer.free_nodes; p != nullptr; p = p->next) ++n;
    return n;
  }
  void ExpectNoSession() {
    EXPECT_EQ(g_mixer.session, nullptr);
    EXPECT_EQ(g_mixer.current, nullptr);
    EXPECT_EQ(g_mixer.device_owner, nullptr);
  }

  platform::VirtualAudioOutput device_;
  fs::path folder_;
};

TEST_F(SessionTest, HandlesAreCheckedBeforeAnythingIsRead) {
  Session* s = StartSession();
  EXPECT_EQ(s->first_mark, kSessionMark);
  EXPECT_EQ(s->second_mark, kSessionMark);
  EXPECT_STREQ(s->device_name, "Virtual Wave Out");
  for (int c = 0; c < kChannelCount; ++c) EXPECT_FALSE(s->channel_open[c]);

  const std::vector<std::pair<const char*, std::function<void(Session*)>>> operations = {
      {"activate", [](Session* h) { Activate(h, true); }},
      {"deactivate", [](Session* h) { Activate(h, false); }},
      {"load", [](Session* h) { LoadWave(h, "x.wav", 0, LOAD_FROM_FILE); }},
      {"release", [](Session* h) { ReleaseWave(h, nullptr); }},
      {"end", [](Session* h) { EndSession(h); }},
  };
  for (const auto& entry : operations) {
    const char* name = entry.first;
    const auto& operation = entry.second;
    EXPECT_EQ(ErrorOf([&] { operation(nullptr); }), "Invalid Session handle") << name;
    for (uint16_t* mark : {&s->first_mark, &s->second_mark}) {
      *mark = 0x5433;
      EXPECT_EQ(ErrorOf([&] { operation(s); }), "Invalid Session handle") << name;
      *mark = kSessionMark;
    }
  }
  EndSession(s);
  ExpectNoSession();
  // The ended handle's record is freed; it is refused without being read.
  for (const auto& entry : operations) {
    EXPECT_EQ(ErrorOf([&] { entry.second(s); }), "Invalid Session handle") << entry.first;
  }
}

TEST_F(SessionTest, ASecondSessionIsRefusedAndTheFirstKeepsItsState) {
  Session* s = StartSession();
  ClaimChannel(s, 0, CHANNEL_ONE);
  Activate(s, true);
  LoadedWave* wave = LoadRamp(s, 5000);
  PlayRequest request;
  request.session = s;
  request.wave = wave;
  mixer::Play(&request);

  EXPECT_EQ(ErrorOf([] { StartSession(); }), "Session already initialized");
  EXPECT_EQ(g_mixer.session, s);
  EXPECT_EQ(g_mixer.current, s);
  EXPECT_TRUE(s->channel_open[0]);
  ASSERT_NE(s->channel_head[0], nullptr);
  EXPECT_EQ(s->channel_head[0]->wave, wave);
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);  // the pool was not rebuilt under the queued play
  ReleaseWave(s, wave);
}

TEST_F(SessionTest, FailedStartsLeaveNoSession) {
  device_.device_count = 0;
  EXPECT_EQ(ErrorOf([] { StartSession(); }), "No wave output devices available");
  ExpectNoSession();

  device_.device_count = 1;
  device_.info.synchronous = true;
  EXPECT_EQ(ErrorOf([] { StartSession(); }),
            "Virtual Wave Out is a syncronous (blocking) wave output device.  This will not permit audio to play "
            "while other applications are running");
  ExpectNoSession();

  device_.info.synchronous = false;
  Session* s = StartSession();
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(g_mixer.current, s);
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(SessionTest, ActivationTakesTheDeviceOnceAndGivesItUp) {
  Session* s = StartSession();
  Activate(s, false);  // inactive: nothing changes
  EXPECT_FALSE(s->active);
  EXPECT_FALSE(device_.IsOpen());

  Activate(s, true);
  EXPECT_TRUE(s->active);
  EXPECT_TRUE(device_.IsOpen());
  EXPECT_EQ(g_mixer.device_owner, s);
  EXPECT_NE(s->receiver, 0u);
  const platform::AudioDevice* handle = s->device;
  const platform::ReceiverHandle receiver = s->receiver;
  Activate(s, true);  // the owner again: no reopening
  EXPECT_EQ(s->device, handle);
  EXPECT_EQ(s->receiver, receiver);
  EXPECT_EQ(device_.OpenFormat().samples_per_sec, 11025u);

  // Another session holding the device (one cannot be made here: only one
  // session exists at a time, so the owner is stood in for).
  Session other{};
  g_mixer.device_owner = &other;
  Activate(s, false);
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_EQ(g_mixer.device_owner, &other);  // not ours to clear
  EXPECT_EQ(ErrorOf([&] { Activate(s, true); }), "Resource is already allocated to a process");
  EXPECT_FALSE(s->active);
  g_mixer.device_owner = nullptr;

  Activate(s, true);
  Activate(s, false);
  EXPECT_FALSE(s->active);
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_EQ(s->device, nullptr);
  EXPECT_EQ(s->receiver, 0u);
  EXPECT_EQ(g_mixer.device_owner, nullptr);
  for (OutputBlock* block : g_mixer.blocks) EXPECT_EQ(block, nullptr);
}

TEST_F(SessionTest, AFailedActivationUndoesItsStepsAndMayBeTriedAgain) {
  Session* s = StartSession();
  // Only the low 16 bits of the code are reported.
  device_.open_result = static_cast<platform::AudioResult>(platform::ResultCode(platform::AudioResult::DeviceBusy) | 0x10000);
  EXPECT_EQ(ErrorOf([&] { Activate(s, true); }), "Failed to open waveform output device #4");
  EXPECT_EQ(g_mixer.device_owner, nullptr);
  EXPECT_FALSE(s->active);
  EXPECT_EQ(s->receiver, 0u);
  EXPECT_EQ(s->device, nullptr);

  device_.open_result = platform::AudioResult::Ok;
  device_.prepare_result = platform::AudioResult::NoMemory;
  EXPECT_EQ(ErrorOf([&] { Activate(s, true); }), "Unable to prepare wave header #7");
  EXPECT_EQ(g_mixer.device_owner, nullptr);
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_EQ(s->device, nullptr);
  EXPECT_EQ(s->receiver, 0u);
  for (OutputBlock* block : g_mixer.blocks) EXPECT_EQ(block, nullptr);

  device_.prepare_result = platform::AudioResult::Ok;
  Activate(s, true);
  EXPECT_TRUE(s->active);
  EXPECT_TRUE(device_.IsOpen());
}

TEST_F(SessionTest, ALoopingSoundResumesWhereItWasLastHeard) {
  std::ofstream(folder_ / "mixer.ini") << "[default]\nGoodWavePos=1\n";  // the device's own position
  Session* s = StartSession();
  ClaimChannel(s, 0, CHANNEL_ONE);
  Activate(s, true);
  LoadedWave* wave = LoadRamp(s, 300);
  PlayRequest request;
  request.session = s;
  request.wave = wave;
  request.loops = kLoopForever;
  mixer::Play(&request);

  ASSERT_EQ(device_.Advance(500), 500u);
  platform::DispatchPostedMessages();
  ASSERT_EQ(device_.Played()[499], 499 % 300);
  Activate(s, false);
  EXPECT_EQ(s->mix_position, 500);
  Activate(s, true);
  ASSERT_EQ(device_.Advance(10), 10u);
  EXPECT_EQ(device_.Played(), (std::vector<uint8_t>{200, 201, 202, 203, 204, 205, 206, 207, 208, 209}));
  ReleaseWave(s, wave);
}

TEST_F(SessionTest, EndingWithPlaysQueuedAndHeldReturnsEverything) {
  Session* s = StartSession();
  ClaimChannel(s, 0, CHANNEL_ALL);
  Activate(s, true);
  LoadedWave* wave = LoadRamp(s, 20000);
  PlayRequest request;
  request.session = s;
  request.wave = wave;
  for (int c = 0; c < kChannelCount; ++c) {
    request.channel = c;
    mixer::Play(&request);
  }
  request.flags = PLAY_HOLD;
  mixer::Play(&request);
  EXPECT_EQ(FreeNodes(), kNodeCount - 9);

  EndSession(s);
  ExpectNoSession();
  EXPECT_FALSE(device_.IsOpen());
  EXPECT_EQ(FreeNodes(), kNodeCount);

  // A new session starts clean; the wave outlives the session that loaded it.
  Session* next = StartSession();
  for (int c = 0; c < kChannelCount; ++c) EXPECT_FALSE(next->channel_open[c]);
  EXPECT_EQ(next->pending_tail, nullptr);
  ReleaseWave(next, wave);
}

}  // namespace

}  // namespace mixer
