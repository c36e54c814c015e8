/*
 * Runs one set of expectations against two audio outputs, a virtual one moved along by hand and
 * SDL's, then tests what is particular to each. Data goes one way, from an opened device's Queue
 * to the output that plays it. Word comes back as a posted AudioBlocksDone message, which reaches
 * the log only when the test dispatches messages, so every wait for played blocks alternates
 * playing with dispatching. The SDL tests also share process-wide state, namely the
 * SDL_AUDIODRIVER variable and SDL itself. They therefore shut SDL down around a change of driver
 * and set the variable back to "dummy" for the tests that follow.
 */
#include "platform/audio/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/loop/loop_wait.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

constexpr AudioFormat kMono11k{11025, 1, 8};
constexpr AudioFormat kStereo22k{22050, 2, 8};
// At most 4 blocks queued at once, of at most 8192 bytes each. The tests lean on both limits: a
// fifth block is Full and one of 8193 bytes is a BadArgument.
constexpr AudioBlockRoom kRoom{4, 8192};

// The values count up from `first` and wrap from 255 to 0, so a lost, repeated or swapped stretch
// shows up in a comparison. Bytes(100, 3) gives 100, 101, 102.
std::vector<uint8_t> Bytes(uint8_t first, size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Counts the device's notices and the blocks it reports played.
class DoneLog {
 public:
  DoneLog() {
    DispatchPostedMessages();  // nothing left over from other tests
    // The handler captures `this`, so the log has to stay where it was built until its destructor
    // removes the receiver.
    address_ = CreateReceiver<AudioBlocksDone>([this](const AudioBlocksDone&) {
      ++notices;
      // A notice carries no count. One may stand for several finished blocks, or for none after a
      // flush, so the number is taken from the device and summed here. Until a test sets `device`,
      // only the notice is counted.
      if (device != nullptr) played += device->TakePlayedBlocks();
    });
  }
  ~DoneLog() { DestroyReceiver(address_); }
  Address<AudioBlocksDone> address() const { return address_; }
  AudioDevice* device = nullptr;
  int notices = 0;
  uint32_t played = 0;

 private:
  Address<AudioBlocksDone> address_;
};

// The two outputs behind one face: a device opened on each, and a way to let
// it play until a condition holds.
struct VirtualSide {
  VirtualAudioOutput output;
  AudioOutput& Output() { return output; }
  // `done` is asked before each turn and once more for the return value, so it runs before
  // anything has played and runs again after it first holds. The turns are bounded: 100000 of 64
  // bytes play at most 6.4 million bytes before this gives up.
  bool PlayUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100000 && !done(); ++i) {
      output.Advance(64);
      DispatchPostedMessages();
    }
    return done();
  }
};

// SDL's dummy driver plays in real time: nothing here depends on how fast,
// only that it happens within generous limits.
struct SdlSide {
  SdlSide() {
    // The last argument 0 leaves a driver already chosen in the environment alone. It also means
    // that a test which sets another driver must put "dummy" back itself.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    output = MakeSdlAudioOutput();
  }
  ~SdlSide() {
    // The output is destroyed while SDL is still up. Quitting SDL afterwards makes the next side
    // start its audio afresh and read the driver variable again.
    output.reset();
    SDL_Quit();
  }
  std::unique_ptr<AudioOutput> output;
  AudioOutput& Output() { return *output; }
  // Runs the loop's way (sleep, then dispatch) until `done` holds.
  static bool PlayUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The wait has a time limit, so the deadline above is looked at again even when no message
      // arrives.
      WaitForWork(Now() + 100);
      DispatchPostedMessages();
    }
    return true;
  }
};

// One contract, run against both outputs, so the test double cannot drift
// from the real device.
template <typename Side>
class AudioDeviceContract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(side.Output().DeviceCount(), 1u);
    const AudioOpening opening = side.Output().Open(0, kStereo22k, kRoom, log.address());
    // A failed assertion here skips the test body, but TearDown still runs, with `device` left
    // null.
    ASSERT_EQ(opening.result, AudioResult::Ok) << opening.reason;
    ASSERT_NE(opening.device, nullptr);
    EXPECT_EQ(opening.reason, "");
    device = opening.device;
    log.device = device;
  }
  void TearDown() override {
    // Null means that SetUp failed or that the test closed the device itself. Otherwise the flush
    // has to come first, since Close answers StillPlaying while blocks are queued, and some tests
    // leave some behind.
    if (device != nullptr) {
      EXPECT_EQ(device->Flush(), AudioResult::Ok);
      EXPECT_EQ(side.Output().Close(*device), AudioResult::Ok);
    }
  }
  uint32_t Played() { return device->PlayedBytes(); }

  Side side;
  // Declared after `side`, so it is destroyed before it: the receiver goes away while the output
  // that posts to it still exists.
  DoneLog log;
  AudioDevice* device = nullptr;
};

using Sides = ::testing::Types<VirtualSide, SdlSide>;
// Each TYPED_TEST below runs once per side. The fixture is a template base there, which is why its
// members are reached through `this->`.
TYPED_TEST_SUITE(AudioDeviceContract, Sides);

TYPED_TEST(AudioDeviceContract, PlaysQueuedBlocksInOrderAndCountsEachOnce) {
  // Odd lengths, so that blocks end mid-frame.
  const uint32_t lengths[] = {4411, 3, 2000};
  uint32_t total = 0;
  // A stereo 8-bit frame is 2 bytes. The first block ends one byte into a frame, the second
  // supplies the other byte and one whole frame (4411 + 3 = 4414), and the third starts on a frame
  // boundary.
  for (uint32_t n : lengths) {
    const std::vector<uint8_t> bytes = Bytes(static_cast<uint8_t>(n), n);
    ASSERT_EQ(this->device->Queue(bytes), AudioResult::Ok);
    total += n;
  }
  std::vector<uint32_t> positions;
  ASSERT_TRUE(this->side.PlayUntil([&] {
    // The position is sampled before the condition is tested, so the first sample is taken before
    // the first turn and the last one when all three blocks are back.
    positions.push_back(this->Played());
    return this->log.played == 3;
  })) << "only " << this->log.played << " blocks came back";
  // Blocks that finish before the opener takes the count share a notice, so three blocks may give
  // one, two or three of them.
  EXPECT_GE(this->log.notices, 1);
  EXPECT_LE(this->log.notices, 3) << "at most one notice per block";
  EXPECT_EQ(this->Played(), total);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
  EXPECT_LT(positions.front(), total) << "the count grows as the blocks play";
  EXPECT_EQ(this->device->TakePlayedBlocks(), 0u) << "each block is counted once";
  EXPECT_EQ(this->side.Output().Close(*this->device), AudioResult::Ok);
  EXPECT_EQ(this->side.Output().Close(*this->device), AudioResult::NotOpen);
  // Tells TearDown that there is nothing left to flush or close.
  this->device = nullptr;
}

TYPED_TEST(AudioDeviceContract, PauseHoldsResumePlaysOnFlushDropsAndRestartsTheCount) {
  ASSERT_EQ(this->device->Pause(), AudioResult::Ok);
  const std::vector<uint8_t> short_block = Bytes(0, 200);
  ASSERT_EQ(this->device->Queue(short_block), AudioResult::Ok);
  // 200 bytes last 5 ms; a tenth of a second later a paused device has played none.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  this->side.PlayUntil([] { return true; });
  int turns = 0;
  // The predicate only counts turns: it is false 20 times, then true. On the virtual side that
  // asks for 20 * 64 = 1280 bytes, far more than the 200 queued, so only the pause can hold them
  // back.
  this->side.PlayUntil([&] { return ++turns > 20; });
  EXPECT_EQ(this->Played(), 0u);
  EXPECT_EQ(this->log.played, 0u);
  // The refusal leaves the device open with its block still queued; the resume below plays it.
  EXPECT_EQ(this->side.Output().Close(*this->device), AudioResult::StillPlaying);

  ASSERT_EQ(this->device->Resume(), AudioResult::Ok);
  EXPECT_EQ(this->device->Resume(), AudioResult::Ok) << "resuming a playing device is harmless";
  ASSERT_TRUE(this->side.PlayUntil([&] { return this->log.played == 1; }));
  EXPECT_EQ(this->Played(), 200u);

  // A long block and one behind it are dropped at once by a flush: neither
  // counts as played, the byte count restarts, and the opener hears of it.
  const std::vector<uint8_t> long_block(8192, 128);
  ASSERT_EQ(this->device->Queue(long_block), AudioResult::Ok);
  ASSERT_EQ(this->device->Queue(short_block), AudioResult::Ok);
  // The count runs on across blocks, so anything above the short block's 200 means that the long
  // block has begun. At 44100 bytes per second its 8192 bytes last about 186 ms, which leaves time
  // to flush it part way.
  ASSERT_TRUE(this->side.PlayUntil([&] { return this->Played() > 200; }));
  const int notices = this->log.notices;
  ASSERT_EQ(this->device->Pause(), AudioResult::Ok);
  ASSERT_EQ(this->device->Flush(), AudioResult::Ok);
  EXPECT_EQ(this->Played(), 0u);
  // The flush's notice is a posted message too and arrives only now. Its handler finds no newly
  // played block, so `notices` rises by one while `played` stays at 1.
  DispatchPostedMessages();
  EXPECT_EQ(this->log.notices, notices + 1);
  EXPECT_EQ(this->log.played, 1u);
  EXPECT_EQ(this->side.Output().Close(*this->device), AudioResult::Ok) << "nothing is queued after a flush";
  this->device = nullptr;
}

TYPED_TEST(AudioDeviceContract, RefusesWhatTheContractForbids) {
  // While paused nothing leaves the queue, so the blocks queued below stay put and the fifth is
  // certain to find it full.
  ASSERT_EQ(this->device->Pause(), AudioResult::Ok);
  const std::vector<uint8_t> bytes(kRoom.block_bytes + 1, 128);
  EXPECT_EQ(this->device->Queue(bytes), AudioResult::BadArgument) << "too long";
  const std::span<const uint8_t> short_block(bytes.data(), 16);
  for (uint32_t i = 0; i < kRoom.blocks; ++i) ASSERT_EQ(this->device->Queue(short_block), AudioResult::Ok);
  EXPECT_EQ(this->device->Queue(short_block), AudioResult::Full);
  EXPECT_EQ(this->side.Output().Close(*this->device), AudioResult::StillPlaying);

  // Each row has one thing wrong: the device number, the room for zero blocks, or the 16-bit
  // samples. The fixture's device is still open meanwhile, and the virtual output answers
  // DeviceBusy to a valid second open, so these results also show that bad arguments are reported
  // ahead of that.
  const struct {
    int32_t device;
    AudioFormat format;
    AudioBlockRoom room;
    AudioResult expected;
  } refused[] = {
      {3, kMono11k, kRoom, AudioResult::NoSuchDevice},
      {0, kMono11k, {0, 16}, AudioResult::BadArgument},
      {0, {11025, 1, 16}, kRoom, AudioResult::BadFormat},
  };
  for (const auto& c : refused) {
    const AudioOpening opening = this->side.Output().Open(c.device, c.format, c.room, {});
    EXPECT_EQ(opening.result, c.expected);
    EXPECT_EQ(opening.device, nullptr) << "a failed open yields no device";
  }
  EXPECT_EQ(this->side.Output().CheckFormat(0, kStereo22k), AudioResult::Ok);
  EXPECT_EQ(this->side.Output().CheckFormat(0, {11025, 1, 16}), AudioResult::BadFormat);

  const std::optional<AudioDeviceInfo> info = this->side.Output().Describe(0).info;
  ASSERT_TRUE(info.has_value());
  EXPECT_FALSE(info->name.empty());
  EXPECT_GE(info->channels, 1);
  EXPECT_TRUE(this->side.Output().Describe(kDefaultDevice).info.has_value());
  const AudioDescription none = this->side.Output().Describe(3);
  EXPECT_FALSE(none.info.has_value());
  // A failed description gives its reason as the standard text of the result code.
  EXPECT_EQ(none.reason, AudioResultText(AudioResult::NoSuchDevice));
}

TEST(VirtualAudioOutput, PlaysExactlyWhatIsAdvancedAndEmptyBlocksFinishWhenReached) {
  VirtualAudioOutput dev;
  DoneLog log;
  AudioDevice* device = dev.Open(0, kMono11k, kRoom, log.address()).device;
  ASSERT_NE(device, nullptr);
  log.device = device;
  const std::vector<uint8_t> a = Bytes(1, 5), b = Bytes(100, 3);
  ASSERT_EQ(device->Queue(a), AudioResult::Ok);
  ASSERT_EQ(device->Queue({}), AudioResult::Ok);
  ASSERT_EQ(device->Queue(b), AudioResult::Ok);
  EXPECT_EQ(dev.QueuedBlocks(), 3);
  // Four of a's five bytes play. The block is unfinished, so it does not count as played yet.
  EXPECT_EQ(dev.Advance(4), 4u);
  DispatchPostedMessages();
  EXPECT_EQ(log.played, 0u);
  EXPECT_EQ(dev.Advance(1), 1u);  // the rest of a; the empty block is reached
  DispatchPostedMessages();
  EXPECT_EQ(log.played, 2u);
  EXPECT_EQ(log.notices, 1) << "one notice for the blocks finished before the opener took them";
  // Advance returns what really played: 3 of the 100 bytes asked for, which are all of b.
  EXPECT_EQ(dev.Advance(100), 3u) << "only what was queued plays";
  DispatchPostedMessages();
  EXPECT_EQ(log.played, 3u);
  EXPECT_EQ(dev.Played(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 100, 101, 102}));
  EXPECT_EQ(dev.Advance(10), 0u) << "an empty queue plays nothing";
  ASSERT_EQ(dev.Close(*device), AudioResult::Ok);
  EXPECT_FALSE(dev.Played().empty()) << "what was played stays readable after closing";

  // Every call on the closed device.
  EXPECT_EQ(device->Queue(std::span(a.data(), 1)), AudioResult::NotOpen);
  EXPECT_EQ(device->Pause(), AudioResult::NotOpen);
  EXPECT_EQ(device->Resume(), AudioResult::NotOpen);
  EXPECT_EQ(device->Flush(), AudioResult::NotOpen);
  // The device object outlives the close and keeps its count, 5 + 0 + 3 = 8, until the next open
  // sets it back to 0.
  EXPECT_EQ(device->PlayedBytes(), 8u) << "where it stopped";
  EXPECT_EQ(dev.Advance(4), 0u) << "nothing plays without an open device";

  // A new open starts a new record, playing.
  ASSERT_EQ(dev.Open(0, kMono11k, kRoom, log.address()).device, device);
  EXPECT_TRUE(dev.Played().empty());
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(device->PlayedBytes(), 0u);
  EXPECT_EQ(dev.Open(0, kMono11k, kRoom, {}).result, AudioResult::DeviceBusy);
  // Close accepts only the output's own device. One that belongs to another output is refused as
  // NotOpen, and `dev` stays open.
  VirtualAudioOutput stranger;
  EXPECT_EQ(dev.Close(stranger.Device()), AudioResult::NotOpen);
  EXPECT_EQ(dev.Close(*device), AudioResult::Ok);
}

TEST(VirtualAudioOutput, FormatsAndInjectedFailures) {
  VirtualAudioOutput dev;
  ASSERT_TRUE(dev.Describe(0).info.has_value());
  EXPECT_EQ(dev.Describe(0).info->name, "Virtual Wave Out");
  EXPECT_EQ(dev.Open(-2, kMono11k, kRoom, {}).result, AudioResult::NoSuchDevice);
  // Stays set for the rest of the test; the opens below succeed all the same, so it affects
  // descriptions only.
  dev.describe_fails = true;
  EXPECT_FALSE(dev.Describe(0).info.has_value());

  struct FormatCase {
    AudioFormat format;
    AudioResult expected;
  };
  const FormatCase cases[] = {
      {kMono11k, AudioResult::Ok},
      {kStereo22k, AudioResult::Ok},
      {{44100, 2, 8}, AudioResult::Ok},
      {{11025, 1, 16}, AudioResult::BadFormat},  // 16 bits
      {{11025, 3, 8}, AudioResult::BadFormat},   // 3 channels
      {{11025, 0, 8}, AudioResult::BadFormat},   // no channels
      {{8000, 1, 8}, AudioResult::BadFormat},    // other rate
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.channels << " ch " << c.format.samples_per_sec);
    EXPECT_EQ(dev.CheckFormat(0, c.format), c.expected);
    EXPECT_FALSE(dev.IsOpen()) << "a query opens nothing";
    const AudioOpening opening = dev.Open(kDefaultDevice, c.format, kRoom, {});
    EXPECT_EQ(opening.result, c.expected);
    if (c.expected == AudioResult::Ok) {
      EXPECT_EQ(dev.OpenFormat().samples_per_sec, c.format.samples_per_sec);
      // With 8-bit samples a sample is one byte, so the rate times the channels gives bytes per
      // second: 22050 * 2 = 44100.
      EXPECT_EQ(dev.OpenFormat().BytesPerSecond(),
                c.format.samples_per_sec * static_cast<uint32_t>(c.format.channels));
      // The next case needs a closed output, or its open would be answered with DeviceBusy.
      ASSERT_EQ(dev.Close(*opening.device), AudioResult::Ok);
    }
    EXPECT_FALSE(dev.IsOpen());
  }

  // Overrides the answer for a format that was accepted above. It is never reset, yet the later
  // open of the same format succeeds: it governs CheckFormat and not Open.
  dev.check_result = AudioResult::BadFormat;
  EXPECT_EQ(dev.CheckFormat(0, kMono11k), AudioResult::BadFormat);
  dev.open_result = AudioResult::DeviceBusy;
  dev.open_reason = "in use by another program";
  const AudioOpening busy = dev.Open(0, kMono11k, kRoom, {});
  EXPECT_EQ(busy.result, AudioResult::DeviceBusy);
  EXPECT_EQ(busy.reason, "in use by another program");
  EXPECT_EQ(busy.device, nullptr);
  EXPECT_FALSE(dev.IsOpen());
  dev.open_result = AudioResult::Ok;
  AudioDevice* h = dev.Open(0, kMono11k, kRoom, {}).device;
  ASSERT_NE(h, nullptr);
  const uint8_t a[4] = {};
  // A refused block is not kept, so the queue stays empty.
  dev.queue_result = AudioResult::NoMemory;
  EXPECT_EQ(h->Queue(a), AudioResult::NoMemory);
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  dev.queue_result = AudioResult::Ok;
  // Lets one block through, fails the next with NoMemory, then switches itself off. Two of the
  // three blocks below are therefore queued, as the check after the failed flush expects.
  dev.queues_before_failure = 1;
  EXPECT_EQ(h->Queue(a), AudioResult::Ok);
  EXPECT_EQ(h->Queue(a), AudioResult::NoMemory);
  EXPECT_EQ(h->Queue(a), AudioResult::Ok) << "one failure, then writes succeed again";
  // One setting governs Pause, Resume and Flush alike.
  dev.control_result = AudioResult::Failed;
  EXPECT_EQ(h->Pause(), AudioResult::Failed);
  EXPECT_EQ(h->Resume(), AudioResult::Failed);
  EXPECT_EQ(h->Flush(), AudioResult::Failed);
  EXPECT_EQ(dev.QueuedBlocks(), 2) << "a failed flush drops nothing";
  dev.control_result = AudioResult::Ok;
  // Empties the queue, so that the close below fails because of the injected failure and not
  // because blocks are still playing.
  EXPECT_EQ(h->Flush(), AudioResult::Ok);
  dev.close_fails = true;
  // A failed close leaves the device open, so it can be closed again once the failure is lifted.
  EXPECT_EQ(dev.Close(*h), AudioResult::Failed);
  EXPECT_TRUE(dev.IsOpen());
  dev.close_fails = false;
  EXPECT_EQ(dev.Close(*h), AudioResult::Ok);

  dev.device_count = 0;
  EXPECT_EQ(dev.DeviceCount(), 0u);
  EXPECT_EQ(dev.Open(kDefaultDevice, kMono11k, kRoom, {}).result, AudioResult::NoSuchDevice);
}

TEST(AudioOutput, InstalledOutputReplacesSdlsUntilRemoved) {
  VirtualAudioOutput dev;
  SetAudioOutput(&dev);
  EXPECT_EQ(&CurrentAudioOutput(), &dev);
  EXPECT_EQ(CurrentAudioOutput().DeviceCount(), 1u);
  // The installed output is a local of this test, so it must be taken out before the test returns.
  // The checks above are EXPECTs, which let a failing run still get here.
  SetAudioOutput(nullptr);
  EXPECT_NE(&CurrentAudioOutput(), &dev);
}

// A measurement relies on the watch: it sees every queued block, and for
// every callback exactly which of the bytes handed came from the blocks.
TEST(SdlAudioOutput, WatchSeesEveryBlockAndWhatEachCallbackIsHanded) {
  std::mutex mutex;  // the callback reports on SDL's thread
  std::vector<uint32_t> queued;
  std::vector<uint8_t> from_blocks;
  size_t ran_out_part_way = 0;  // callbacks given some block bytes, then silence
  bool rest_is_silence = true;
  AudioOutputWatch watch;
  watch.queued = [&](uint32_t length) { queued.push_back(length); };
  // `from` splits the buffer: the bytes before it came from blocks and the rest, up to `length`,
  // is filler. In unsigned 8-bit sound the filler has to be 128, the middle value, to be silent.
  watch.handed = [&](const uint8_t* bytes, size_t from, size_t length) {
    std::lock_guard lock(mutex);
    from_blocks.insert(from_blocks.end(), bytes, bytes + from);
    // Neither a callback filled entirely from blocks nor a wholly silent one counts. If the blocks
    // start on a callback boundary, 3701 bytes fill 14 callbacks of 256 and leave 117 for the
    // fifteenth, which is counted.
    if (from > 0 && from < length) ++ran_out_part_way;
    rest_is_silence &= std::all_of(bytes + from, bytes + length, [](uint8_t b) { return b == 128; });
  };
  // Declared after the data that the watch's lambdas hold by reference, so the output is destroyed
  // before that data, even when an assertion ends the test early.
  SdlSide side;
  side.output = MakeSdlAudioOutput(watch);
  DoneLog log;
  AudioDevice* h = side.Output().Open(0, kMono11k, kRoom, log.address()).device;
  ASSERT_NE(h, nullptr);
  log.device = h;
  const std::vector<uint8_t> a = Bytes(1, 3001), b = Bytes(90, 700);
  ASSERT_EQ(h->Queue(a), AudioResult::Ok);
  ASSERT_EQ(h->Queue(b), AudioResult::Ok);
  // The list is complete as soon as Queue has returned, with no dispatch in between, and is read
  // without the lock.
  EXPECT_EQ(queued, (std::vector<uint32_t>{3001, 700}));
  ASSERT_TRUE(side.PlayUntil([&] { return log.played == 2; }));
  ASSERT_EQ(side.Output().Close(*h), AudioResult::Ok);  // no callback runs after this

  std::vector<uint8_t> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  std::lock_guard lock(mutex);
  EXPECT_EQ(from_blocks, expected) << "every block byte handed once, in order";
  EXPECT_TRUE(rest_is_silence) << "what did not come from a block is silence";
  // 3701 bytes are no whole number of 256-byte callbacks: the last block ran
  // out part way through one.
  EXPECT_GE(ran_out_part_way, 1u);
}

// SDL's callback asks for about 23 ms at a time at every rate, as at the
// game's own 11,025 per second: a faster rate costs no more wake-ups.
TEST(SdlAudioOutput, CallbackAsksForAbout23MillisecondsAtATime) {
  const struct {
    AudioFormat format;
    // The size grows with the bytes per second: 256 / 11025 and 1024 / 44100 are both about 23.2
    // ms. Stereo doubles the bytes but not the time.
    size_t bytes;  // handed to each callback
  } cases[] = {
      {kMono11k, 256},
      {{22050, 1, 8}, 512},
      {{44100, 1, 8}, 1024},
      {{44100, 2, 8}, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format.samples_per_sec * c.format.channels);
    std::mutex mutex;
    std::vector<size_t> lengths;
    AudioOutputWatch watch;
    watch.handed = [&](const uint8_t*, size_t, size_t length) {
      std::lock_guard lock(mutex);
      lengths.push_back(length);
    };
    // A new side for each case: its destructor quits SDL, so no case inherits an open device from
    // the one before.
    SdlSide side;
    side.output = MakeSdlAudioOutput(watch);
    DoneLog log;
    AudioDevice* h = side.Output().Open(0, c.format, kRoom, log.address()).device;
    ASSERT_NE(h, nullptr);
    log.device = h;
    const std::vector<uint8_t> block = Bytes(1, 4000);
    ASSERT_EQ(h->Queue(block), AudioResult::Ok);
    ASSERT_TRUE(side.PlayUntil([&] { return log.played == 1; }));
    ASSERT_EQ(side.Output().Close(*h), AudioResult::Ok);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(lengths.empty());
    // Every callback must match, including those that carried only silence before or after the
    // block.
    EXPECT_TRUE(std::all_of(lengths.begin(), lengths.end(), [&](size_t n) { return n == c.bytes; }))
        << "first callback handed " << lengths.front();
  }
}

// SDL's disk driver writes what the callback hands it to a file, in real
// time: the whole stream can be compared byte for byte.
TEST(SdlAudioOutput, HandsSdlTheBlocksGapFreeInQueueOrder) {
  // SDL reads the driver variable when its audio starts, so audio left running by an earlier test
  // would keep its old driver.
  SDL_Quit();
  const support::TempFolder folder("wave-out-disk");
  const std::string file = (folder / "out.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  auto sdl = MakeSdlAudioOutput();
  uint32_t devices = sdl->DeviceCount();  // starts SDL's audio with the disk driver
  // The disk driver is running by now, so the variable can go back at once. A failed assertion
  // further down then cannot leave "disk" behind for later tests.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
  ASSERT_GE(devices, 1u);
  DoneLog log;
  // Three slots, each just long enough for the longest block written below.
  AudioDevice* h = sdl->Open(0, {44100, 2, 8}, {3, 20001}, log.address()).device;
  ASSERT_NE(h, nullptr);
  log.device = h;

  std::vector<uint8_t> expected;
  int written = 0;
  auto write = [&](size_t length) {
    std::vector<uint8_t> bytes(length);
    // The step of 7 runs through all 256 values before repeating, and the 37 per block shifts the
    // pattern, so a gap or a swap changes the bytes. The second byte is 8 in the first block and
    // 45 in the next.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(written * 37 + static_cast<int>(i) * 7 + 1);
    bytes[0] = 1;  // never silence: the stream's start is found by it
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    ++written;
    // Leaves only the lambda on failure; the test itself carries on after the call.
    ASSERT_EQ(h->Queue(bytes), AudioResult::Ok);
  };
  auto done = [&](uint32_t n) { return SdlSide::PlayUntil([&] { return log.played >= n; }); };
  // Three blocks, then one more each time one comes back: the ring of three
  // slots wraps around several times. Two blocks stay queued throughout, so
  // nothing runs dry.
  write(20001);
  write(20000);
  write(20000);
  // One block back frees one slot, so each write finds room. The lengths 19998 down to 19995 bring
  // the total to seven blocks and 139987 bytes, somewhat over a second and a half of sound.
  for (uint32_t n = 1; n <= 4; ++n) {
    ASSERT_TRUE(done(n));
    write(19999 - n);
  }
  ASSERT_TRUE(done(static_cast<uint32_t>(written)));
  EXPECT_EQ(h->PlayedBytes(), expected.size());
  // The device, the output and SDL are all shut down before the file is read, so nothing is still
  // being written to it.
  ASSERT_EQ(sdl->Close(*h), AudioResult::Ok);
  sdl.reset();
  SDL_Quit();

  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr) << file;
  std::vector<uint8_t> heard;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) heard.insert(heard.end(), chunk, chunk + n);
  fclose(f);
  size_t start = 0;
  while (start < heard.size() && heard[start] == 128) ++start;
  // Keeps the two comparisons below within the bytes read. `start` has skipped the silence written
  // before the first block, whose leading 1 ends the skip.
  ASSERT_GE(heard.size(), start + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.data() + start))
      << "the blocks' bytes, in order and without gaps";
  EXPECT_TRUE(std::all_of(heard.data() + start + expected.size(), heard.data() + heard.size(),
                          [](uint8_t b) { return b == 128; }))
      << "silence once the blocks are played";
}

// When SDL's audio cannot start, the output has no device; SDL's own words
// for why go to stderr, and an open says them too.
TEST(SdlAudioOutput, AnOpenSdlRefusesCarriesSdlsOwnWords) {
  SDL_Quit();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto sdl = MakeSdlAudioOutput();
  // Capturing begins before DeviceCount because that call is what tries to start SDL's audio and
  // logs the failure.
  testing::internal::CaptureStderr();
  EXPECT_EQ(sdl->DeviceCount(), 0u);
  const std::string logged = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this checks that the log
  // begins with the phrase.
  EXPECT_EQ(logged.rfind("sound device: SDL's audio would not start: ", 0), 0u) << logged;
  EXPECT_NE(logged.find("no-such-driver"), std::string::npos) << logged;
  const AudioOpening opening = sdl->Open(kDefaultDevice, kMono11k, kRoom, {});
  // Put back only after the open, so that the open too runs with the unusable driver set.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(opening.result, AudioResult::NoSuchDevice);
  EXPECT_EQ(opening.device, nullptr);
  EXPECT_NE(opening.reason.find("no-such-driver"), std::string::npos) << opening.reason;
  sdl.reset();
  // Leaves SDL shut down, so that the next use starts with the driver just put back.
  SDL_Quit();
}

}  // namespace
}  // namespace platform
