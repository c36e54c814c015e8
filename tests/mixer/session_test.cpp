// The session's life: one session at a time, handle checks, taking and giving
// up the device, and ending with plays still queued.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/riff.h"
#include "support/error_message.h"
#include "support/mixer_fixture.h"
#include "support/riff_bytes.h"

namespace mixer {

namespace {

using support::MessageOf;

// An 8-bit mono 11025 Hz wave whose byte i is i % 251, loaded from memory.
LoadedWave* LoadRamp(Session* session, uint32_t length) {
  support::Bytes ramp(length);
  for (uint32_t i = 0; i < length; ++i) ramp[i] = static_cast<uint8_t>(i % 251);
  const support::Bytes bytes = support::WaveFileBytes(1, 11025, 8, ramp);
  return LoadWaveBytes(session, bytes);
}

using SessionTest = MixerFixture;

TEST_F(SessionTest, HandlesAreCheckedBeforeAnythingIsRead) {
  Session* s = StartSession();
  EXPECT_EQ(s->first_mark, kSessionMark);
  EXPECT_EQ(s->second_mark, kSessionMark);
  EXPECT_EQ(s->device_name, "Virtual Wave Out");
  for (std::size_t c = 0; c < kChannelCount; ++c) EXPECT_FALSE(s->channel_open[c]);

  const std::vector<std::pair<const char*, std::function<void(Session*)>>> operations = {
      {"activate", [](Session* h) { Activate(h, true); }},
      {"deactivate", [](Session* h) { Activate(h, false); }},
      {"load", [](Session* h) { LoadWaveFile(h, "x.wav"); }},
      {"release", [](Session* h) { ReleaseWave(h, nullptr); }},
      {"end", [](Session* h) { EndSession(h); }},
  };
  for (const auto& entry : operations) {
    const char* name = entry.first;
    const auto& operation = entry.second;
    EXPECT_EQ(MessageOf<Error>([&] { operation(nullptr); }), "Invalid Session handle") << name;
    for (uint16_t* mark : {&s->first_mark, &s->second_mark}) {
      *mark = 0x5433;
      EXPECT_EQ(MessageOf<Error>([&] { operation(s); }), "Invalid Session handle") << name;
      *mark = kSessionMark;
    }
  }
  EndSession(s);
  ExpectNoSession();
  // The ended handle's record is freed; it is refused without being read.
  for (const auto& entry : operations) {
    EXPECT_EQ(MessageOf<Error>([&] { entry.second(s); }), "Invalid Session handle") << entry.first;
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

  EXPECT_EQ(MessageOf<Error>([] { StartSession(); }), "Session already initialized");
  EXPECT_EQ(g_mixer.session, s);
  EXPECT_TRUE(s->channel_open[0]);
  ASSERT_NE(s->channel_head[0], nullptr);
  EXPECT_EQ(s->channel_head[0]->wave, wave);
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);  // the pool was not rebuilt under the queued play
  ReleaseWave(s, wave);
}

TEST_F(SessionTest, FailedStartsLeaveNoSession) {
  device.device_count = 0;
  EXPECT_EQ(MessageOf<Error>([] { StartSession(); }), "No wave output devices available");
  ExpectNoSession();

  device.device_count = 1;
  Session* s = StartSession();
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(SessionTest, ActivationTakesTheDeviceOnceAndGivesItUp) {
  Session* s = StartSession();
  Activate(s, false);  // inactive: nothing changes
  EXPECT_FALSE(s->active);
  EXPECT_FALSE(device.IsOpen());

  Activate(s, true);
  EXPECT_TRUE(s->active);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(g_mixer.device_owner, s);
  EXPECT_TRUE(s->receiver);
  const platform::AudioDevice* handle = s->device;
  const auto receiver = s->receiver;
  Activate(s, true);  // the owner again: no reopening
  EXPECT_EQ(s->device, handle);
  EXPECT_EQ(s->receiver, receiver);
  EXPECT_EQ(device.OpenFormat().samples_per_sec, 11025u);

  // Another session holding the device (one cannot be made here: only one
  // session exists at a time, so the owner is stood in for).
  Session other{};
  g_mixer.device_owner = &other;
  Activate(s, false);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(g_mixer.device_owner, &other);  // not ours to clear
  EXPECT_EQ(MessageOf<Error>([&] { Activate(s, true); }), "Resource is already allocated to a process");
  EXPECT_FALSE(s->active);
  g_mixer.device_owner = nullptr;

  Activate(s, true);
  Activate(s, false);
  EXPECT_FALSE(s->active);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(s->device, nullptr);
  EXPECT_FALSE(s->receiver);
  EXPECT_EQ(g_mixer.device_owner, nullptr);
  for (const auto& block : g_mixer.blocks) EXPECT_EQ(block, nullptr);
}

TEST_F(SessionTest, AFailedActivationNamesTheResultUndoesItsStepsAndMayBeTriedAgain) {
  struct Case {
    platform::AudioResult result;
    const char* message;
  };
  const Case cases[] = {
      {platform::AudioResult::Failed, "Failed to open waveform output device #1"},
      {platform::AudioResult::NoSuchDevice, "Failed to open waveform output device #2"},
      {platform::AudioResult::DeviceBusy, "Failed to open waveform output device #4"},
      {platform::AudioResult::NoMemory, "Failed to open waveform output device #7"},
      {platform::AudioResult::BadFormat, "Failed to open waveform output device #32"},
  };
  Session* s = StartSession();
  for (const Case& c : cases) {
    device.open_result = c.result;
    device.open_reason = c.result == platform::AudioResult::DeviceBusy ? "Couldn't open audio device: Busy" : "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageOf<Error>([&] { Activate(s, true); }), c.message);
    // The player's message as it always was; the device's own words, or the
    // result's when it gave none, beside it on stderr.
    const std::string reason = device.open_reason.empty() ? platform::AudioResultText(c.result) : device.open_reason;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mixer: " + std::string(c.message) + ": " + reason + "\n");
    EXPECT_EQ(g_mixer.device_owner, nullptr) << c.message;
    EXPECT_FALSE(s->active) << c.message;
    EXPECT_FALSE(s->receiver) << c.message;
    EXPECT_EQ(s->device, nullptr) << c.message;
    EXPECT_FALSE(device.IsOpen()) << c.message;
    for (const auto& block : g_mixer.blocks) EXPECT_EQ(block, nullptr) << c.message;
  }
  device.open_result = platform::AudioResult::Ok;
  Activate(s, true);
  EXPECT_TRUE(s->active);
  EXPECT_TRUE(device.IsOpen());
}

// The device's pause, resume, flush and close may fail; the stream then goes
// on as well as the device lets it, and each failure is written to stderr
// with its reason, never dropped.
TEST_F(SessionTest, TheDevicesFailuresToPauseResumeFlushAndCloseAreLogged) {
  Start();
  auto wave = PatternWave(20000);
  Play(0, *wave);
  ASSERT_GT(device.QueuedBlocks(), 0);

  device.control_result = platform::AudioResult::NotOpen;
  testing::internal::CaptureStderr();
  ClearChannel(session, 0, CHANNEL_ONE);  // a remix: pause, flush, resume
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mixer: the sound device's pause failed: the device is not open\n"
            "mixer: the sound device's flush failed: the device is not open\n"
            "mixer: the sound device's resume failed: the device is not open\n");

  device.control_result = platform::AudioResult::Ok;
  device.close_fails = true;
  testing::internal::CaptureStderr();
  Activate(session, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mixer: the sound device's close failed: the device failed\n");
  EXPECT_EQ(session->device, nullptr) << "the session lets go of it all the same";
  EXPECT_TRUE(device.IsOpen());
  device.close_fails = false;
  EXPECT_EQ(device.Close(device.Device()), platform::AudioResult::Ok);
}

TEST_F(SessionTest, ALoopingSoundResumesWhereItWasLastHeard) {
  WriteSettings("[default]\nGoodWavePos=1\n");  // the device's own position
  Session* s = StartSession();
  ClaimChannel(s, 0, CHANNEL_ONE);
  Activate(s, true);
  LoadedWave* wave = LoadRamp(s, 300);
  PlayRequest request;
  request.session = s;
  request.wave = wave;
  request.loops = kLoopForever;
  mixer::Play(&request);

  ASSERT_EQ(device.Advance(500), 500u);
  platform::DispatchPostedMessages();
  ASSERT_EQ(device.Played()[499], 499 % 300);
  Activate(s, false);
  EXPECT_EQ(s->mix_position, 500);
  Activate(s, true);
  ASSERT_EQ(device.Advance(10), 10u);
  EXPECT_EQ(device.Played(), (std::vector<uint8_t>{200, 201, 202, 203, 204, 205, 206, 207, 208, 209}));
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
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(FreeNodes(), kNodeCount);

  // A new session starts clean; the wave outlives the session that loaded it.
  Session* next = StartSession();
  for (std::size_t c = 0; c < kChannelCount; ++c) EXPECT_FALSE(next->channel_open[c]);
  EXPECT_EQ(next->pending_tail, nullptr);
  ReleaseWave(next, wave);
}

}  // namespace

}  // namespace mixer
