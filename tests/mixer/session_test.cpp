// The mixer's life: one at a time, taking and giving up the device, and
// ending with plays still queued.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_message.h"
#include "support/mixer_fixture.h"
#include "support/riff_bytes.h"

namespace mixer {

namespace {

using support::MessageOf;

// An 8-bit mono 11025 Hz wave whose byte i is i % 251, loaded from memory.
Sound LoadRamp(SoundMixer& mix, uint32_t length) {
  support::Bytes ramp(length);
  for (uint32_t i = 0; i < length; ++i) ramp[i] = static_cast<uint8_t>(i % 251);
  const support::Bytes bytes = support::WaveFileBytes(1, 11025, 8, ramp);
  return mix.LoadBytes(bytes);
}

using SessionTest = MixerFixture;

TEST_F(SessionTest, ASecondMixerIsRefusedAndTheFirstKeepsItsState) {
  Make();
  EXPECT_EQ(session->device_name, "Virtual Wave Out");
  for (std::size_t c = 0; c < kChannelCount; ++c) EXPECT_FALSE(session->channel_open[c]);
  EXPECT_FALSE(mix->IsActive());
  mix->ClaimChannel(Channel{0});
  mix->Activate();
  const Sound wave = LoadRamp(*mix, 5000);
  mix->Play(Channel{0}, wave);

  EXPECT_EQ(MessageOf<Error>([] { SoundMixer second; }), "Session already initialized");
  EXPECT_TRUE(session->channel_open[0]);
  ASSERT_NE(session->channel_head[0], nullptr);
  EXPECT_EQ(SoundId(session->channel_head[0]->wave), wave.Id());
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);  // the pool was not rebuilt under the queued play
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(SessionTest, ActivationTakesTheDeviceOnceAndGivesItUp) {
  Make();
  mix->Deactivate();  // inactive: nothing changes
  EXPECT_FALSE(mix->IsActive());
  EXPECT_FALSE(device.IsOpen());

  mix->Activate();
  EXPECT_TRUE(mix->IsActive());
  EXPECT_TRUE(device.IsOpen());
  EXPECT_TRUE(session->receiver);
  const platform::AudioDevice* handle = session->device;
  const auto receiver = session->receiver;
  mix->Activate();  // active already: no reopening
  EXPECT_EQ(session->device, handle);
  EXPECT_EQ(session->receiver, receiver);
  EXPECT_EQ(device.OpenFormat().samples_per_sec, 11025u);

  mix->Deactivate();
  EXPECT_FALSE(mix->IsActive());
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(session->device, nullptr);
  EXPECT_FALSE(session->receiver);
  for (const auto& block : session->blocks) EXPECT_EQ(block, nullptr);
  mix->Activate();
  EXPECT_TRUE(device.IsOpen());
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
  Make();
  for (const Case& c : cases) {
    device.open_result = c.result;
    device.open_reason = c.result == platform::AudioResult::DeviceBusy ? "Couldn't open audio device: Busy" : "";
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageOf<Error>([&] { mix->Activate(); }), c.message);
    // The player's message as it always was; the device's own words, or the
    // result's when it gave none, beside it on stderr.
    const std::string reason = device.open_reason.empty() ? platform::AudioResultText(c.result) : device.open_reason;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mixer: " + std::string(c.message) + ": " + reason + "\n");
    EXPECT_FALSE(mix->IsActive()) << c.message;
    EXPECT_FALSE(session->receiver) << c.message;
    EXPECT_EQ(session->device, nullptr) << c.message;
    EXPECT_FALSE(device.IsOpen()) << c.message;
    for (const auto& block : session->blocks) EXPECT_EQ(block, nullptr) << c.message;
  }
  device.open_result = platform::AudioResult::Ok;
  mix->Activate();
  EXPECT_TRUE(mix->IsActive());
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
  mix->ClearChannel(Channel{0});  // a remix: pause, flush, resume
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "mixer: the sound device's pause failed: the device is not open\n"
            "mixer: the sound device's flush failed: the device is not open\n"
            "mixer: the sound device's resume failed: the device is not open\n");

  device.control_result = platform::AudioResult::Ok;
  device.close_fails = true;
  testing::internal::CaptureStderr();
  mix->Deactivate();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "mixer: the sound device's close failed: the device failed\n");
  EXPECT_EQ(session->device, nullptr) << "the session lets go of it all the same";
  EXPECT_TRUE(device.IsOpen());
  device.close_fails = false;
  EXPECT_EQ(device.Close(device.Device()), platform::AudioResult::Ok);
}

TEST_F(SessionTest, ALoopingSoundResumesWhereItWasLastHeard) {
  WriteSettings("[default]\nGoodWavePos=1\n");  // the device's own position
  Start(0b0000'0001);
  const Sound wave = LoadRamp(*mix, 300);
  mix->Play(Channel{0}, wave, {.loops = kLoopForever});

  ASSERT_EQ(device.Advance(500), 500u);
  platform::DispatchPostedMessages();
  ASSERT_EQ(device.Played()[499], 499 % 300);
  mix->Deactivate();
  EXPECT_EQ(session->mix_position, 500);
  mix->Activate();
  ASSERT_EQ(device.Advance(10), 10u);
  EXPECT_EQ(device.Played(), (std::vector<uint8_t>{200, 201, 202, 203, 204, 205, 206, 207, 208, 209}));
}

TEST_F(SessionTest, EndingWithPlaysQueuedAndHeldReturnsEverything) {
  Start();
  const Sound wave = LoadRamp(*mix, 20000);
  for (int c = 0; c < kChannelCount; ++c) mix->Play(Channel{c}, wave);
  mix->Play(Channel{0}, wave, {.hold = true});
  EXPECT_EQ(FreeNodes(), kNodeCount - 9);

  // What the mixer's end does, looked at before its records go.
  EndSession(*session);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(FreeNodes(), kNodeCount);
  EXPECT_EQ(session->pending_tail, nullptr);
  End();

  // A new mixer starts clean; the sound outlives the mixer that loaded it,
  // and plays in the next.
  Start(0b0000'0001);
  for (std::size_t c = 1; c < kChannelCount; ++c) EXPECT_FALSE(session->channel_open[c]);
  EXPECT_EQ(session->pending_tail, nullptr);
  mix->Play(Channel{0}, wave);
  Hear(20000);
  EXPECT_EQ(Heard(0, 3), (std::vector<uint8_t>{0, 1, 2}));
}

}  // namespace

}  // namespace mixer
