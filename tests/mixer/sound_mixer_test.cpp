// The sound component: its properties, its three operations and its life.
#include "mixer/sound_mixer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "support/error_message.h"
#include "support/mixer_fixture.h"
#include "support/riff_bytes.h"

namespace mixer {

namespace {

using support::MessageOf;
using SoundMixerTest = MixerFixture;

std::vector<bool> OpenChannels() {
  const Session* s = g_mixer.session;
  return std::vector<bool>(s->channel_open.begin(), s->channel_open.end());
}

TEST_F(SoundMixerTest, TheGamesSettingsOpenTheDeviceAndSixChannels) {
  SoundMixer mix;
  EXPECT_FALSE(mix.Activated());
  EXPECT_EQ(mix.Channels(), 0);
  EXPECT_FALSE(device.IsOpen());

  mix.SetActivated(true);
  mix.SetChannels(63);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(OpenChannels(), std::vector<bool>({1, 1, 1, 1, 1, 1, 0, 0}));

  mix.SetChannels(255);
  EXPECT_EQ(OpenChannels(), std::vector<bool>(8, true));
  mix.SetChannels(63);
  EXPECT_EQ(OpenChannels(), std::vector<bool>({1, 1, 1, 1, 1, 1, 0, 0}));
  mix.SetChannels(0b1010'0001);
  EXPECT_EQ(OpenChannels(), std::vector<bool>({1, 0, 0, 0, 0, 1, 0, 1}));
  mix.SetChannels(0);
  EXPECT_EQ(OpenChannels(), std::vector<bool>(8, false));
  EXPECT_EQ(g_mixer.session->open_channels, 0);

  mix.SetActivated(false);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(mix.Activated());
}

TEST_F(SoundMixerTest, AFailedActivationKeepsTheStoredValue) {
  SoundMixer mix;
  device.open_result = platform::AudioResult::DeviceBusy;
  EXPECT_THROW(mix.SetActivated(true), Error);
  EXPECT_FALSE(mix.Activated());
  device.open_result = platform::AudioResult::Ok;
  mix.SetActivated(true);
  EXPECT_TRUE(mix.Activated());
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(SoundMixerTest, PlayWaveGoesThroughTheComponentsRequest) {
  SoundMixer mix;
  mix.SetActivated(true);
  mix.SetChannels(63);
  Inbox inbox;
  auto w = ConstantWave(1000, 150);

  EXPECT_EQ(MessageOf<Error>([&] { mix.PlayWave(6, &w->wave, {}, 0, 0); }), "The specified channel was not open");
  EXPECT_THROW(mix.PlayWave(0, nullptr, {}, 0, 0), Error);

  mix.PlayWave(0, &w->wave, inbox.handle, PLAY_ANY_CHANNEL, 1);
  EXPECT_EQ(mix.LastChannel(), 0);
  PlayNode* node = g_mixer.session->channel_head[0];
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->end, 2000);
  Hear(4096);
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].wave, &w->wave);
}

TEST_F(SoundMixerTest, LoadWaveReadsAFileAndReleaseWaveTakesItOut) {
  SoundMixer mix;
  mix.SetActivated(true);
  mix.SetChannels(63);

  const std::string missing = ProgramFile("no-such-sound.wav");
  EXPECT_EQ(MessageOf<Error>([&] { mix.LoadWave(missing); }), "Failed to open wave file " + missing);

  // 8-bit mono 11025 Hz: already in the mixing format.
  const std::string path = ProgramFile("sound-mixer-tone.wav");
  {
    support::Bytes tone(300);
    for (std::size_t i = 0; i < 300; ++i) tone[i] = static_cast<uint8_t>(60 + i % 100);
    const support::Bytes file = support::WaveFileBytes(1, 11025, 8, tone);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
  }
  LoadedWave* wave = mix.LoadWave(path);
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(wave->Length(), 300u);
  mix.PlayWave(1, wave, {}, 0, 0);
  mix.PlayWave(1, wave, {}, 0, 0);
  Hear(2048);
  EXPECT_EQ(device.Played()[299], 60 + 299 % 100);
  mix.ReleaseWave(wave);
  EXPECT_EQ(g_mixer.session->channel_head[1], nullptr);
  std::remove(path.c_str());
}

TEST_F(SoundMixerTest, OneComponentAtATimeAndANewOneAfterTheFirstIsGone) {
  auto w = PatternWave(10000);
  {
    SoundMixer first;
    first.SetActivated(true);
    first.SetChannels(63);
    first.PlayWave(2, &w->wave, {}, 0, kLoopForever);
    EXPECT_EQ(MessageOf<Error>([] { SoundMixer second; }), "Session already initialized");
    // The first is untouched, its play still queued.
    EXPECT_NE(g_mixer.session->channel_head[2], nullptr);
    EXPECT_TRUE(device.IsOpen());
  }
  // Destroyed with a sound queued: channels closed, device given up, session ended.
  EXPECT_EQ(g_mixer.session, nullptr);
  EXPECT_EQ(g_mixer.device_owner, nullptr);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(FreeNodes(), kNodeCount);

  SoundMixer again;
  again.SetActivated(true);
  again.SetChannels(1);
  again.PlayWave(0, &w->wave, {}, 0, 0);
  EXPECT_EQ(device.QueuedBlocks(), 3);
}

TEST_F(SoundMixerTest, NoDeviceFailsTheConstructor) {
  device.device_count = 0;
  EXPECT_EQ(MessageOf<Error>([] { SoundMixer mix; }), "No wave output devices available");
  EXPECT_EQ(g_mixer.session, nullptr);
}

}  // namespace

}  // namespace mixer
