// Channels and play requests: opening and closing, the automatic channel
// choice, start and end positions, the node pool and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/error_message.h"
#include "support/mixer_fixture.h"

namespace mixer {

namespace {

using support::MessageOf;
using ChannelsTest = MixerFixture;

TEST_F(ChannelsTest, ClaimingOpensOnlyClosedChannels) {
  Start(0);
  mix->ClaimChannel(Channel{1});
  mix->ClaimFirstChannels(3);
  EXPECT_EQ(OpenChannels(*mix), std::vector<bool>({1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(session->open_channels, 3);
  mix->ClaimAllChannels();
  EXPECT_EQ(session->open_channels, 8);

  mix->ReleaseChannel(Channel{6});
  EXPECT_EQ(OpenChannels(*mix), std::vector<bool>({1, 1, 1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(session->open_channels, 7);
  EXPECT_FALSE(mix->IsChannelOpen(Channel{6}));
  EXPECT_TRUE(mix->IsChannelOpen(Channel{7}));
  EXPECT_FALSE(mix->IsChannelOpen(Channel{8}));
  mix->ReleaseAllChannels();
  EXPECT_EQ(session->open_channels, 0);
  mix->ReleaseAllChannels();  // nothing open: nothing happens
  mix->ClearAllChannels();
  EXPECT_EQ(session->open_channels, 0);
}

TEST_F(ChannelsTest, ChannelOperationsRefuseBadArguments) {
  Start(0b0000'0001);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"claim 8", [&] { mix->ClaimChannel(Channel{8}); }, "Invalid channel number"},
      {"claim -1", [&] { mix->ClaimChannel(Channel{-1}); }, "Invalid channel number"},
      {"first 0", [&] { mix->ClaimFirstChannels(0); }, "Invalid number of channels"},
      {"first 9", [&] { mix->ClaimFirstChannels(9); }, "Invalid number of channels"},
      {"claim open", [&] { mix->ClaimChannel(Channel{0}); }, "The channel has already been opened"},
      {"clear 8", [&] { mix->ClearChannel(Channel{8}); }, "Invalid channel number"},
      {"clear closed", [&] { mix->ClearChannel(Channel{1}); }, "The specified channel was not open"},
      {"release -1", [&] { mix->ReleaseChannel(Channel{-1}); }, "Invalid channel number"},
      {"release closed", [&] { mix->ReleaseChannel(Channel{7}); }, "The specified channel was not open"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<Error>(c.call), c.message) << c.what;
    EXPECT_EQ(OpenChannels(*mix), std::vector<bool>({1, 0, 0, 0, 0, 0, 0, 0})) << c.what;
    EXPECT_EQ(session->open_channels, 1) << c.what;
  }
}

TEST_F(ChannelsTest, PlayRefusalsComeInOrder) {
  auto w = PatternWave(100);
  Make();

  const Sound empty;
  EXPECT_EQ(MessageOf<Error>([&] { mix->Play(Channel{0}, empty); }), "nil wave pointer passed to mixer::Play!");
  Sound moved = MakeSound({1, 2});
  const Sound taker = std::move(moved);
  EXPECT_EQ(MessageOf<Error>([&] { mix->Play(Channel{0}, moved); }), "nil wave pointer passed to mixer::Play!");
  EXPECT_EQ(MessageOf<Error>([&] { Play(0, *w); }), "Wave device not allocated, call SoundMixer::Activate()");
  mix->Activate();
  EXPECT_EQ(MessageOf<Error>([&] { Play(0, *w); }), "You must open a channel before you can play a wave");
  mix->ClaimChannel(Channel{0});
  EXPECT_EQ(session->play_counter, 0u);

  // A channel outside 0..7 is refused before the counter moves.
  for (int32_t channel : {8, -1, 1000}) {
    EXPECT_EQ(MessageOf<Error>([&] { Play(channel, *w); }), "Invalid channel number") << channel;
  }
  EXPECT_EQ(session->play_counter, 0u);

  // A closed channel is refused after its stamp was taken.
  EXPECT_EQ(MessageOf<Error>([&] { Play(4, *w); }), "The specified channel was not open");
  EXPECT_EQ(session->play_counter, 1u);
  EXPECT_EQ(session->channel_stamp[4], 1u);
  EXPECT_EQ(FreeNodes(), kNodeCount);
  EXPECT_EQ(device.QueuedBlocks(), 0);
}

TEST_F(ChannelsTest, TheHundredthPlayFindsNoNode) {
  Start(0b0000'0011);
  auto w = PatternWave(1000);
  for (int i = 0; i < kNodeCount; ++i) Play(i % 2, *w);
  EXPECT_EQ(FreeNodes(), 0);
  EXPECT_EQ(MessageOf<Error>([&] { Play(1, *w); }), "Not enough memory");
  EXPECT_EQ(session->play_counter, 100u);
  EXPECT_EQ(session->channel_stamp[1], 100u);
  // The queues are intact: 50 and 49 plays, each starting where the one
  // before it ends once the three blocks are out (mix position 6144).
  EXPECT_EQ(Node(0, 50), nullptr);
  EXPECT_EQ(Node(1, 49), nullptr);
  for (int c = 0; c < 2; ++c) {
    for (int i = 3; Node(c, i) != nullptr; ++i) EXPECT_EQ(Node(c, i)->start, Node(c, i - 1)->end);
  }
  EXPECT_EQ(Node(0, 49)->end, 6144 + 48000);
  EXPECT_EQ(Node(1, 48)->end, 6144 + 48000);

  // Releasing the channels gives every node back.
  mix->ReleaseAllChannels();
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(ChannelsTest, AnyChannelPrefersIdleThenOldest) {
  Start(0b0011'1111);
  auto w = PatternWave(5000);
  const PlayOptions any{.any_channel = true};
  // Channel 0 idle: chosen.
  EXPECT_EQ(Play(3, *w, any), 0);
  // 0 busy with the newest stamp; 1 (stamp 0) becomes the candidate and is idle.
  EXPECT_EQ(Play(0, *w, any), 1);
  for (int c = 2; c < 6; ++c) Play(c, *w);
  // All six busy: the lowest stamp is channel 0's; then 1's.
  EXPECT_EQ(Play(7, *w, any), 0);
  EXPECT_EQ(Node(0, 1)->channel, Channel{0});
  EXPECT_EQ(Play(7, *w, any), 1);

  // A channel whose queue has run out is chosen again once it is the candidate.
  mix->ClearChannel(Channel{2}, HandedBlocks::Keep);
  EXPECT_EQ(Play(0, *w, any), 2);
}

TEST_F(ChannelsTest, AnyChannelNeverPicksAClosedChannel) {
  Start(0b1111'1110);
  auto w = PatternWave(5000);
  for (int i = 0; i < 20; ++i) EXPECT_NE(Play(0, *w, {.any_channel = true}), 0) << i;
  EXPECT_EQ(Node(0), nullptr);
}

TEST_F(ChannelsTest, EndsCountPassesAndNeverStaysNever) {
  Start();
  auto five = PatternWave(5000);
  auto one = PatternWave(1000);
  auto big = PatternWave(100000);
  Play(0, *five, {.hold = true});
  Play(0, *one, {.loops = 1});
  EXPECT_EQ(Node(0, 1)->start, 5000);
  EXPECT_EQ(Node(0, 1)->end, 7000);

  Play(1, *one, {.loops = kLoopForever});
  EXPECT_EQ(Node(1)->end, kNever);
  // Behind an endless play a request can never start.
  Play(1, *one, {.at_once = true});
  EXPECT_EQ(Node(1, 1)->start, kNever);
  EXPECT_EQ(Node(1, 1)->end, kNever);

  Play(2, *big, {.loops = 65000});  // 6.5e9 bytes, beyond 32 bits: counted in full
  EXPECT_EQ(Node(2)->end, Node(2)->start + int64_t{65001} * 100000);
}

TEST_F(ChannelsTest, AnEmptyWaveEndsWhereItStarts) {
  // Even looping forever, a wave without bytes sounds nothing and retires.
  Start();
  auto empty = MakeWave({});
  auto w = ConstantWave(100, 138);
  Play(0, *empty, {.loops = kLoopForever});
  EXPECT_EQ(Node(0)->end, Node(0)->start);
  Play(1, *w);
  Hear(2048);
  std::vector<uint8_t> expected(2048, 128);
  std::fill(expected.begin(), expected.begin() + 100, 138);
  EXPECT_EQ(Heard(0, 2048), expected);
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(ChannelsTest, AHeldPlayWhoseChannelClosedIsDropped) {
  Start();
  auto w = PatternWave(1000);
  Play(4, *w, {.hold = true});
  mix->ReleaseChannel(Channel{4});
  Play(0, *w);
  EXPECT_EQ(session->pending_tail, nullptr);
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);
  mix->ClaimChannel(Channel{4});
  EXPECT_EQ(Node(4), nullptr);
}

}  // namespace

}  // namespace mixer
