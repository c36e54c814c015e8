// The output pump on the virtual device: block contents byte by byte, the play
// clock, retirement of finished plays and the two remix routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/error_message.h"
#include "support/mixer_fixture.h"

namespace mixer {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }
Bytes Slice(const TestWave& w, size_t from, size_t count) {
  return Bytes(w.bytes.data() + from, w.bytes.data() + from + count);
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

using support::MessageOf;
using PumpTest = MixerFixture;

TEST_F(PumpTest, SourcesAreSummedAroundSilenceAndClampedOnce) {
  struct Case {
    Bytes sources;  // one constant wave each
    uint8_t mixed;
  } cases[] = {
      {{200, 200}, 255},
      {{30, 40}, 0},
      {{150, 100}, 122},
      {{128, 77}, 77},
      {{200, 100, 60}, 104},
      {{255, 255, 0, 40}, 166},  // clamped partial sums would give 39
      {{200, 200, 200, 10, 10}, 108},
      {{180, 180, 180, 180, 180, 30}, 255},
      {{60, 60, 60, 60, 60, 60, 250}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sources));
    Start();
    std::vector<std::unique_ptr<TestWave>> waves;
    for (size_t i = 0; i < c.sources.size(); ++i) {
      waves.push_back(ConstantWave(2048, c.sources[i]));
      // Spread over the channels; the last request starts them all.
      const int32_t channel = static_cast<int32_t>(i * 5 % kChannelCount);
      Play(channel, *waves.back(), {.hold = i + 1 < c.sources.size()});
    }
    Hear(2048);
    EXPECT_EQ(Heard(0, 2048), Repeat(2048, c.mixed));
    End();
  }
}

TEST_F(PumpTest, EightSourcesClampOnlyTheSum) {
  // The sum is held wide and clamped once: 128 + 7 * 100 - 128 = 700 gives
  // 255, 128 - 7 * 100 + 127 = -445 gives 0; clamping partial sums would not.
  Start();
  std::vector<std::unique_ptr<TestWave>> up, down;
  for (int c = 0; c < 7; ++c) up.push_back(ConstantWave(1024, 228));
  for (int c = 0; c < 7; ++c) down.push_back(ConstantWave(1024, 28));
  auto low = ConstantWave(1024, 0);
  auto high = ConstantWave(1024, 255);
  for (int c = 0; c < 7; ++c) Play(c, *up[static_cast<std::size_t>(c)], {.hold = true});
  Play(7, *low, {.hold = true});
  for (int c = 0; c < 7; ++c) Play(c, *down[static_cast<std::size_t>(c)], {.hold = true});
  Play(7, *high);
  Hear(2048);
  EXPECT_EQ(Heard(0, 2048), Join({Repeat(1024, 255), Repeat(1024, 0)}));
}

TEST_F(PumpTest, OneSourceIsCopiedUnchangedAndTheRestOfTheBlockIsSilence) {
  Start();
  auto w = PatternWave(1000);
  Play(3, *w);
  EXPECT_EQ(device.QueuedBlocks(), 1);  // the fill after the end found nothing
  EXPECT_EQ(session->mix_position, 2048);
  Hear(2048);
  EXPECT_EQ(Heard(0, 2048), Join({w->bytes, Repeat(1048, 128)}));
  // Nothing is left to mix: no block written, every block free again.
  EXPECT_EQ(device.QueuedBlocks(), 0);
  EXPECT_EQ(session->queue_head, nullptr);
  for (std::size_t i = 0; i < static_cast<std::size_t>(session->block_count); ++i) {
    EXPECT_TRUE(session->blocks[i]->free) << i;
  }
}

TEST_F(PumpTest, APlayStartingInsideABlockIsPrecededBySilence) {
  Start();
  auto w = PatternWave(1000);
  PlayNode* node = TakeNode(*session);
  node->options.loops = 0;
  node->wave = w->sound.Wave();
  node->data = w->bytes.data();
  node->length = 1000;
  node->start = 300;
  node->end = 1300;
  session->channel_head[1] = node;

  OutputBlock* block = GetFreeBlock(*session);
  ASSERT_TRUE(FillBlock(*session, block, false));
  EXPECT_EQ(Bytes(block->samples, block->samples + 2048),
            Join({Repeat(300, 128), w->bytes, Repeat(748, 128)}));
  EXPECT_EQ(session->mix_position, 2048);
  EXPECT_EQ(device.QueuedBlocks(), 0);  // not written
}

TEST_F(PumpTest, ALoopingWaveWrapsToItsBeginningInsideABlock) {
  Start();
  auto w = PatternWave(1000);
  Play(0, *w, {.loops = kLoopForever});
  Hear(4096);
  EXPECT_EQ(Heard(0, 4096), Join({w->bytes, w->bytes, w->bytes, w->bytes, Slice(*w, 0, 96)}));
  EXPECT_EQ(Node(0)->end, kNever);
}

TEST_F(PumpTest, AFiniteLoopEndsAfterItsLastPass) {
  Start();
  auto w = PatternWave(700);
  Play(0, *w, {.loops = 2});  // three passes: 0..2100
  EXPECT_EQ(Node(0)->end, 2100);
  Hear(4096);
  EXPECT_EQ(Heard(0, 4096), Join({w->bytes, w->bytes, w->bytes, Repeat(1996, 128)}));
}

TEST_F(PumpTest, FlagsZeroRequestsQueueBehindWhatTheDeviceHolds) {
  // A short first wave: one block is written, the next play starts after it.
  Start();
  auto small = PatternWave(1000);
  auto next = PatternWave(500, 3);
  Play(0, *small);
  Play(0, *next);
  EXPECT_EQ(Node(0, 0)->start, 0);
  EXPECT_EQ(Node(0, 0)->end, 1000);
  EXPECT_EQ(Node(0, 1)->start, 2048);
  EXPECT_EQ(Node(0, 1)->end, 2548);
  End();

  // A long first wave: three blocks go out, the next play starts at its end.
  Start();
  auto big = PatternWave(10000);
  Play(0, *big);
  EXPECT_EQ(device.QueuedBlocks(), 3);
  EXPECT_EQ(session->mix_position, 6144);
  Play(0, *next);
  EXPECT_EQ(Node(0, 1)->start, 10000);
  EXPECT_EQ(Node(0, 1)->end, 10500);
  Hear(12288);
  EXPECT_EQ(Heard(0, 10500), Join({big->bytes, next->bytes}));
}

TEST_F(PumpTest, AnIdleChannelJoinsAfterTheBlocksAlreadyQueued) {
  Start();
  auto busy = ConstantWave(10000, 138);
  auto late = ConstantWave(100, 148);
  Play(0, *busy);
  Play(1, *late);
  EXPECT_EQ(Node(1)->start, 6144);
  Hear(8192);
  EXPECT_EQ(Heard(6140, 8), Bytes({138, 138, 138, 138, 158, 158, 158, 158}));
}

TEST_F(PumpTest, HeldRequestsStartTogetherWithTheNextPlainOne) {
  Start();
  auto a = ConstantWave(1000, 138);
  auto b = ConstantWave(1000, 140);
  auto c = ConstantWave(1000, 135);
  Play(0, *a, {.hold = true});
  Play(1, *b, {.hold = true});
  EXPECT_EQ(device.QueuedBlocks(), 0);
  EXPECT_EQ(Node(0), nullptr);
  EXPECT_EQ(Node(1), nullptr);
  Play(2, *c);
  EXPECT_EQ(session->pending_tail, nullptr);
  for (int ch = 0; ch < 3; ++ch) {
    ASSERT_NE(Node(ch), nullptr);
    EXPECT_EQ(Node(ch)->start, 0);
    EXPECT_EQ(Node(ch)->end, 1000);
  }
  Hear(2048);
  EXPECT_EQ(Heard(0, 2048), Join({Repeat(1000, 128 + 10 + 12 + 7), Repeat(1048, 128)}));
}

TEST_F(PumpTest, EndOfPlayIsPostedOnlyWhenTheDeviceHasPlayedTheEnd) {
  Start();
  Inbox inbox;
  auto w = PatternWave(3000);
  Play(2, *w, {.notify = inbox.handle});
  clock.Advance(60'000);  // the millisecond clock says long over; only the device counts
  Pump();
  EXPECT_TRUE(inbox.messages.empty());
  Hear(2048);  // position 2048 < 3000
  EXPECT_TRUE(inbox.messages.empty());
  EXPECT_NE(Node(2), nullptr);
  Hear(2048);  // position 4096: over
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].channel, Channel{2});
  EXPECT_EQ(inbox.messages[0].sound, w->sound.Id());
  EXPECT_EQ(Node(2), nullptr);
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(PumpTest, ReplaceDropsItsChannelSilentlyAndRemixesFromThePlayPosition) {
  Start();
  Inbox inbox;
  auto a = PatternWave(10000);
  auto b = PatternWave(3000, 5);
  auto other = ConstantWave(10000, 138);
  Play(1, *other, {.hold = true});
  Play(0, *a, {.notify = inbox.handle});
  Hear(1000);
  Play(0, *b, {.replace = true, .notify = inbox.handle});
  EXPECT_EQ(Node(0)->wave, b->sound.Wave());
  EXPECT_EQ(Node(0)->next, nullptr);
  EXPECT_EQ(Node(0)->start, 6144);
  EXPECT_EQ(Node(0)->end, 9144);
  // The device was reset and now holds the stream from the play position on,
  // mixed again without a: the other channel loses nothing.
  EXPECT_EQ(device.QueuedBlocks(), 3);
  EXPECT_EQ(session->mix_position, 1000 + 3 * 2048);
  Hear(12288);
  Bytes a_and_other = Slice(*a, 0, 1000);
  for (uint8_t& byte : a_and_other) byte += 10;
  Bytes b_and_other = b->bytes;
  for (uint8_t& byte : b_and_other) byte += 10;
  // The last block written, from 9192 on, ends in silence.
  EXPECT_EQ(device.Played(), Join({a_and_other, Repeat(5144, 138), b_and_other, Repeat(856, 138), Repeat(1240, 128)}));
  // Only b's end is reported, once it has been heard.
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].sound, b->sound.Id());
  EXPECT_EQ(FreeNodes(), kNodeCount);
}

TEST_F(PumpTest, AtOnceStartsAtThePlayPositionInsideQueuedBlocks) {
  Start();
  Inbox inbox;
  auto a = PatternWave(10000);
  auto b = ConstantWave(500, 138);
  Play(0, *a);
  clock.Advance(100);  // 100 ms at 11025 bytes per second: position 1102
  Hear(1102);
  Play(1, *b, {.at_once = true, .notify = inbox.handle});
  EXPECT_EQ(Node(1)->start, 1102);
  EXPECT_EQ(Node(1)->end, 1602);
  Hear(6144);
  Bytes expected = Slice(*a, 0, 1602);
  for (size_t i = 1102; i < 1602; ++i) expected[i] += 10;
  EXPECT_EQ(Heard(0, 1602), expected);
  EXPECT_EQ(Heard(1602, 1000), Slice(*a, 1602, 1000));
  EXPECT_EQ(inbox.messages.size(), 1u);
}

TEST_F(PumpTest, ClearingAChannelRemixesTheQueuedBlocksWithoutIt) {
  Start();
  Inbox inbox;
  auto a = PatternWave(10000);
  auto b = ConstantWave(10000, 148);
  Play(0, *a, {.hold = true});
  Play(1, *b, {.notify = inbox.handle});
  mix->ClearChannel(Channel{1});
  Hear(4096);
  EXPECT_EQ(Heard(0, 4096), Slice(*a, 0, 4096));
  EXPECT_TRUE(inbox.messages.empty());

  // Without a remix the blocks already queued keep the cleared sound.
  End();
  Start();
  Play(0, *a, {.hold = true});
  Play(1, *b);
  mix->ClearChannel(Channel{1}, HandedBlocks::Keep);
  EXPECT_EQ(session->mix_position, 6144);
  Hear(8192);
  Bytes expected = Slice(*a, 6140, 8);
  for (std::size_t i = 0; i < 4; ++i) expected[i] += 20;
  EXPECT_EQ(Heard(6140, 8), expected);
}

TEST_F(PumpTest, RemixWithNothingLeftWritesNoBlock) {
  Start();
  auto w = PatternWave(1000);
  Play(0, *w);
  ASSERT_EQ(device.QueuedBlocks(), 1);
  mix->ClearChannel(Channel{0});
  EXPECT_EQ(device.QueuedBlocks(), 0);
  EXPECT_EQ(session->queue_head, nullptr);
  for (std::size_t i = 0; i < static_cast<std::size_t>(session->block_count); ++i) {
    EXPECT_TRUE(session->blocks[i]->free) << i;
  }
  EXPECT_FALSE(device.IsPaused());
}

TEST_F(PumpTest, RescheduleMovesALatePlayToTheMixPosition) {
  WriteSettings("[default]\nRemix=2\n");
  Start();
  auto a = ConstantWave(10000, 138);
  auto b = ConstantWave(500, 148);
  Play(0, *a);
  Play(1, *b, {.at_once = true});
  EXPECT_EQ(Node(1)->start, 6144);
  EXPECT_EQ(Node(1)->end, 6644);
  EXPECT_EQ(device.QueuedBlocks(), 3);  // untouched
  Hear(8192);
  EXPECT_EQ(Heard(6143, 2), Bytes({138, 158}));
}

// With "Remix=2" a play placed inside blocks already handed to the device
// moves to the mix position, and one queued behind it on its channel moves
// on with it; every other play keeps its place, and every byte is heard.
TEST_F(PumpTest, RescheduleMovesOnlyPlaysThatStartTooEarly) {
  const PlayOptions kHeld{.hold = true};
  const PlayOptions kAtOnce{.at_once = true};
  const PlayOptions kHeldAtOnce{.at_once = true, .hold = true};
  struct Placed {
    int32_t channel;
    size_t length;
    int value;  // a constant wave of 128 + value
    PlayOptions options;
    int64_t start;  // where it must start
  };
  struct Case {
    const char* what;
    std::vector<Placed> sounds;  // all but the last held; each ends where it starts plus its length
  } cases[] = {
      {"held at once, then one behind the first",
       {{1, 8000, 40, kHeldAtOnce, 6144}, {0, 5000, 20, {}, 20000}}},
      {"held behind the first, then at once", {{0, 5000, 20, kHeld, 20000}, {1, 8000, 40, kAtOnce, 6144}}},
      {"two at once on one channel", {{1, 8000, 40, kHeldAtOnce, 6144}, {1, 3000, 80, kAtOnce, 14144}}},
      {"at once, then one behind it", {{1, 3000, 40, kHeldAtOnce, 6144}, {1, 2000, 20, {}, 9144}}},
      {"at once on two channels", {{1, 3000, 40, kHeldAtOnce, 6144}, {2, 2000, 20, kAtOnce, 6144}}},
  };
  constexpr size_t kFirst = 20000;  // on channel 0, three blocks of it handed to the device: mix position 6144
  constexpr int kFirstValue = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("[default]\nRemix=2\n");
    Start();
    Inbox inbox;
    auto first = ConstantWave(kFirst, 128 + kFirstValue);
    Play(0, *first, {.notify = inbox.handle});
    ASSERT_EQ(session->mix_position, 6144);
    clock.Advance(100);  // the play position: 1102
    std::vector<std::unique_ptr<TestWave>> waves;
    for (const Placed& sound : c.sounds) {
      waves.push_back(ConstantWave(sound.length, static_cast<uint8_t>(128 + sound.value)));
      PlayOptions options = sound.options;
      options.notify = inbox.handle;
      Play(sound.channel, *waves.back(), options);
    }
    Hear(40000);

    std::vector<int> expected(kFirst, kFirstValue);
    for (const Placed& sound : c.sounds) {
      const auto start = static_cast<size_t>(sound.start);  // a stream position, never negative here
      if (expected.size() < start + sound.length) expected.resize(start + sound.length, 0);
      for (size_t i = 0; i < sound.length; ++i) expected[start + i] += sound.value;
    }
    Bytes stream;
    for (int v : expected) stream.push_back(static_cast<uint8_t>(128 + v));
    EXPECT_EQ(Heard(0, stream.size()), stream);
    Pump();
    EXPECT_EQ(inbox.messages.size(), c.sounds.size() + 1);  // every play ends once
    End();
  }
}

// With "Remix=2" a play that takes the node of a play just dropped (cleared
// without a remix, or its channel released) is a new play: placed inside the
// blocks already handed to the device, it moves to the mix position and is
// heard whole, whatever the dropped play had in common with it.
TEST_F(PumpTest, RescheduleMovesAPlayOnTheNodeOfADroppedOne) {
  struct Case {
    const char* what;
    std::function<void(SoundMixer&)> drop;  // takes the first play off channel 0
    PlayOptions options;                    // the second play's, on channel 1
  };
  const auto clear = [](SoundMixer& m) { m.ClearChannel(Channel{0}, HandedBlocks::Keep); };
  const auto release = [](SoundMixer& m) { m.ReleaseChannel(Channel{0}); };
  const Case cases[] = {
      {"cleared, then at once", clear, {.at_once = true}},
      {"cleared, then replace at once", clear, {.replace = true, .at_once = true}},
      {"cleared, then replace", clear, {.replace = true}},
      {"released, then at once", release, {.at_once = true}},
      {"released, then replace at once", release, {.replace = true, .at_once = true}},
      {"released, then replace", release, {.replace = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("[default]\nRemix=2\n");
    Start();
    Inbox inbox;
    auto w = PatternWave(2482);
    Play(0, *w);
    ASSERT_EQ(session->mix_position, 4096);
    c.drop(*mix);
    PlayOptions options = c.options;
    options.notify = inbox.handle;
    Play(1, *w, options);
    EXPECT_EQ(Node(1)->start, 4096);
    EXPECT_EQ(Node(1)->end, 4096 + 2482);
    Hear(20000);
    // The dropped play keeps the blocks it was mixed into; the new one follows.
    EXPECT_EQ(device.Played(), Join({w->bytes, Repeat(4096 - 2482, 128), w->bytes, Repeat(2048 - 2482 % 2048, 128)}));
    Pump();
    EXPECT_EQ(inbox.messages.size(), 1u);
    End();
  }
}

TEST_F(PumpTest, ClockPositionAvoidsOverflowAndStaysOnFrames) {
  Start();
  SetPlayPosition(*session, 0);
  clock.Advance(200'000);
  EXPECT_EQ(GetPlayPosition(*session, 0), 2205000);
  End();

  Start(0xFF, {.stereo = true});
  ASSERT_EQ(session->format.block_align, 2);
  SetPlayPosition(*session, 0);
  for (int ms = 1; ms <= 40; ++ms) {
    clock.Advance(1);
    const int64_t p = GetPlayPosition(*session, 0);
    EXPECT_EQ(p % 2, 0) << ms;
    EXPECT_EQ(p, (ms * 22050 / 1000) & ~1) << ms;
  }
}

TEST_F(PumpTest, DevicePositionIsMappedOntoTheStream) {
  Start();
  auto w = PatternWave(10000);
  Play(0, *w);
  Hear(2048);
  SetPlayPosition(*session, 1000);  // below the device's 2048: subtract
  EXPECT_EQ(GetPlayPosition(*session, 1), 1000);
  Hear(100);
  EXPECT_EQ(GetPlayPosition(*session, 1), 1100);
  SetPlayPosition(*session, 5000);  // above: add
  EXPECT_EQ(GetPlayPosition(*session, 1), 5000);
  EXPECT_EQ(session->mix_position, 5000);
}

// Positions count on past 2^31 and 2^32, whichever clock measures them; the
// stream is started near the edge rather than played there for hours.
TEST_F(PumpTest, ALoopPlaysOnAcrossTheEdgesOf32BitCounters) {
  struct Case {
    const char* what;
    const char* settings;
    bool stereo;
    int64_t stream_start;
    uint32_t device_counter;  // where the device's own byte counter starts
  } cases[] = {
      {"the stream past 2^31, by the device", "[default]\nGoodWavePos=1\n", false, (int64_t{1} << 31) - 3000, 0},
      {"the stream past 2^31, by the clock, 44.1 kHz stereo", "[default]\nSamplesPerSec=44\n", true,
       (int64_t{1} << 31) - 3000, 0},
      {"the stream past 2^32", "[default]\nGoodWavePos=1\n", false, (int64_t{1} << 32) - 3000, 0},
      {"the device's counter past 2^32", "[default]\nGoodWavePos=1\n", false, 5000, 0xFFFFFFFFu - 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.settings);
    Start(0xFF, {.stereo = c.stereo});
    Inbox inbox;
    auto loop = PatternWave(1000);
    auto next = ConstantWave(500, 150);
    Play(0, *loop, {.loops = kLoopForever});
    // Given up and taken again, the device goes on where the stream stands.
    mix->Deactivate();
    session->mix_position = c.stream_start;
    device.position_at_open = c.device_counter;
    mix->Activate();
    Hear(6000);
    const int64_t next_start = session->mix_position;
    Play(1, *next, {.notify = inbox.handle});
    Hear(20000);

    Bytes expected(device.Played().size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const int64_t position = c.stream_start + static_cast<int64_t>(i);
      expected[i] = loop->bytes[static_cast<std::size_t>(position % 1000)];
      if (position >= next_start && position < next_start + 500) expected[i] += 150 - 128;
    }
    EXPECT_EQ(device.Played(), expected);
    EXPECT_EQ(Node(0)->end, kNever);
    EXPECT_EQ(inbox.messages.size(), 1u);  // the play after the edge ended, and was heard to its end
    End();
    device.position_at_open = 0;
  }
}

TEST_F(PumpTest, FailedWriteFreesTheBlockAndKeepsTheDeviceRunning) {
  Start();
  auto w = PatternWave(1000);
  device.queue_result = platform::AudioResult::NoMemory;
  EXPECT_EQ(MessageOf<Error>([&] { Play(0, *w); }), "Failed to write block to device");
  EXPECT_EQ(session->queue_head, nullptr);
  for (std::size_t i = 0; i < static_cast<std::size_t>(session->block_count); ++i) {
    EXPECT_TRUE(session->blocks[i]->free) << i;
  }
  EXPECT_FALSE(device.IsPaused());
}

// A refused block that leaves the device holding nothing means no notice
// will ever come: the pump goes on by itself a moment later, from the
// refused byte on, and every play is heard whole and reported.
TEST_F(PumpTest, AfterARefusalThatLeavesTheDeviceEmptyThePumpGoesOnByItself) {
  struct Case {
    const char* what;
    std::function<void(TestWave& first, TestWave& second, Inbox& inbox)> refuse;
  };
  const Case cases[] = {
      {"the first fill",
       [&](TestWave& first, TestWave&, Inbox& inbox) {
         device.queue_result = platform::AudioResult::NoMemory;
         EXPECT_THROW(Play(0, first, {.notify = inbox.handle}), Error);
       }},
      {"a re-activation",
       [&](TestWave& first, TestWave&, Inbox& inbox) {
         Play(0, first, {.notify = inbox.handle});
         mix->Deactivate();
         device.queue_result = platform::AudioResult::NoMemory;
         EXPECT_THROW(mix->Activate(), Error);
       }},
      {"a remix",
       [&](TestWave& first, TestWave& second, Inbox& inbox) {
         Play(0, first, {.notify = inbox.handle});
         device.queue_result = platform::AudioResult::NoMemory;
         EXPECT_THROW(Play(1, second, {.at_once = true, .notify = inbox.handle}), Error);
       }},
      {"refills until the device runs dry",
       [&](TestWave& first, TestWave&, Inbox& inbox) {
         Play(0, first, {.notify = inbox.handle});
         device.queue_result = platform::AudioResult::NoMemory;
         int refused = 0;
         while (device.Advance(512) > 0) {
           try {
             Pump();
           } catch (const Error&) {
             ++refused;
           }
         }
         EXPECT_GT(refused, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    auto first = PatternWave(9000, 1);
    auto second = PatternWave(700, 2);
    Inbox inbox;
    c.refuse(*first, *second, inbox);
    ASSERT_EQ(device.QueuedBlocks(), 0);
    device.queue_result = platform::AudioResult::Ok;

    clock.Advance(kRetryMs);
    platform::RunDueTimers(false);
    EXPECT_GT(device.QueuedBlocks(), 0) << "the pump went on with no play and no notice";
    Hear(100000);
    const std::vector<uint8_t>& played = device.Played();
    EXPECT_NE(std::search(played.begin(), played.end(), first->bytes.begin() + 5000, first->bytes.end()), played.end())
        << "the rest of the first play is heard";
    EXPECT_FALSE(inbox.messages.empty()) << "and its end reported";
    End();
  }
}

// With the clock as the play position, an at-once play starts no earlier
// than the byte the device plays next, whichever of the two runs ahead:
// none of it is lost between them.
TEST_F(PumpTest, AnAtOncePlayIsHeardFromItsFirstByteWhicheverPositionRunsAhead) {
  struct Case {
    const char* what;
    uint32_t device_bytes;  // played by the device before the play
    platform::Millis clock_ms;  // on the clock meanwhile
    size_t heard_from;      // where the play's first byte is heard
  };
  const Case cases[] = {
      {"device ahead", 3000, 100, 3000},  // the clock says 1102
      {"clock ahead", 500, 200, 2205},
      {"together", 2205, 200, 2205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    auto bed = ConstantWave(30000, 128);
    auto w = PatternWave(1500, 3);
    Play(0, *bed);
    device.Advance(c.device_bytes);
    Pump();
    clock.Advance(c.clock_ms);
    Play(1, *w, {.at_once = true});
    Hear(40000);
    EXPECT_EQ(Heard(c.heard_from, w->bytes.size()), w->bytes);
    End();
  }
}

// A device that plays every block it holds before the pump refills has run
// dry: one more block is kept ahead from then on, up to every block there is.
// A device that empties because the sound ended has not.
TEST_F(PumpTest, AnUnderrunKeepsOneMoreBlockInFlightUpToTheBound) {
  struct Case {
    const char* what;
    int starved;        // refills that came only after everything queued had played
    int32_t expected;   // blocks in flight afterwards
  };
  const Case cases[] = {
      {"never dry", 0, 2},
      {"dry once", 1, 3},
      {"dry three times", 3, 5},
      {"dry ever so often", 10, kBlockCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("[default]\nWaveBlocks=2\nWaveBlockLen=512\n");
    Start();
    auto long_wave = PatternWave(200000);
    Play(0, *long_wave);
    // In step: the pump hears of every block as soon as it has played.
    for (int i = 0; i < 20; ++i) {
      device.Advance(512);
      Pump();
    }
    EXPECT_EQ(session->block_count, 2);
    for (int i = 0; i < c.starved; ++i) {
      device.Advance(static_cast<uint32_t>(512 * session->block_count));  // all of it before the pump runs
      Pump();
    }
    EXPECT_EQ(session->block_count, c.expected);
    EXPECT_EQ(device.QueuedBlocks(), c.expected) << "and so many are queued";
    End();
  }

  // A sound that ends empties the device without an underrun.
  WriteSettings("[default]\nWaveBlocks=2\nWaveBlockLen=512\n");
  Start();
  auto short_wave = PatternWave(700);
  Play(0, *short_wave);
  device.Advance(4096);
  Pump();
  EXPECT_EQ(session->block_count, 2);
}

// After a quiet spell, in which the device never ran dry and always held
// more than one block when the pump came to refill (so one block fewer would
// not have run dry either), one block fewer is kept in flight, down to the
// setting. A device that still needs every block keeps them; an underrun
// adds one again and starts the spell afresh.
TEST_F(PumpTest, AfterAQuietSpellTheBlocksInFlightStepBackToTheSetting) {
  constexpr uint32_t kBlock = 512;
  // Blocks of sound in one spell, at 11025 bytes per second.
  constexpr int kSpell = static_cast<int>((kQuietSpellMs * kBaseRate / 1000 + kBlock - 1) / kBlock);
  enum class Pace { InStep, Behind, Starved };
  struct Stretch {
    Pace pace;
    int refills;
    int32_t blocks_after;
  };
  struct Case {
    const char* what;
    std::vector<Stretch> stretches;
  };
  const Case cases[] = {
      {"kept pace after three underruns",
       {{Pace::Starved, 3, 5},
        {Pace::InStep, kSpell - 1, 5},
        {Pace::InStep, 1, 4},
        {Pace::InStep, kSpell, 3},
        {Pace::InStep, kSpell, 2},
        {Pace::InStep, 3 * kSpell, 2}}},
      {"the device still needs every block", {{Pace::Starved, 3, 5}, {Pace::Behind, 3 * kSpell, 5}}},
      {"an underrun within the spell starts it afresh",
       {{Pace::Starved, 3, 5},
        {Pace::InStep, kSpell - 2, 5},
        {Pace::Starved, 1, 6},
        {Pace::InStep, kSpell - 1, 6},
        {Pace::InStep, 1, 5},
        {Pace::InStep, kSpell / 2, 5}}},
      {"one late refill within the spell keeps the blocks",
       {{Pace::Starved, 1, 3},
        {Pace::InStep, kSpell / 2, 3},
        {Pace::Behind, 1, 3},
        {Pace::InStep, kSpell, 3},
        {Pace::InStep, kSpell, 2},
        {Pace::InStep, kSpell / 2, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("[default]\nWaveBlocks=2\nWaveBlockLen=512\n");
    Start();
    auto wave = PatternWave(5000);
    Play(0, *wave, {.loops = kLoopForever});
    for (const Stretch& stretch : c.stretches) {
      for (int i = 0; i < stretch.refills; ++i) {
        // The blocks the device plays before the pump hears of them: one
        // (in step), all but one (behind), or every block it holds (starved).
        const auto held = static_cast<uint32_t>(device.QueuedBlocks());
        const uint32_t blocks = stretch.pace == Pace::InStep ? 1 : stretch.pace == Pace::Behind ? held - 1 : held;
        device.Advance(kBlock * blocks);
        Pump();
      }
      EXPECT_EQ(session->block_count, stretch.blocks_after);
    }
    // A block beyond the count, still queued when it stepped down, plays out
    // and is not written again.
    EXPECT_EQ(device.QueuedBlocks(), c.stretches.back().blocks_after) << "and so many are queued";
    End();
  }
}

}  // namespace

}  // namespace mixer
