#include "platform/audio/audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr PcmWaveFormat kMono11k{1, 1, 11025, 11025, 1, 8};
constexpr PcmWaveFormat kStereo22k{1, 2, 22050, 44100, 2, 8};

// A block the test owns: the device's view plus sample bytes.
struct Block {
  std::vector<uint8_t> bytes;
  AudioBlock audio;
  explicit Block(std::vector<uint8_t> data) : bytes(std::move(data)) {
    audio.data = bytes.data();
    audio.length = static_cast<uint32_t>(bytes.size());
  }
  bool Done() const { return audio.flags & kBlockDone; }
  bool InQueue() const { return audio.flags & kBlockQueued; }
};

std::vector<uint8_t> Bytes(uint8_t first, size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Collects the block-done messages the device posts to its opener.
class DoneLog {
 public:
  DoneLog() {
    DispatchPostedMessages();  // nothing left over from other tests
    receiver_ = CreateReceiver([this](const Message& m) {
      ASSERT_EQ(m.id, kBlockDoneMessage);
      devices.push_back(reinterpret_cast<AudioDevice*>(m.first));
      blocks.push_back(reinterpret_cast<AudioBlock*>(m.second));
      // The flag is set before the message is handled.
      EXPECT_TRUE(blocks.back()->flags & kBlockDone);
    });
  }
  ~DoneLog() { DestroyReceiver(receiver_); }
  ReceiverHandle receiver() const { return receiver_; }
  std::vector<AudioBlock*> Take() {
    DispatchPostedMessages();
    std::vector<AudioBlock*> got;
    got.swap(blocks);
    return got;
  }
  std::vector<AudioDevice*> devices;
  std::vector<AudioBlock*> blocks;

 private:
  ReceiverHandle receiver_ = 0;
};

class VirtualAudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dev.Open(0, kMono11k, log.receiver(), &device), AudioResult::Ok);
  }
  // Prepares and writes each block, in order.
  void WriteAll(std::vector<Block*> blocks) {
    for (Block* b : blocks) {
      ASSERT_EQ(device->Prepare(b->audio), AudioResult::Ok);
      ASSERT_EQ(device->Write(b->audio), AudioResult::Ok);
    }
  }
  uint32_t Position() {
    uint32_t bytes = 12345;
    EXPECT_EQ(device->GetPosition(&bytes), AudioResult::Ok);
    return bytes;
  }

  DoneLog log;
  VirtualAudioOutput dev;
  AudioDevice* device = nullptr;
};

TEST_F(VirtualAudioOutputTest, PlaysBlocksInWriteOrderWithoutGaps) {
  Block a(Bytes(0, 5)), b(Bytes(100, 3)), c(Bytes(200, 7));
  WriteAll({&a, &b, &c});
  EXPECT_EQ(dev.QueuedBlocks(), 3);
  EXPECT_TRUE(a.InQueue() && !a.Done());

  // Chunks that end inside a block, on a block's edge and across two blocks.
  EXPECT_EQ(dev.Advance(4), 4u);
  EXPECT_FALSE(a.Done());
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(dev.Advance(4), 4u);  // the rest of a and all of b
  EXPECT_TRUE(a.Done() && !a.InQueue());
  EXPECT_TRUE(b.Done() && !b.InQueue());
  EXPECT_FALSE(c.Done());
  EXPECT_EQ(Position(), 8u);
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&a.audio, &b.audio}));
  EXPECT_EQ(log.devices, (std::vector<AudioDevice*>{device, device}));

  EXPECT_EQ(dev.Advance(100), 7u) << "only what was written plays";
  EXPECT_TRUE(c.Done());
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&c.audio}));
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(Position(), 15u);

  std::vector<uint8_t> expected = a.bytes;
  expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
  expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(dev.Played(), expected);
  EXPECT_EQ(dev.Advance(10), 0u) << "an empty queue plays nothing";
}

TEST_F(VirtualAudioOutputTest, RewrittenBlockPlaysAgainAndEmptyBlockFinishesWhenReached) {
  Block a(Bytes(1, 2)), empty(std::vector<uint8_t>{}), b(Bytes(9, 2));
  WriteAll({&a, &empty, &b});
  EXPECT_EQ(dev.Advance(2), 2u);
  // Playback reached the empty block: nothing of it is left to hear.
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&a.audio, &empty.audio}));

  a.bytes = {7, 7};  // the opener refills a done block and writes it again
  ASSERT_EQ(device->Write(a.audio), AudioResult::Ok);
  EXPECT_FALSE(a.Done()) << "writing clears the done flag";
  EXPECT_EQ(dev.Advance(4), 4u);
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&b.audio, &a.audio}));
  EXPECT_EQ(dev.Played(), (std::vector<uint8_t>{1, 2, 9, 10, 7, 7}));
}

TEST_F(VirtualAudioOutputTest, PauseHoldsPlaybackAndRestartResumesWhereItStopped) {
  Block a(Bytes(0, 6)), b(Bytes(50, 4));
  WriteAll({&a});
  dev.Advance(2);
  ASSERT_EQ(device->Pause(), AudioResult::Ok);
  EXPECT_TRUE(dev.IsPaused());
  WriteAll({&b});  // writes while paused wait
  EXPECT_EQ(dev.Advance(100), 0u);
  EXPECT_EQ(Position(), 2u);
  EXPECT_FALSE(a.Done());
  EXPECT_TRUE(log.Take().empty());

  ASSERT_EQ(device->Restart(), AudioResult::Ok);
  EXPECT_EQ(device->Restart(), AudioResult::Ok) << "restarting a playing device is harmless";
  EXPECT_EQ(dev.Advance(100), 8u);
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&a.audio, &b.audio}));
  std::vector<uint8_t> expected = a.bytes;
  expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
  EXPECT_EQ(dev.Played(), expected);
}

TEST_F(VirtualAudioOutputTest, ResetGivesEveryBlockBackAndRestartsThePosition) {
  Block a(Bytes(0, 4)), b(Bytes(10, 4)), c(Bytes(20, 4));
  WriteAll({&a, &b, &c});
  dev.Advance(6);  // a done, b half played
  EXPECT_EQ(log.Take().size(), 1u);

  ASSERT_EQ(device->Reset(), AudioResult::Ok);
  EXPECT_TRUE(b.Done() && !b.InQueue());
  EXPECT_TRUE(c.Done() && !c.InQueue());
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&b.audio, &c.audio}));
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(Position(), 0u);
  EXPECT_EQ(dev.Advance(10), 0u) << "the reset blocks must not play";

  // The position counts from the reset, the played record from the open; a
  // block written again after the reset plays from its beginning.
  ASSERT_EQ(device->Write(b.audio), AudioResult::Ok);
  EXPECT_EQ(dev.Advance(3), 3u);
  EXPECT_EQ(Position(), 3u);
  EXPECT_EQ(dev.Played(), (std::vector<uint8_t>{0, 1, 2, 3, 10, 11, 10, 11, 12}));

  // Reset while paused: blocks come back, the device stays paused.
  device->Pause();
  ASSERT_EQ(device->Reset(), AudioResult::Ok);
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&b.audio}));
  EXPECT_TRUE(dev.IsPaused());
  EXPECT_EQ(dev.Close(device), AudioResult::Ok);
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_FALSE(dev.Played().empty()) << "what was played stays readable after closing";

  // A new open starts a new record, playing.
  ASSERT_EQ(dev.Open(0, kMono11k, log.receiver(), &device), AudioResult::Ok);
  EXPECT_TRUE(dev.Played().empty());
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(Position(), 0u);
}

TEST_F(VirtualAudioOutputTest, RefusesWhatTheContractForbids) {
  Block a(Bytes(0, 4)), unprepared(Bytes(0, 4));
  WriteAll({&a});
  EXPECT_EQ(device->Write(unprepared.audio), AudioResult::NotPrepared);
  EXPECT_EQ(device->Write(a.audio), AudioResult::StillPlaying) << "already queued";
  EXPECT_EQ(device->Unprepare(a.audio), AudioResult::StillPlaying);
  EXPECT_EQ(dev.Close(device), AudioResult::StillPlaying);
  EXPECT_TRUE(dev.IsOpen());
  EXPECT_EQ(dev.QueuedBlocks(), 1);

  AudioDevice* second = nullptr;
  EXPECT_EQ(dev.Open(0, kMono11k, 0, &second), AudioResult::DeviceBusy);
  EXPECT_EQ(second, nullptr);

  // Closing what is not this output's open device.
  VirtualAudioOutput stranger;
  for (AudioDevice* bad : {static_cast<AudioDevice*>(nullptr), &stranger.Device()}) {
    EXPECT_EQ(dev.Close(bad), AudioResult::NotOpen);
  }
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(dev.QueuedBlocks(), 1);

  device->Reset();
  ASSERT_EQ(device->Unprepare(a.audio), AudioResult::Ok);
  EXPECT_EQ(device->Write(a.audio), AudioResult::NotPrepared);
  ASSERT_EQ(dev.Close(device), AudioResult::Ok);
  EXPECT_EQ(dev.Close(device), AudioResult::NotOpen) << "closed";

  // Every call on the closed device.
  Block other(Bytes(0, 1));
  uint32_t bytes = 0;
  EXPECT_EQ(device->Prepare(other.audio), AudioResult::NotOpen);
  EXPECT_EQ(device->Unprepare(other.audio), AudioResult::NotOpen);
  EXPECT_EQ(device->Write(other.audio), AudioResult::NotOpen);
  EXPECT_EQ(device->Pause(), AudioResult::NotOpen);
  EXPECT_EQ(device->Restart(), AudioResult::NotOpen);
  EXPECT_EQ(device->Reset(), AudioResult::NotOpen);
  EXPECT_EQ(device->GetPosition(&bytes), AudioResult::NotOpen);
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(other.audio.flags, 0u);
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(dev.Advance(4), 0u) << "nothing plays without an open device";
}

TEST(VirtualAudioOutput, DevicesFormatsAndInjectedFailures) {
  VirtualAudioOutput dev;
  AudioDevice* h = nullptr;
  AudioDeviceInfo info;
  EXPECT_EQ(dev.DeviceCount(), 1u);
  EXPECT_EQ(dev.Describe(0, &info), AudioResult::Ok);
  EXPECT_EQ(info.name, "Virtual Wave Out");
  EXPECT_EQ(dev.Describe(kDefaultDevice, &info), AudioResult::Ok);
  EXPECT_EQ(dev.Describe(1, &info), AudioResult::NoSuchDevice);
  EXPECT_EQ(dev.Open(1, kMono11k, 0, &h), AudioResult::NoSuchDevice);
  EXPECT_EQ(dev.Open(-2, kMono11k, 0, &h), AudioResult::NoSuchDevice);

  dev.info.name = std::string(40, 'x');
  ASSERT_EQ(dev.Describe(0, &info), AudioResult::Ok);
  EXPECT_EQ(info.name, std::string(31, 'x'));
  dev.describe_fails = true;
  EXPECT_NE(dev.Describe(0, &info), AudioResult::Ok);

  struct FormatCase {
    PcmWaveFormat format;
    AudioResult expected;
  };
  const FormatCase cases[] = {
      {kMono11k, AudioResult::Ok},
      {kStereo22k, AudioResult::Ok},
      {{1, 2, 44100, 88200, 2, 8}, AudioResult::Ok},
      {{2, 1, 11025, 11025, 1, 8}, AudioResult::BadFormat},    // not PCM
      {{1, 1, 11025, 22050, 2, 16}, AudioResult::BadFormat},   // 16 bits
      {{1, 3, 11025, 33075, 3, 8}, AudioResult::BadFormat},    // 3 channels
      {{1, 0, 11025, 0, 0, 8}, AudioResult::BadFormat},        // no channels
      {{1, 1, 8000, 8000, 1, 8}, AudioResult::BadFormat},      // other rate
      {{1, 2, 22050, 22050, 1, 8}, AudioResult::BadFormat},    // block align for mono
      {{1, 1, 11025, 11000, 1, 8}, AudioResult::BadFormat},    // bytes per second off
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.channels << " ch " << c.format.samples_per_sec);
    EXPECT_EQ(dev.CheckFormat(0, c.format), c.expected);
    EXPECT_FALSE(dev.IsOpen()) << "a query opens nothing";
    EXPECT_EQ(dev.Open(kDefaultDevice, c.format, 0, &h), c.expected);
    if (c.expected == AudioResult::Ok) {
      EXPECT_EQ(dev.OpenFormat().samples_per_sec, c.format.samples_per_sec);
      ASSERT_EQ(dev.Close(h), AudioResult::Ok);
    }
    EXPECT_FALSE(dev.IsOpen());
  }

  dev.check_result = AudioResult::BadFormat;
  EXPECT_EQ(dev.CheckFormat(0, kMono11k), AudioResult::BadFormat);
  dev.open_result = AudioResult::DeviceBusy;
  EXPECT_EQ(dev.Open(0, kMono11k, 0, &h), AudioResult::DeviceBusy);
  EXPECT_FALSE(dev.IsOpen());
  dev.open_result = AudioResult::Ok;
  ASSERT_EQ(dev.Open(0, kMono11k, 0, &h), AudioResult::Ok);
  Block a(Bytes(0, 4));
  dev.prepare_result = AudioResult::NoMemory;
  EXPECT_EQ(h->Prepare(a.audio), AudioResult::NoMemory);
  EXPECT_FALSE(a.audio.flags & kBlockPrepared);
  dev.prepare_result = AudioResult::Ok;
  ASSERT_EQ(h->Prepare(a.audio), AudioResult::Ok);
  dev.write_result = AudioResult::NoMemory;
  EXPECT_EQ(h->Write(a.audio), AudioResult::NoMemory);
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(a.audio.flags & kBlockQueued, 0u);
  EXPECT_EQ(dev.Close(h), AudioResult::Ok);

  dev.device_count = 0;
  EXPECT_EQ(dev.DeviceCount(), 0u);
  EXPECT_EQ(dev.Open(kDefaultDevice, kMono11k, 0, &h), AudioResult::NoSuchDevice);
}

TEST(AudioOutput, InstalledOutputReplacesSdlsUntilRemoved) {
  VirtualAudioOutput dev;
  SetAudioOutput(&dev);
  EXPECT_EQ(&CurrentAudioOutput(), &dev);
  EXPECT_EQ(CurrentAudioOutput().DeviceCount(), 1u);
  SetAudioOutput(nullptr);
  EXPECT_NE(&CurrentAudioOutput(), &dev);
}

// SDL's dummy driver plays in real time, so the contract is checked as it
// plays: nothing here depends on how fast, only that it happens within
// generous limits.
class SdlAudioOutputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
  void SetUp() override {
    sdl = MakeSdlAudioOutput();
    ASSERT_EQ(sdl->DeviceCount(), 1u) << "SDL's dummy driver has one device";
  }
  void TearDown() override {
    sdl.reset();
    SDL_Quit();
  }
  // Runs the loop's way (sleep in SDL, then dispatch) until `done` holds.
  template <typename Pred>
  bool PumpUntil(Pred done, int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      SDL_Event event;
      SDL_WaitEventTimeout(&event, 100);
      DispatchPostedMessages();
    }
    return true;
  }
  uint32_t Position(AudioDevice* h) {
    uint32_t bytes = 0;
    EXPECT_EQ(h->GetPosition(&bytes), AudioResult::Ok);
    return bytes;
  }

  std::unique_ptr<AudioOutput> sdl;
};

TEST_F(SdlAudioOutputTest, ReportsTheDummyDevice) {
  AudioDeviceInfo info;
  ASSERT_EQ(sdl->Describe(0, &info), AudioResult::Ok);
  EXPECT_FALSE(info.name.empty());
  EXPECT_LE(info.name.size(), 31u);
  EXPECT_GE(info.channels, 1);
  EXPECT_FALSE(info.synchronous);
  EXPECT_EQ(sdl->Describe(kDefaultDevice, &info), AudioResult::Ok);
  EXPECT_EQ(sdl->Describe(1, &info), AudioResult::NoSuchDevice);
  EXPECT_EQ(sdl->CheckFormat(0, kStereo22k), AudioResult::Ok);
  EXPECT_EQ(sdl->CheckFormat(0, {1, 1, 11025, 22050, 2, 16}), AudioResult::BadFormat);
  AudioDevice* h = nullptr;
  EXPECT_EQ(sdl->Open(3, kMono11k, 0, &h), AudioResult::NoSuchDevice);
  EXPECT_EQ(h, nullptr) << "a failed open yields no device";
}

TEST_F(SdlAudioOutputTest, BlocksComeBackDoneInOrderWhilePositionGrows) {
  DoneLog log;
  AudioDevice* h = nullptr;
  ASSERT_EQ(sdl->Open(0, kStereo22k, log.receiver(), &h), AudioResult::Ok);
  // Four blocks of about 50 ms; odd lengths so that blocks end mid-frame.
  std::vector<std::unique_ptr<Block>> blocks;
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    blocks.push_back(std::make_unique<Block>(Bytes(static_cast<uint8_t>(i * 40), 4411)));
    ASSERT_EQ(h->Prepare(blocks.back()->audio), AudioResult::Ok);
    ASSERT_EQ(h->Write(blocks.back()->audio), AudioResult::Ok);
    total += 4411;
  }
  std::vector<uint32_t> positions;
  ASSERT_TRUE(PumpUntil([&] {
    DispatchPostedMessages();
    positions.push_back(Position(h));
    return log.blocks.size() == 4;
  })) << "only " << log.blocks.size() << " blocks came back";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.blocks[i], &blocks[i]->audio) << "block " << i;
    EXPECT_TRUE(blocks[i]->Done());
    EXPECT_FALSE(blocks[i]->InQueue());
  }
  EXPECT_EQ(log.devices[0], h);
  EXPECT_EQ(Position(h), total);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
  EXPECT_LT(positions.front(), total) << "the position grows as the blocks play";
  EXPECT_EQ(sdl->Close(h), AudioResult::Ok);
  EXPECT_EQ(sdl->Close(h), AudioResult::NotOpen);
}

// A measurement relies on the watch: it sees every write, and for every
// callback exactly which of the bytes handed came from the blocks.
TEST_F(SdlAudioOutputTest, WatchSeesEveryWriteAndWhatEachCallbackIsHanded) {
  std::mutex mutex;  // the callback reports on SDL's thread
  std::vector<const AudioBlock*> written;
  std::vector<uint8_t> from_blocks;
  size_t ran_out_part_way = 0;  // callbacks given some block bytes, then silence
  bool rest_is_silence = true;
  AudioOutputWatch watch;
  watch.written = [&](const AudioBlock& block) { written.push_back(&block); };
  watch.handed = [&](const uint8_t* bytes, size_t from, size_t length) {
    std::lock_guard lock(mutex);
    from_blocks.insert(from_blocks.end(), bytes, bytes + from);
    if (from > 0 && from < length) ++ran_out_part_way;
    rest_is_silence &= std::all_of(bytes + from, bytes + length, [](uint8_t b) { return b == 128; });
  };
  sdl.reset();
  sdl = MakeSdlAudioOutput(watch);
  DoneLog log;
  AudioDevice* h = nullptr;
  ASSERT_EQ(sdl->Open(0, kMono11k, log.receiver(), &h), AudioResult::Ok);
  Block a(Bytes(1, 3001)), b(Bytes(90, 700));
  for (Block* block : {&a, &b}) {
    ASSERT_EQ(h->Prepare(block->audio), AudioResult::Ok);
    ASSERT_EQ(h->Write(block->audio), AudioResult::Ok);
  }
  EXPECT_EQ(written, (std::vector<const AudioBlock*>{&a.audio, &b.audio}));
  // A block's done message is posted after the callback that finished it.
  ASSERT_TRUE(PumpUntil([&] { return log.blocks.size() == 2; }));
  ASSERT_EQ(sdl->Close(h), AudioResult::Ok);  // no callback runs after this

  std::vector<uint8_t> expected = a.bytes;
  expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
  EXPECT_EQ(from_blocks, expected) << "every block byte handed once, in order";
  EXPECT_TRUE(rest_is_silence) << "what did not come from a block is silence";
  // 3701 bytes are no whole number of 256-byte callbacks: the last block ran
  // out part way through one.
  EXPECT_GE(ran_out_part_way, 1u);
}

TEST_F(SdlAudioOutputTest, PauseHoldsRestartPlaysResetGivesBack) {
  DoneLog log;
  AudioDevice* h = nullptr;
  ASSERT_EQ(sdl->Open(kDefaultDevice, kMono11k, log.receiver(), &h), AudioResult::Ok);
  ASSERT_EQ(h->Pause(), AudioResult::Ok);
  Block shortBlock(Bytes(0, 200));
  ASSERT_EQ(h->Prepare(shortBlock.audio), AudioResult::Ok);
  ASSERT_EQ(h->Write(shortBlock.audio), AudioResult::Ok);
  // 200 bytes last 18 ms; a quarter second later a paused device has played none.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  DispatchPostedMessages();
  EXPECT_EQ(Position(h), 0u);
  EXPECT_FALSE(shortBlock.Done());
  EXPECT_EQ(sdl->Close(h), AudioResult::StillPlaying);

  ASSERT_EQ(h->Restart(), AudioResult::Ok);
  ASSERT_TRUE(PumpUntil([&] { return log.blocks.size() == 1; }));
  EXPECT_EQ(Position(h), 200u);

  // A 30-second block is given back at once by a reset.
  Block longBlock(std::vector<uint8_t>(11025 * 30, 128));
  ASSERT_EQ(h->Prepare(longBlock.audio), AudioResult::Ok);
  ASSERT_EQ(h->Write(longBlock.audio), AudioResult::Ok);
  ASSERT_TRUE(PumpUntil([&] { return Position(h) > 200; }));
  ASSERT_EQ(h->Reset(), AudioResult::Ok);
  EXPECT_TRUE(longBlock.Done());
  EXPECT_FALSE(longBlock.InQueue());
  EXPECT_EQ(Position(h), 0u);
  EXPECT_EQ(log.Take(), (std::vector<AudioBlock*>{&shortBlock.audio, &longBlock.audio}));
  ASSERT_EQ(h->Unprepare(longBlock.audio), AudioResult::Ok);
  EXPECT_EQ(sdl->Close(h), AudioResult::Ok);
}

// SDL's disk driver writes what the callback hands it to a file, in real
// time: the whole stream can be compared byte for byte.
TEST_F(SdlAudioOutputTest, HandsSdlTheBlocksGapFreeInWriteOrder) {
  sdl.reset();
  SDL_Quit();
  const std::string file = testing::TempDir() + "wave_out_disk.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  sdl = MakeSdlAudioOutput();
  uint32_t devices = sdl->DeviceCount();  // starts SDL's audio with the disk driver
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
  ASSERT_GE(devices, 1u);
  DoneLog log;
  AudioDevice* h = nullptr;
  ASSERT_EQ(sdl->Open(0, {1, 2, 44100, 88200, 2, 8}, log.receiver(), &h), AudioResult::Ok);

  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<uint8_t> expected;
  auto write = [&](size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
      bytes[i] = static_cast<uint8_t>(blocks.size() * 37 + i * 7 + 1);
    }
    bytes[0] = 1;  // never silence: the stream's start is found by it
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    blocks.push_back(std::make_unique<Block>(std::move(bytes)));
    ASSERT_EQ(h->Prepare(blocks.back()->audio), AudioResult::Ok);
    ASSERT_EQ(h->Write(blocks.back()->audio), AudioResult::Ok);
  };
  auto done = [&](size_t n) { return PumpUntil([&] { return log.blocks.size() >= n; }); };
  // Three blocks, then one more each time one comes back: the device's copy
  // of the queue wraps around, then must grow while wrapped. Two blocks stay
  // queued throughout, so nothing runs dry.
  write(20001);
  write(20000);
  write(20000);
  ASSERT_TRUE(done(1));
  write(19999);
  ASSERT_TRUE(done(2));
  write(70000);
  ASSERT_TRUE(done(blocks.size()));
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(log.blocks[i], &blocks[i]->audio);
  EXPECT_EQ(Position(h), expected.size());
  ASSERT_EQ(sdl->Close(h), AudioResult::Ok);
  sdl.reset();
  SDL_Quit();

  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr) << file;
  std::vector<uint8_t> heard;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) heard.insert(heard.end(), chunk, chunk + n);
  fclose(f);
  remove(file.c_str());
  size_t start = 0;
  while (start < heard.size() && heard[start] == 128) ++start;
  ASSERT_GE(heard.size(), start + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin() + start))
      << "the blocks' bytes, in order and without gaps";
  EXPECT_TRUE(std::all_of(heard.begin() + start + expected.size(), heard.end(),
                          [](uint8_t b) { return b == 128; }))
      << "silence once the blocks are played";
}

}  // namespace
}  // namespace platform
