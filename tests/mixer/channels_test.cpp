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

std::vector<bool> OpenChannels(const Session* s) {
  return std::vector<bool>(s->channel_open.begin(), s->channel_open.end());
}

TEST_F(ChannelsTest, ClaimingOpensOnlyClosedChannels) {
  Start(0);
  ClaimChannel(session, 1, CHANNEL_ONE);
  ClaimChannel(session, 3, CHANNEL_FIRST_N);
  EXPECT_EQ(OpenChannels(session), std::vector<bool>({1, 1, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(session->open_channels, 3);
  ClaimChannel(session, 99, CHANNEL_ALL);  // the channel argument is ignored
  EXPECT_EQ(session->open_channels, 8);

  ReleaseChannel(session, 6, 0);
  EXPECT_EQ(OpenChannels(session), std::vector<bool>({1, 1, 1, 1, 1, 1, 0, 1}));
  EXPECT_EQ(session->open_channels, 7);
  ReleaseChannel(session, -5, CHANNEL_ALL);
  EXPECT_EQ(session->open_channels, 0);
  ReleaseChannel(session, 0, CHANNEL_ALL);  // nothing open: nothing happens
  ClearChannel(session, 0, CHANNEL_ALL);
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
      {"mode 3", [&] { ClaimChannel(session, 0, 3); }, "Invalid Flags"},
      {"negative mode", [&] { ClaimChannel(session, 0, -1); }, "Invalid flag"},
      {"claim 8", [&] { ClaimChannel(session, 8, CHANNEL_ONE); }, "Invalid channel number"},
      {"claim -1", [&] { ClaimChannel(session, -1, CHANNEL_ONE); }, "Invalid channel number"},
      {"first 0", [&] { ClaimChannel(session, 0, CHANNEL_FIRST_N); }, "Invalid number of channels"},
      {"first 9", [&] { ClaimChannel(session, 9, CHANNEL_FIRST_N); }, "Invalid number of channels"},
      {"claim open", [&] { ClaimChannel(session, 0, CHANNEL_ONE); }, "The channel has already been opened"},
      {"clear 8", [&] { ClearChannel(session, 8, 0); }, "Invalid channel number"},
      {"clear closed", [&] { ClearChannel(session, 1, 0); }, "The specified channel was not open"},
      {"release -1", [&] { ReleaseChannel(session, -1, 0); }, "Invalid channel number"},
      {"release closed", [&] { ReleaseChannel(session, 7, 0); }, "The specified channel was not open"},
      {"null session", [&] { ClaimChannel(nullptr, 0, CHANNEL_ALL); }, "Invalid Session handle"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<Error>(c.call), c.message) << c.what;
    EXPECT_EQ(OpenChannels(session), std::vector<bool>({1, 0, 0, 0, 0, 0, 0, 0})) << c.what;
    EXPECT_EQ(session->open_channels, 1) << c.what;
  }
}

TEST_F(ChannelsTest, PlayRefusalsComeInOrder) {
  auto w = PatternWave(100);
  session = StartSession();
  PlayRequest r;
  r.session = session;
  r.wave = &w->wave;

  EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(nullptr); }), "nil parameters pointer passed to mixer::Play");
  PlayRequest bad = r;
  bad.session = nullptr;
  EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(&bad); }), "Invalid Session handle");
  bad = r;
  bad.wave = nullptr;
  EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(&bad); }), "nil wave pointer passed to mixer::Play!");
  EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(&r); }),
            "Wave device not allocated, call mixer::Activate(session, true)");
  Activate(session, true);
  EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(&r); }), "You must open a channel before you can play a wave");
  ClaimChannel(session, 0, CHANNEL_ONE);
  EXPECT_EQ(session->play_counter, 0u);

  // A channel outside 0..7 is refused before the counter moves.
  for (int32_t channel : {8, -1, 1000}) {
    r.channel = channel;
    EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(&r); }), "Invalid channel number") << channel;
  }
  EXPECT_EQ(session->play_counter, 0u);

  // A closed channel is refused after its stamp was taken.
  r.channel = 4;
  EXPECT_EQ(MessageOf<Error>([&] { mixer::Play(&r); }), "The specified channel was not open");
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
  ReleaseChannel(session, 0, CHANNEL_ALL);
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(ChannelsTest, AnyChannelPrefersIdleThenOldest) {
  Start(0b0011'1111);
  auto w = PatternWave(5000);
  // Channel 0 idle: chosen.
  EXPECT_EQ(Play(3, *w, PLAY_ANY_CHANNEL).channel, 0);
  // 0 busy with the newest stamp; 1 (stamp 0) becomes the candidate and is idle.
  EXPECT_EQ(Play(0, *w, PLAY_ANY_CHANNEL).channel, 1);
  for (int c = 2; c < 6; ++c) Play(c, *w);
  // All six busy: the lowest stamp is channel 0's; then 1's.
  PlayRequest r = Play(7, *w, PLAY_ANY_CHANNEL);
  EXPECT_EQ(r.channel, 0);
  EXPECT_EQ(Node(0, 1)->request.channel, 0);
  EXPECT_EQ(Play(7, *w, PLAY_ANY_CHANNEL).channel, 1);

  // A channel whose queue has run out is chosen again once it is the candidate.
  ClearChannel(session, 2, CLEAR_NO_REMIX);
  EXPECT_EQ(Play(0, *w, PLAY_ANY_CHANNEL).channel, 2);
}

TEST_F(ChannelsTest, AnyChannelNeverPicksAClosedChannel) {
  Start(0b1111'1110);
  auto w = PatternWave(5000);
  for (int i = 0; i < 20; ++i) EXPECT_NE(Play(0, *w, PLAY_ANY_CHANNEL).channel, 0) << i;
  EXPECT_EQ(Node(0), nullptr);
}

TEST_F(ChannelsTest, EndsCountPassesAndNeverStaysNever) {
  Start();
  auto five = PatternWave(5000);
  auto one = PatternWave(1000);
  auto big = PatternWave(100000);
  Play(0, *five, PLAY_HOLD);
  Play(0, *one, 0, 1);
  EXPECT_EQ(Node(0, 1)->start, 5000);
  EXPECT_EQ(Node(0, 1)->end, 7000);

  Play(1, *one, 0, kLoopForever);
  EXPECT_EQ(Node(1)->end, kNever);
  // Behind an endless play a request can never start.
  Play(1, *one, PLAY_AT_ONCE);
  EXPECT_EQ(Node(1, 1)->start, kNever);
  EXPECT_EQ(Node(1, 1)->end, kNever);

  Play(2, *big, 0, 65000);  // 6.5e9 bytes, beyond 32 bits: counted in full
  EXPECT_EQ(Node(2)->end, Node(2)->start + int64_t{65001} * 100000);
}

TEST_F(ChannelsTest, AnEmptyWaveEndsWhereItStarts) {
  // Even looping forever, a wave without bytes sounds nothing and retires.
  Start();
  auto empty = MakeWave({});
  auto w = ConstantWave(100, 138);
  Play(0, *empty, 0, kLoopForever);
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
  Play(4, *w, PLAY_HOLD);
  ReleaseChannel(session, 4, 0);
  Play(0, *w);
  EXPECT_EQ(session->pending_tail, nullptr);
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);
  ClaimChannel(session, 4, CHANNEL_ONE);
  EXPECT_EQ(Node(4), nullptr);
}

}  // namespace

}  // namespace mixer
