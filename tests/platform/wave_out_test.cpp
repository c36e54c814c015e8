/*
 * Checks the wave-out contract twice: byte by byte on a virtual device that plays when told to,
 * and in real time on SDL's dummy and disk drivers. A test prepares a block's header, writes it to
 * the open device and lets playback run. The device then marks the header done and posts a
 * message, which reaches the test's log once posted messages are dispatched. The queue and the
 * messages refer to headers by address, so blocks stay in place while they are in use. A block has
 * to be prepared before it is written, and the queue has to be empty before the device closes.
 */
#include "platform/wave_out.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// The fields are format tag, channels, samples per second, bytes per second, block align and bits
// per sample. Bytes per second is the sample rate times the block align, so the stereo format
// below has 22050 * 2 = 44100.
constexpr PcmWaveFormat kMono11k{1, 1, 11025, 11025, 1, 8};
constexpr PcmWaveFormat kStereo22k{1, 2, 22050, 44100, 2, 8};

// A block the test owns: header plus sample bytes.
struct Block {
  // The header points into this buffer and the device holds the header's address, so a block must
  // not be copied or moved while in use. Tests that collect blocks in a growing vector hold them
  // by unique_ptr for that reason.
  std::vector<uint8_t> bytes;
  WaveHeader header;
  explicit Block(std::vector<uint8_t> data) : bytes(std::move(data)) {
    header.data = bytes.data();
    header.buffer_length = static_cast<uint32_t>(bytes.size());
  }
  bool Done() const { return header.flags & kWhdrDone; }
  bool InQueue() const { return header.flags & kWhdrInQueue; }
};

// Counts up from first and wraps after 255, so long blocks repeat every 256 bytes.
std::vector<uint8_t> Bytes(uint8_t first, size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Collects the block-done messages the device posts to its opener.
class DoneLog {
 public:
  // The handler captures this, so the log has to stay at one address until the destructor removes
  // the receiver.
  DoneLog() {
    DispatchPostedMessages();  // nothing left over from other tests
    receiver_ = CreateReceiver([this](const Message& m) {
      ASSERT_EQ(m.id, kMmWomDone);
      handles.push_back(reinterpret_cast<WaveOutHandle>(m.wparam));
      headers.push_back(reinterpret_cast<WaveHeader*>(m.lparam));
      // The flag is set before the message is handled.
      EXPECT_TRUE(headers.back()->flags & kWhdrDone);
    });
  }
  ~DoneLog() { DestroyReceiver(receiver_); }
  ReceiverHandle receiver() const { return receiver_; }
  // Dispatches what is waiting and then empties headers, so a call returns what has arrived since
  // the previous one. The handles list is not emptied and keeps growing.
  std::vector<WaveHeader*> Take() {
    DispatchPostedMessages();
    std::vector<WaveHeader*> got;
    got.swap(headers);
    return got;
  }
  std::vector<WaveOutHandle> handles;
  std::vector<WaveHeader*> headers;

 private:
  ReceiverHandle receiver_ = 0;
};

// Opens a fresh 11 kHz mono device for each test. The log is declared before the device, so the
// device is destroyed first, while its receiver still exists.
class VirtualWaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dev.Open(&handle, 0, kMono11k, log.receiver()), kMmSysErrNoError);
  }
  // Prepares and writes each block, in order.
  void WriteAll(std::vector<Block*> blocks) {
    // A failed ASSERT leaves this helper but not the test that called it.
    for (Block* b : blocks) {
      ASSERT_EQ(dev.PrepareHeader(handle, &b->header), kMmSysErrNoError);
      ASSERT_EQ(dev.Write(handle, &b->header), kMmSysErrNoError);
    }
  }
  uint32_t Position() {
    // Starts at a value no test expects, so a call that reports success without storing a position
    // cannot pass for 0.
    uint32_t bytes = 12345;
    EXPECT_EQ(dev.GetPosition(handle, &bytes), kMmSysErrNoError);
    return bytes;
  }

  DoneLog log;
  VirtualWaveOut dev;
  WaveOutHandle handle = nullptr;
};

TEST_F(VirtualWaveOutTest, PlaysBlocksInWriteOrderWithoutGaps) {
  Block a(Bytes(0, 5)), b(Bytes(100, 3)), c(Bytes(200, 7));
  WriteAll({&a, &b, &c});
  EXPECT_EQ(dev.QueuedBlocks(), 3);
  EXPECT_TRUE(a.InQueue() && !a.Done());

  // Chunks that end inside a block, on a block's edge and across two blocks.
  EXPECT_EQ(dev.Advance(4), 4u);
  // Four of a's five bytes have played; the one left keeps the block in the queue and its message
  // unsent.
  EXPECT_FALSE(a.Done());
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(dev.Advance(4), 4u);  // the rest of a and all of b
  EXPECT_TRUE(a.Done() && !a.InQueue());
  EXPECT_TRUE(b.Done() && !b.InQueue());
  EXPECT_FALSE(c.Done());
  EXPECT_EQ(Position(), 8u);
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&a.header, &b.header}));
  EXPECT_EQ(log.handles, (std::vector<WaveOutHandle>{handle, handle}));

  // 15 bytes were written and 8 have played, so 7 remain however much is asked for.
  EXPECT_EQ(dev.Advance(100), 7u) << "only what was written plays";
  EXPECT_TRUE(c.Done());
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&c.header}));
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(Position(), 15u);

  std::vector<uint8_t> expected = a.bytes;
  expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
  expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(dev.Played(), expected);
  EXPECT_EQ(dev.Advance(10), 0u) << "an empty queue plays nothing";
}

TEST_F(VirtualWaveOutTest, RewrittenBlockPlaysAgainAndEmptyBlockFinishesWhenReached) {
  Block a(Bytes(1, 2)), empty(std::vector<uint8_t>{}), b(Bytes(9, 2));
  WriteAll({&a, &empty, &b});
  EXPECT_EQ(dev.Advance(2), 2u);
  // Playback reached the empty block: nothing of it is left to hear.
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&a.header, &empty.header}));

  // The new contents have the same length as the old, so the buffer stays where it is and the
  // header's pointer and length remain right.
  a.bytes = {7, 7};  // the opener refills a done block and writes it again
  // The header is still prepared from its first use, so it can be written again without another
  // PrepareHeader.
  ASSERT_EQ(dev.Write(handle, &a.header), kMmSysErrNoError);
  EXPECT_FALSE(a.Done()) << "writing clears the done flag";
  EXPECT_EQ(dev.Advance(4), 4u);
  // b was already waiting when a was written again, so b finishes first.
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&b.header, &a.header}));
  EXPECT_EQ(dev.Played(), (std::vector<uint8_t>{1, 2, 9, 10, 7, 7}));
}

TEST_F(VirtualWaveOutTest, PauseHoldsPlaybackAndRestartResumesWhereItStopped) {
  Block a(Bytes(0, 6)), b(Bytes(50, 4));
  WriteAll({&a});
  dev.Advance(2);
  ASSERT_EQ(dev.Pause(handle), kMmSysErrNoError);
  EXPECT_TRUE(dev.IsPaused());
  WriteAll({&b});  // writes while paused wait
  EXPECT_EQ(dev.Advance(100), 0u);
  EXPECT_EQ(Position(), 2u);
  EXPECT_FALSE(a.Done());
  EXPECT_TRUE(log.Take().empty());

  ASSERT_EQ(dev.Restart(handle), kMmSysErrNoError);
  EXPECT_EQ(dev.Restart(handle), kMmSysErrNoError) << "restarting a playing device is harmless";
  // Ten bytes were written and two played before the pause, so the remaining 4 of a and 4 of b
  // play now.
  EXPECT_EQ(dev.Advance(100), 8u);
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&a.header, &b.header}));
  std::vector<uint8_t> expected = a.bytes;
  expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
  EXPECT_EQ(dev.Played(), expected);
}

TEST_F(VirtualWaveOutTest, ResetGivesEveryBlockBackAndRestartsThePosition) {
  Block a(Bytes(0, 4)), b(Bytes(10, 4)), c(Bytes(20, 4));
  WriteAll({&a, &b, &c});
  // Six bytes are the 4 of a and the first 2 of b, so the reset below meets a half-played block
  // and an untouched one.
  dev.Advance(6);  // a done, b half played
  EXPECT_EQ(log.Take().size(), 1u);

  ASSERT_EQ(dev.Reset(handle), kMmSysErrNoError);
  EXPECT_TRUE(b.Done() && !b.InQueue());
  EXPECT_TRUE(c.Done() && !c.InQueue());
  // A reset reports the blocks in queue order, through the same messages as blocks that played to
  // their end. a is missing here because the earlier Take already returned it.
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&b.header, &c.header}));
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(Position(), 0u);
  EXPECT_EQ(dev.Advance(10), 0u) << "the reset blocks must not play";

  // The position counts from the reset, the played record from the open; a
  // block written again after the reset plays from its beginning.
  ASSERT_EQ(dev.Write(handle, &b.header), kMmSysErrNoError);
  EXPECT_EQ(dev.Advance(3), 3u);
  EXPECT_EQ(Position(), 3u);
  // The record holds 0 to 3 from a, then 10 and 11 from b before the reset, then 10, 11 and 12
  // from b's second run. That makes 9 bytes, while the position shows the 3 since the reset.
  EXPECT_EQ(dev.Played(), (std::vector<uint8_t>{0, 1, 2, 3, 10, 11, 10, 11, 12}));

  // Reset while paused: blocks come back, the device stays paused.
  dev.Pause(handle);
  ASSERT_EQ(dev.Reset(handle), kMmSysErrNoError);
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&b.header}));
  EXPECT_TRUE(dev.IsPaused());
  // Being paused does not stop a close: the reset has emptied the queue, and the headers may still
  // be prepared.
  EXPECT_EQ(dev.Close(handle), kMmSysErrNoError);
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_FALSE(dev.Played().empty()) << "what was played stays readable after closing";

  // A new open starts a new record, playing.
  ASSERT_EQ(dev.Open(&handle, 0, kMono11k, log.receiver()), kMmSysErrNoError);
  EXPECT_TRUE(dev.Played().empty());
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(Position(), 0u);
}

TEST_F(VirtualWaveOutTest, RefusesWhatTheContractForbids) {
  Block a(Bytes(0, 4)), unprepared(Bytes(0, 4));
  WriteAll({&a});
  // The header is filled in but was never passed to PrepareHeader, so its missing flag is what
  // gets the write refused.
  EXPECT_EQ(dev.Write(handle, &unprepared.header), kWaveErrUnprepared);
  EXPECT_EQ(dev.Write(handle, &a.header), kWaveErrStillPlaying) << "already queued";
  EXPECT_EQ(dev.UnprepareHeader(handle, &a.header), kWaveErrStillPlaying);
  // A refused close changes nothing: the device stays open with its block queued.
  EXPECT_EQ(dev.Close(handle), kWaveErrStillPlaying);
  EXPECT_TRUE(dev.IsOpen());
  EXPECT_EQ(dev.QueuedBlocks(), 1);

  WaveOutHandle second = nullptr;
  EXPECT_EQ(dev.Open(&second, 0, kMono11k, 0), kMmSysErrAllocated);

  // Every call on a handle that is not an open device.
  Block other(Bytes(0, 1));
  uint32_t bytes = 0;
  // One handle is null and the other is the address of something Open never returned.
  for (WaveOutHandle bad : {static_cast<WaveOutHandle>(nullptr),
                            reinterpret_cast<WaveOutHandle>(&other)}) {
    EXPECT_EQ(dev.Close(bad), kMmSysErrInvalHandle);
    EXPECT_EQ(dev.PrepareHeader(bad, &other.header), kMmSysErrInvalHandle);
    EXPECT_EQ(dev.UnprepareHeader(bad, &other.header), kMmSysErrInvalHandle);
    // other was never prepared, yet the answer is about the handle, so the handle is checked
    // before the header.
    EXPECT_EQ(dev.Write(bad, &other.header), kMmSysErrInvalHandle);
    EXPECT_EQ(dev.Pause(bad), kMmSysErrInvalHandle);
    EXPECT_EQ(dev.Restart(bad), kMmSysErrInvalHandle);
    EXPECT_EQ(dev.Reset(bad), kMmSysErrInvalHandle);
    EXPECT_EQ(dev.GetPosition(bad, &bytes), kMmSysErrInvalHandle);
  }
  // The refused calls above must not have reached the device that is really open: it is still
  // playing, with its one block queued.
  EXPECT_FALSE(dev.IsPaused());
  EXPECT_EQ(dev.QueuedBlocks(), 1);

  // Takes the block out of the queue; without this, UnprepareHeader would go on answering that it
  // is still playing.
  dev.Reset(handle);
  ASSERT_EQ(dev.UnprepareHeader(handle, &a.header), kMmSysErrNoError);
  EXPECT_EQ(dev.Write(handle, &a.header), kWaveErrUnprepared);
  ASSERT_EQ(dev.Close(handle), kMmSysErrNoError);
  // Close takes the handle by value, so the variable still holds the old handle, which the device
  // no longer accepts.
  EXPECT_EQ(dev.Close(handle), kMmSysErrInvalHandle) << "closed";
  EXPECT_EQ(dev.GetPosition(handle, &bytes), kMmSysErrInvalHandle);
  EXPECT_EQ(dev.Advance(4), 0u) << "nothing plays without an open device";
}

TEST(VirtualWaveOut, DevicesFormatsAndInjectedFailures) {
  VirtualWaveOut dev;
  WaveOutHandle h = nullptr;
  WaveOutCaps caps;
  EXPECT_EQ(dev.GetNumDevs(), 1u);
  EXPECT_EQ(dev.GetDevCaps(0, &caps), kMmSysErrNoError);
  EXPECT_EQ(caps.product_name, "Virtual Wave Out");
  EXPECT_EQ(dev.GetDevCaps(kWaveMapper, &caps), kMmSysErrNoError);
  EXPECT_EQ(dev.GetDevCaps(1, &caps), kMmSysErrBadDeviceId);
  // The one device has id 0. The mapper's id is accepted as well, but other numbers are refused,
  // above the range and below it.
  EXPECT_EQ(dev.Open(&h, 1, kMono11k, 0), kMmSysErrBadDeviceId);
  EXPECT_EQ(dev.Open(&h, -2, kMono11k, 0), kMmSysErrBadDeviceId);

  dev.caps.product_name = std::string(40, 'x');
  ASSERT_EQ(dev.GetDevCaps(0, &caps), kMmSysErrNoError);
  // The 40 characters are cut to 31, which is what the 32-character name field of the Windows
  // structure holds besides its terminator.
  EXPECT_EQ(caps.product_name, std::string(31, 'x'));
  dev.caps_fail = true;
  EXPECT_NE(dev.GetDevCaps(0, &caps), kMmSysErrNoError);

  struct FormatCase {
    PcmWaveFormat format;
    uint32_t expected;
  };
  // The refused formats mostly keep their derived fields consistent, so that one property is at
  // fault. Three channels, for instance, come with a block align of 3 and 11025 * 3 = 33075 bytes
  // per second, which leaves the channel count as the reason for refusal.
  const FormatCase cases[] = {
      {kMono11k, kMmSysErrNoError},
      {kStereo22k, kMmSysErrNoError},
      {{1, 2, 44100, 88200, 2, 8}, kMmSysErrNoError},
      {{2, 1, 11025, 11025, 1, 8}, kWaveErrBadFormat},    // not PCM
      {{1, 1, 11025, 22050, 2, 16}, kWaveErrBadFormat},   // 16 bits
      {{1, 3, 11025, 33075, 3, 8}, kWaveErrBadFormat},    // 3 channels
      {{1, 0, 11025, 0, 0, 8}, kWaveErrBadFormat},        // no channels
      {{1, 1, 8000, 8000, 1, 8}, kWaveErrBadFormat},      // other rate
      {{1, 2, 22050, 22050, 1, 8}, kWaveErrBadFormat},    // block align for mono
      {{1, 1, 11025, 11000, 1, 8}, kWaveErrBadFormat},    // bytes per second off
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.channels << " ch " << c.format.samples_per_sec);
    EXPECT_EQ(dev.QueryFormat(0, c.format), c.expected);
    EXPECT_FALSE(dev.IsOpen()) << "a query opens nothing";
    // Open has to give the same answer as the query, and a refused open must leave the device
    // closed for the next case.
    EXPECT_EQ(dev.Open(&h, kWaveMapper, c.format, 0), c.expected);
    if (c.expected == kMmSysErrNoError) {
      EXPECT_EQ(dev.OpenFormat().samples_per_sec, c.format.samples_per_sec);
      ASSERT_EQ(dev.Close(h), kMmSysErrNoError);
    }
    EXPECT_FALSE(dev.IsOpen());
  }

  // A nonzero result set here is returned in place of the real answer until it is set back to 0.
  // Each field affects its own call: query_result stays set below, and Open still succeeds.
  dev.query_result = kWaveErrBadFormat;
  EXPECT_EQ(dev.QueryFormat(0, kMono11k), kWaveErrBadFormat);
  dev.open_result = kMmSysErrAllocated;
  EXPECT_EQ(dev.Open(&h, 0, kMono11k, 0), kMmSysErrAllocated);
  EXPECT_FALSE(dev.IsOpen());
  dev.open_result = 0;
  ASSERT_EQ(dev.Open(&h, 0, kMono11k, 0), kMmSysErrNoError);
  Block a(Bytes(0, 4));
  dev.prepare_result = kMmSysErrNoMem;
  EXPECT_EQ(dev.PrepareHeader(h, &a.header), kMmSysErrNoMem);
  EXPECT_FALSE(a.header.flags & kWhdrPrepared);
  dev.prepare_result = 0;
  ASSERT_EQ(dev.PrepareHeader(h, &a.header), kMmSysErrNoError);
  // The injected failure comes before any change, so the header is not marked as queued and the
  // device can be closed straight away.
  dev.write_result = kMmSysErrNoMem;
  EXPECT_EQ(dev.Write(h, &a.header), kMmSysErrNoMem);
  EXPECT_EQ(dev.QueuedBlocks(), 0);
  EXPECT_EQ(a.header.flags & kWhdrInQueue, 0u);
  EXPECT_EQ(dev.Close(h), kMmSysErrNoError);

  dev.num_devs = 0;
  EXPECT_EQ(dev.GetNumDevs(), 0u);
  // With no devices, even the mapper has nothing to choose from.
  EXPECT_EQ(dev.Open(&h, kWaveMapper, kMono11k, 0), kMmSysErrBadDeviceId);
}

TEST(WaveOutService, InstalledServiceReplacesSdlsUntilRemoved) {
  VirtualWaveOut dev;
  SetWaveOutService(&dev);
  EXPECT_EQ(&WaveOut(), &dev);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  // The installed service is used by address, so it has to be removed before dev goes out of
  // scope.
  SetWaveOutService(nullptr);
  EXPECT_NE(&WaveOut(), &dev);
}

// SDL's dummy driver plays in real time, so the contract is checked as it
// plays: nothing here depends on how fast, only that it happens within
// generous limits.
class SdlWaveOutTest : public ::testing::Test {
 protected:
  // The last argument, 0, keeps a driver already chosen in the environment; dummy is just the
  // default.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
  void SetUp() override {
    sdl = MakeSdlWaveOut();
    ASSERT_EQ(sdl->GetNumDevs(), 1u) << "SDL's dummy driver has one device";
  }
  void TearDown() override {
    // The service goes first, while SDL is still running. SDL_Quit then lets the next test start
    // SDL afresh with the driver the environment names.
    sdl.reset();
    SDL_Quit();
  }
  // Runs the loop's way (sleep in SDL, then dispatch) until `done` holds.
  template <typename Pred>
  bool PumpUntil(Pred done, int seconds = 10) {
    // The condition is tested before the first wait and again at least every 100 ms or so, even
    // when no event arrives. The time limit is checked between waits, so a false result can come
    // slightly late.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      SDL_Event event;
      SDL_WaitEventTimeout(&event, 100);
      DispatchPostedMessages();
    }
    return true;
  }
  uint32_t Position(WaveOutHandle h) {
    uint32_t bytes = 0;
    EXPECT_EQ(sdl->GetPosition(h, &bytes), kMmSysErrNoError);
    return bytes;
  }

  std::unique_ptr<WaveOutService> sdl;
};

TEST_F(SdlWaveOutTest, ReportsTheDummyDevice) {
  WaveOutCaps caps;
  ASSERT_EQ(sdl->GetDevCaps(0, &caps), kMmSysErrNoError);
  EXPECT_FALSE(caps.product_name.empty());
  EXPECT_LE(caps.product_name.size(), 31u);
  EXPECT_GE(caps.channels, 1);
  EXPECT_EQ(caps.support & kWaveCapsSync, 0u);
  EXPECT_EQ(sdl->GetDevCaps(kWaveMapper, &caps), kMmSysErrNoError);
  EXPECT_EQ(sdl->GetDevCaps(1, &caps), kMmSysErrBadDeviceId);
  EXPECT_EQ(sdl->QueryFormat(0, kStereo22k), kMmSysErrNoError);
  EXPECT_EQ(sdl->QueryFormat(0, {1, 1, 11025, 22050, 2, 16}), kWaveErrBadFormat);
  WaveOutHandle h = nullptr;
  EXPECT_EQ(sdl->Open(&h, 3, kMono11k, 0), kMmSysErrBadDeviceId);
  uint32_t bytes = 0;
  // The failed Open left h null, so this also covers a call without a device.
  EXPECT_EQ(sdl->GetPosition(h, &bytes), kMmSysErrInvalHandle);
}

TEST_F(SdlWaveOutTest, BlocksComeBackDoneInOrderWhilePositionGrows) {
  DoneLog log;
  WaveOutHandle h = nullptr;
  ASSERT_EQ(sdl->Open(&h, 0, kStereo22k, log.receiver()), kMmSysErrNoError);
  // Four blocks of about 50 ms; odd lengths so that blocks end mid-frame.
  std::vector<std::unique_ptr<Block>> blocks;
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    // The vector may move its pointers as it grows, but the blocks and their headers stay put.
    // Four odd lengths of 4411 add up to 17644 bytes, a whole number of stereo frames.
    blocks.push_back(std::make_unique<Block>(Bytes(static_cast<uint8_t>(i * 40), 4411)));
    ASSERT_EQ(sdl->PrepareHeader(h, &blocks.back()->header), kMmSysErrNoError);
    ASSERT_EQ(sdl->Write(h, &blocks.back()->header), kMmSysErrNoError);
    total += 4411;
  }
  std::vector<uint32_t> positions;
  ASSERT_TRUE(PumpUntil([&] {
    DispatchPostedMessages();
    // Sampled on every pass, including one before the first wait, so positions is never empty and
    // its first entry dates from just after the writes.
    positions.push_back(Position(h));
    return log.headers.size() == 4;
  })) << "only " << log.headers.size() << " blocks came back";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.headers[i], &blocks[i]->header) << "block " << i;
    EXPECT_TRUE(blocks[i]->Done());
    EXPECT_FALSE(blocks[i]->InQueue());
  }
  EXPECT_EQ(log.handles[0], h);
  // The position ends on exactly the bytes written; silence played after the last block does not
  // count.
  EXPECT_EQ(Position(h), total);
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i], positions[i - 1]);
  EXPECT_LT(positions.front(), total) << "the position grows as the blocks play";
  EXPECT_EQ(sdl->Close(h), kMmSysErrNoError);
  EXPECT_EQ(sdl->Close(h), kMmSysErrInvalHandle);
}

TEST_F(SdlWaveOutTest, PauseHoldsRestartPlaysResetGivesBack) {
  DoneLog log;
  WaveOutHandle h = nullptr;
  ASSERT_EQ(sdl->Open(&h, kWaveMapper, kMono11k, log.receiver()), kMmSysErrNoError);
  // Pausing before the write makes sure that no byte can slip out before the check.
  ASSERT_EQ(sdl->Pause(h), kMmSysErrNoError);
  Block shortBlock(Bytes(0, 200));
  ASSERT_EQ(sdl->PrepareHeader(h, &shortBlock.header), kMmSysErrNoError);
  ASSERT_EQ(sdl->Write(h, &shortBlock.header), kMmSysErrNoError);
  // 200 bytes last 18 ms; a quarter second later a paused device has played none.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  DispatchPostedMessages();
  EXPECT_EQ(Position(h), 0u);
  EXPECT_FALSE(shortBlock.Done());
  EXPECT_EQ(sdl->Close(h), kWaveErrStillPlaying);

  ASSERT_EQ(sdl->Restart(h), kMmSysErrNoError);
  ASSERT_TRUE(PumpUntil([&] { return log.headers.size() == 1; }));
  EXPECT_EQ(Position(h), 200u);

  // A 30-second block is given back at once by a reset.
  Block longBlock(std::vector<uint8_t>(11025 * 30, 128));
  ASSERT_EQ(sdl->PrepareHeader(h, &longBlock.header), kMmSysErrNoError);
  ASSERT_EQ(sdl->Write(h, &longBlock.header), kMmSysErrNoError);
  // The short block accounts for the first 200 bytes, so a higher position means the long block
  // has begun and the reset interrupts it midway.
  ASSERT_TRUE(PumpUntil([&] { return Position(h) > 200; }));
  ASSERT_EQ(sdl->Reset(h), kMmSysErrNoError);
  EXPECT_TRUE(longBlock.Done());
  EXPECT_FALSE(longBlock.InQueue());
  EXPECT_EQ(Position(h), 0u);
  // PumpUntil dispatches messages without emptying the log, so the short block's entry is still
  // there ahead of the long one's.
  EXPECT_EQ(log.Take(), (std::vector<WaveHeader*>{&shortBlock.header, &longBlock.header}));
  ASSERT_EQ(sdl->UnprepareHeader(h, &longBlock.header), kMmSysErrNoError);
  EXPECT_EQ(sdl->Close(h), kMmSysErrNoError);
}

// SDL's disk driver writes what the callback hands it to a file, in real
// time: the whole stream can be compared byte for byte.
TEST_F(SdlWaveOutTest, HandsSdlTheBlocksGapFreeInWriteOrder) {
  // SetUp has already started SDL with another driver. SDL picks its audio driver when audio
  // starts, so it has to be shut down before the change of environment can take effect.
  sdl.reset();
  SDL_Quit();
  const std::string file = testing::TempDir() + "wave_out_disk.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  sdl = MakeSdlWaveOut();
  uint32_t devices = sdl->GetNumDevs();  // starts SDL's audio with the disk driver
  // Put back as soon as the driver has been picked and before the first ASSERT, so a failure here
  // cannot leave later tests on the disk driver.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
  ASSERT_GE(devices, 1u);
  DoneLog log;
  WaveOutHandle h = nullptr;
  ASSERT_EQ(sdl->Open(&h, 0, {1, 2, 44100, 88200, 2, 8}, log.receiver()), kMmSysErrNoError);

  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<uint8_t> expected;
  auto write = [&](size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
      // The pattern depends on the block's index and the byte's place, so lost, repeated or
      // swapped data shows up: byte 3 of block 2 is 74 + 21 + 1 = 96.
      bytes[i] = static_cast<uint8_t>(blocks.size() * 37 + i * 7 + 1);
    }
    bytes[0] = 1;  // never silence: the stream's start is found by it
    // Has to come before the bytes are moved into the block, which leaves the local vector without
    // them.
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    blocks.push_back(std::make_unique<Block>(std::move(bytes)));
    ASSERT_EQ(sdl->PrepareHeader(h, &blocks.back()->header), kMmSysErrNoError);
    ASSERT_EQ(sdl->Write(h, &blocks.back()->header), kMmSysErrNoError);
  };
  auto done = [&](size_t n) { return PumpUntil([&] { return log.headers.size() >= n; }); };
  // Three blocks, then one more each time one comes back: the device's copy
  // of the queue wraps around, then must grow while wrapped. Two blocks stay
  // queued throughout, so nothing runs dry.
  write(20001);
  write(20000);
  write(20000);
  ASSERT_TRUE(done(1));
  // Written once the first block is back, with two still queued. The first length is odd, so the
  // blocks after it begin in the middle of a stereo frame, and this odd length brings the total
  // back to whole frames.
  write(19999);
  ASSERT_TRUE(done(2));
  write(70000);
  ASSERT_TRUE(done(blocks.size()));
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(log.headers[i], &blocks[i]->header);
  EXPECT_EQ(Position(h), expected.size());
  ASSERT_EQ(sdl->Close(h), kMmSysErrNoError);
  // Shuts the device and SDL down before the file is opened, so that the reading below gets the
  // complete output.
  sdl.reset();
  SDL_Quit();

  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr) << file;
  std::vector<uint8_t> heard;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) heard.insert(heard.end(), chunk, chunk + n);
  fclose(f);
  // Deleted before the comparisons, so a mismatch leaves no file behind.
  remove(file.c_str());
  // The driver may write silence before the first block arrives. Skipping the 128s stops at the
  // first block, whose first byte is 1.
  size_t start = 0;
  while (start < heard.size() && heard[start] == 128) ++start;
  // std::equal below takes no end for heard, so this check keeps it from reading past the recorded
  // bytes.
  ASSERT_GE(heard.size(), start + expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin() + start))
      << "the blocks' bytes, in order and without gaps";
  EXPECT_TRUE(std::all_of(heard.begin() + start + expected.size(), heard.end(),
                          [](uint8_t b) { return b == 128; }))
      << "silence once the blocks are played";
}

}  // namespace
}  // namespace platform
