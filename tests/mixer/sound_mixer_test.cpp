// The mixer object: the game's device and channels, its calls, its sounds
// and its life.
#include "mixer/sound_mixer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>

#include "support/error_message.h"
#include "support/mixer_fixture.h"
#include "support/riff_bytes.h"

namespace mixer {

namespace {

using support::MessageOf;
using SoundMixerTest = MixerFixture;

TEST_F(SoundMixerTest, TheGamesSettingsOpenTheDeviceAndSixChannels) {
  // These tests own their mixer instead of calling Make, since a second one beside it would be
  // refused.
  SoundMixer mixer;
  EXPECT_FALSE(mixer.IsActive());
  EXPECT_EQ(OpenChannels(mixer), std::vector<bool>(8, false));
  EXPECT_FALSE(device.IsOpen());

  mixer.Activate();
  mixer.ClaimFirstChannels(6);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(OpenChannels(mixer), std::vector<bool>({1, 1, 1, 1, 1, 1, 0, 0}));

  // Channels 0 to 5 are claimed a second time here. If repeated claims were counted, 6 + 8 claims
  // less 8 releases would leave `open_channels` at 6 below, not 0.
  mixer.ClaimAllChannels();
  EXPECT_EQ(OpenChannels(mixer), std::vector<bool>(8, true));
  mixer.ReleaseChannel(Channel{6});
  mixer.ReleaseChannel(Channel{7});
  EXPECT_EQ(OpenChannels(mixer), std::vector<bool>({1, 1, 1, 1, 1, 1, 0, 0}));
  mixer.ReleaseAllChannels();
  EXPECT_EQ(OpenChannels(mixer), std::vector<bool>(8, false));
  EXPECT_EQ(mixer.Internals().open_channels, 0);

  mixer.Deactivate();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_FALSE(mixer.IsActive());
}

TEST_F(SoundMixerTest, AFailedActivationLeavesItInactiveAndMayBeTriedAgain) {
  SoundMixer mixer;
  device.open_result = platform::AudioResult::DeviceBusy;
  EXPECT_THROW(mixer.Activate(), Error);
  EXPECT_FALSE(mixer.IsActive());
  // The same mixer object is used again, so the failure must not have left it half active.
  device.open_result = platform::AudioResult::Ok;
  mixer.Activate();
  EXPECT_TRUE(mixer.IsActive());
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(SoundMixerTest, PlayReturnsTheChannelUsedAndItsEndNamesChannelAndSound) {
  SoundMixer mixer;
  mixer.Activate();
  mixer.ClaimFirstChannels(6);
  Inbox inbox;
  auto w = ConstantWave(1000, 150);

  // Channels 0 to 5 are open, so 6 is the first one that must be refused.
  EXPECT_EQ(MessageOf<Error>([&] { mixer.Play(Channel{6}, w->sound); }), "The specified channel was not open");
  EXPECT_THROW(mixer.Play(Channel{0}, Sound()), Error);

  // Channel 5 is requested, but `any_channel` lets the mixer choose, and it takes the idle channel
  // 0. The return value is how the caller learns this.
  EXPECT_EQ(mixer.Play(Channel{5}, w->sound, {.any_channel = true, .loops = 1, .notify = inbox.handle}), Channel{0});
  PlayNode* node = mixer.Internals().channel_head[0];
  ASSERT_NE(node, nullptr);
  // The stream starts at 0 and one loop means two passes: 0 + (1 + 1) * 1000 = 2000.
  EXPECT_EQ(node->end, 2000);
  EXPECT_EQ(mixer.Play(Channel{3}, w->sound), Channel{3});
  // 4096 bytes carry the stream past the end at 2000, so the report is due. The play on channel 3
  // gave no address to notify, so only one message arrives.
  Hear(4096);
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].channel, Channel{0});
  EXPECT_EQ(inbox.messages[0].sound, w->sound.Id());
  // Without this check, two empty ids would satisfy the comparison above.
  EXPECT_NE(inbox.messages[0].sound, SoundId());
}

TEST_F(SoundMixerTest, ASoundLoadedFromAFileIsTakenOutWhenItGoes) {
  SoundMixer mixer;
  mixer.Activate();
  mixer.ClaimFirstChannels(6);

  const std::string missing = ProgramFile("no-such-sound.wav");
  EXPECT_EQ(MessageOf<Error>([&] { mixer.LoadFile(missing); }), "Failed to open wave file " + missing);

  // 8-bit mono 11025 Hz: already in the mixing format.
  const std::string path = ProgramFile("sound-mixer-tone.wav");
  {
    support::Bytes tone(300);
    for (std::size_t i = 0; i < 300; ++i) tone[i] = static_cast<uint8_t>(60 + i % 100);
    const support::Bytes file = support::WaveFileBytes(1, 11025, 8, tone);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadFile opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
  }
  // An optional lets the test end the sound's life at a chosen point, with reset.
  std::optional<Sound> sound = mixer.LoadFile(path);
  ASSERT_EQ(sound->Length(), 300u);
  mixer.Play(Channel{1}, *sound);
  mixer.Play(Channel{1}, *sound);
  Hear(2048);
  // The last byte of the first pass: 60 + 99 = 159, unchanged because nothing else sounds with it.
  EXPECT_EQ(device.Played()[299], 60 + 299 % 100);
  mixer.Play(Channel{1}, *sound);
  // The play must be queued here, or the null head after reset would prove nothing.
  ASSERT_NE(mixer.Internals().channel_head[1], nullptr);
  sound.reset();
  EXPECT_EQ(mixer.Internals().channel_head[1], nullptr);
  std::remove(path.c_str());

  // Moved, a sound keeps its plays and takes them out where it goes.
  Sound first = MakeSound(std::vector<uint8_t>(500, 170));
  mixer.Play(Channel{2}, first);
  Sound second = std::move(first);
  EXPECT_NE(mixer.Internals().channel_head[2], nullptr);
  first = MakeSound({1});  // the moved-from sound takes a new one; the plays stay with `second`
  EXPECT_NE(mixer.Internals().channel_head[2], nullptr);
  // Assigning an empty sound ends the one `second` held, and its queued play goes with it.
  second = Sound();
  EXPECT_EQ(mixer.Internals().channel_head[2], nullptr);
}

TEST_F(SoundMixerTest, OneMixerAtATimeAndANewOneAfterTheFirstIsGone) {
  // Declared outside the block so that the sound outlives the first mixer and can play in the
  // next.
  auto w = PatternWave(10000);
  {
    SoundMixer first;
    first.Activate();
    first.ClaimFirstChannels(6);
    // An endless play cannot run out, so it is certain to be queued when the mixer is destroyed.
    first.Play(Channel{2}, w->sound, {.loops = kLoopForever});
    EXPECT_EQ(MessageOf<Error>([] { SoundMixer second; }), "Session already initialized");
    // The first is untouched, its play still queued.
    EXPECT_NE(first.Internals().channel_head[2], nullptr);
    EXPECT_TRUE(device.IsOpen());
  }
  // Gone with a sound queued: channels closed, device given up.
  EXPECT_FALSE(device.IsOpen());

  SoundMixer again;
  again.Activate();
  again.ClaimChannel(Channel{0});
  again.Play(Channel{0}, w->sound);
  // The wave's 10000 bytes are more than three default blocks hold, 3 * 2048 = 6144, so all three
  // are handed over.
  EXPECT_EQ(device.QueuedBlocks(), 3);
}

TEST_F(SoundMixerTest, NoDeviceFailsTheConstructor) {
  // With no device the constructor itself throws, before any call to Activate.
  device.device_count = 0;
  EXPECT_EQ(MessageOf<Error>([] { SoundMixer refused; }), "No wave output devices available");
  device.device_count = 1;
  // This also shows that the refused constructor left no session behind.
  EXPECT_NO_THROW(SoundMixer accepted);
}

}  // namespace

}  // namespace mixer
