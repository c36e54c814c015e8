// Loading waves from files and memory, every refusal in its order,
// and releasing waves that are queued or held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/riff.h"
#include "support/error_message.h"
#include "support/mixer_fixture.h"
#include "support/riff_bytes.h"
#include "support/shipped_waves.h"

namespace mixer {

namespace {

namespace fs = std::filesystem;
using support::Bytes;
using support::ChunkBytes;
using support::ExtensibleFmtChunkBytes;
using support::FmtChunkBytes;
using support::MessageOf;
using support::RiffBytes;
using support::WaveFileBytes;

Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// A mixer made on the fixture's device.
class LoadingTest : public MixerFixture {
 protected:
  void SetUp() override {
    MixerFixture::SetUp();
    Make();
  }
  Sound FromMemory(const Bytes& bytes) { return mix->LoadBytes(bytes); }
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = ProgramFile(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return path;
  }
};

TEST_F(LoadingTest, EveryRefusalComesInItsOrderAndLeavesNothingBehind) {
  Bytes noise = Ramp(8);
  Bytes short_fmt = ChunkBytes("fmt ", Bytes(14, 0));
  short_fmt[8] = 1;  // format tag 1, but two bytes short
  const Bytes whole = WaveFileBytes(1, 11025, 8, Ramp(100));
  const Bytes cut(whole.begin(), whole.end() - 10);  // the file ends inside the data chunk
  Bytes overlong = WaveFileBytes(1, 11025, 8, Ramp(100));
  overlong[41] = 0xFF;  // the data chunk claims 100 + 255 * 256 bytes in a file that holds 100
  Bytes huge = WaveFileBytes(1, 11025, 8, Ramp(100));
  huge[43] = 0xFF;  // ... or nearly 4 GiB: refused before anything is allocated for it
  Bytes huge_slow = WaveFileBytes(1, 1, 8, Ramp(100));
  huge_slow[43] = 0xFF;  // a data chunk of nearly 4 GiB at 1 per second: refused before its size is looked at
  const Bytes fmt_cut(whole.begin(), whole.begin() + 12 + 8 + 10);  // the file ends inside the format chunk
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "This is not a WAVE file"},
      {"not RIFF", noise, "This is not a WAVE file"},
      {"AVI form", RiffBytes("AVI ", {ChunkBytes("avih", Ramp(8))}), "This is not a WAVE file"},
      {"no fmt", RiffBytes("WAVE", {ChunkBytes("data", Ramp(4))}), "WAVE file is corrupted"},
      {"short fmt", RiffBytes("WAVE", {short_fmt, ChunkBytes("data", Ramp(4))}), "Failed to read format chunk"},
      {"ADPCM", RiffBytes("WAVE", {FmtChunkBytes(2, 1, 11025, 4), ChunkBytes("data", Ramp(4))}), "The file is not a PCM file"},
      {"non-PCM before missing data", RiffBytes("WAVE", {FmtChunkBytes(3, 1, 11025, 32)}), "The file is not a PCM file"},
      {"no data", RiffBytes("WAVE", {FmtChunkBytes(1, 1, 11025, 8)}), "WAVE file has no data chunk"},
      {"data before fmt", RiffBytes("WAVE", {ChunkBytes("data", Ramp(4)), FmtChunkBytes(1, 1, 11025, 8)}), "WAVE file has no data chunk"},
      {"cut short in the format", fmt_cut, "Failed to read format chunk"},
      {"cut short in the data", cut, "Failed to read data chunk"},
      {"overlong data", overlong, "Failed to read data chunk"},
      {"data of nearly 4 GiB", huge, "Failed to read data chunk"},
      {"empty data", WaveFileBytes(1, 11025, 8, {}), "The data chunk has no data"},
      {"24-bit", WaveFileBytes(1, 11025, 24, Ramp(30)), "File format not supported"},
      {"3 channels", WaveFileBytes(3, 11025, 8, Ramp(30)), "File format not supported"},
      {"rate 0", WaveFileBytes(1, 0, 8, Ramp(30)), "The file's sample rate is not supported"},
      {"rate 1", WaveFileBytes(1, 1, 8, Ramp(30)), "The file's sample rate is not supported"},
      {"rate 999", WaveFileBytes(1, 999, 8, Ramp(30)), "The file's sample rate is not supported"},
      {"rate 384001", WaveFileBytes(1, 384001, 8, Ramp(30)), "The file's sample rate is not supported"},
      {"rate 2^32 - 1", WaveFileBytes(1, 0xFFFFFFFF, 8, Ramp(30)), "The file's sample rate is not supported"},
      {"rate 1 before missing data", RiffBytes("WAVE", {FmtChunkBytes(1, 1, 1, 8)}), "The file's sample rate is not supported"},
      {"rate 1 before cut data", huge_slow, "The file's sample rate is not supported"},
      {"less than a frame", WaveFileBytes(1, 11025, 16, {0x12}), "Failed to convert wave format"},
      {"fewer frames than a group", WaveFileBytes(1, 44100, 8, Ramp(3)), "Failed to convert wave format"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageOf<Error>([&] { FromMemory(c.bytes); }), c.message) << c.what;
  }
  // The same refusals through a file; a missing file names itself.
  EXPECT_EQ(MessageOf<Error>([&] { mix->LoadFile(WriteFile("avi.wav", cases[2].bytes)); }),
            "This is not a WAVE file");
  const std::string missing = ProgramFile("dat/none.wav");
  EXPECT_EQ(MessageOf<Error>([&] { mix->LoadFile(missing); }),
            "Failed to open wave file " + missing);
}

TEST_F(LoadingTest, AContainerWhoseChunksAreWholeLoadsWhateverItsSizeSays) {
  const Bytes odd = Ramp(101);
  Bytes no_pad = WaveFileBytes(1, 11025, 8, odd);
  no_pad.pop_back();  // the pad byte after the odd data chunk is missing, though the form's size counts it
  Bytes streamed = WaveFileBytes(1, 11025, 8, odd);
  for (std::size_t i = 4; i < 8; ++i) streamed[i] = 0xFF;  // a form size of 0xFFFFFFFF, as writers that stream put
  for (const Bytes& bytes : {no_pad, streamed}) {
    const Sound wave = FromMemory(bytes);
    EXPECT_EQ(wave.Wave()->samples, odd);
  }
}

TEST_F(LoadingTest, WavesAreConvertedToEveryMixingFormat) {
  struct Case {
    const char* what;
    MixerConfig mixing;
    uint16_t channels, bits;  // of the file
    uint32_t rate;
    Bytes samples;
    Bytes converted;
  } cases[] = {
      {"11025 mono into 22050", {.rate = OutputRate::Rate22050}, 1, 8, 11025, {100, 105, 50},
       {100, 102, 105, 78, 50, 50}},
      {"11025 mono into 44100", {.rate = OutputRate::Rate44100}, 1, 8, 11025, {0, 200},
       {0, 50, 100, 150, 200, 200, 200, 200}},
      {"mono into stereo", {.stereo = true}, 1, 8, 11025, {1, 200}, {1, 1, 200, 200}},
      {"44100 stereo into 22050 stereo", {true, OutputRate::Rate22050}, 2, 8, 44100, {10, 200, 20, 100, 5, 6, 7, 8},
       {15, 150, 5, 6}},
      // 0x1234 and 0xFEDC narrow to 0x92 and 0x7E, then double and step.
      {"16-bit 22050 mono into 44100 stereo", {true, OutputRate::Rate44100}, 1, 16, 22050, {0x34, 0x12, 0xDC, 0xFE},
       {146, 146, 136, 136, 126, 126, 126, 126}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    End();
    Make(c.mixing);
    const Sound wave = FromMemory(WaveFileBytes(c.channels, c.rate, c.bits, c.samples));
    EXPECT_EQ(wave.Wave()->samples, c.converted);
  }
}

// PCM in the extensible wrapper, as recent tools write it, loads as the plain
// PCM file of the same samples; what else the wrapper holds is refused by
// name, after the checks that come before the format's and before the rate's.
TEST_F(LoadingTest, ExtensiblePcmLoadsAsPlainPcmAndTheRestIsRefusedByName) {
  constexpr uint16_t kSubPcm = 1;
  constexpr uint16_t kSubFloat = 3;
  constexpr uint16_t kSubAdpcm = 2;
  const Bytes samples = Ramp(400);
  struct Loads {
    uint16_t channels, bits;
    uint32_t rate;
  } loads[] = {{1, 8, 11025}, {2, 8, 11025}, {1, 16, 22050}, {2, 16, 44100}};
  for (const Loads& c : loads) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    const Sound plain = FromMemory(WaveFileBytes(c.channels, c.rate, c.bits, samples));
    const Sound wrapped = FromMemory(
        RiffBytes("WAVE", {ExtensibleFmtChunkBytes(kSubPcm, c.channels, c.rate, c.bits), ChunkBytes("data", samples)}));
    EXPECT_EQ(wrapped.Wave()->samples, plain.Wave()->samples);
    EXPECT_FALSE(wrapped.Wave()->samples.empty());
  }

  const auto wrapped = [&](Bytes fmt) { return RiffBytes("WAVE", {std::move(fmt), ChunkBytes("data", samples)}); };
  struct Refusal {
    const char* what;
    Bytes bytes;
    const char* message;
  } refusals[] = {
      {"24-bit", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 2, 48000, 24)), "24-bit samples are not supported"},
      {"32-bit", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 1, 48000, 32)), "32-bit samples are not supported"},
      {"4-bit", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 1, 11025, 4)), "4-bit samples are not supported"},
      {"six channels", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 6, 48000, 16)), "Sound in 6 channels is not supported"},
      {"no channel", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 0, 48000, 16)), "Sound in 0 channels is not supported"},
      {"floating point", wrapped(ExtensibleFmtChunkBytes(kSubFloat, 2, 48000, 32)),
       "Floating-point samples are not supported"},
      {"another sub-format", wrapped(ExtensibleFmtChunkBytes(kSubAdpcm, 1, 11025, 4)),
       "The file's sample format is not supported"},
      {"sub-format before the rate", wrapped(ExtensibleFmtChunkBytes(kSubFloat, 1, 1, 32)),
       "Floating-point samples are not supported"},
      {"PCM at a rate of 1", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 1, 1, 16)),
       "The file's sample rate is not supported"},
      {"no extension", wrapped(FmtChunkBytes(0xFFFE, 1, 11025, 16)), "Failed to read format chunk"},
      {"extension cut short", wrapped(ExtensibleFmtChunkBytes(kSubPcm, 1, 11025, 16, 10)),
       "Failed to read format chunk"},
      {"extension beyond the file", RiffBytes("WAVE", {ChunkBytes("fmt ", Bytes(16, 0), 40)}),
       "Failed to read format chunk"},
  };
  refusals[11].bytes[20] = 0xFE;  // the last case's tag, 0xFFFE, in a chunk that claims 40 bytes and holds 16
  refusals[11].bytes[21] = 0xFF;
  for (const Refusal& c : refusals) {
    EXPECT_EQ(MessageOf<Error>([&] { FromMemory(c.bytes); }), c.message) << c.what;
  }
}

TEST_F(LoadingTest, RatesAtTheEdgesOfTheRangeLoad) {
  struct Case {
    uint32_t rate;
    size_t bytes;
    uint32_t converted;  // bytes * 11025 / rate, rounded down
  } cases[] = {{1000, 100, 1102}, {384000, 3840, 110}, {1001, 2002, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const Sound wave = FromMemory(WaveFileBytes(1, c.rate, 8, Ramp(c.bytes)));
    EXPECT_EQ(wave.Length(), c.converted);
  }
}

// Left and right stay apart from the file to the device, and a play started at
// the play position starts on a whole frame.
TEST_F(LoadingTest, StereoSoundsMixFrameByFrame) {
  End();
  Start(0xFF, {.stereo = true});
  Bytes frames;
  for (int i = 0; i < 1000; ++i) frames.insert(frames.end(), {200, 60});
  const Sound both = FromMemory(WaveFileBytes(2, 11025, 8, frames));
  const Sound mono = FromMemory(WaveFileBytes(1, 11025, 16, Bytes(500, 0x14)));  // 0x1414 narrows to 148
  mix->Play(Channel{0}, both);
  clock.Advance(45);  // 992.25 bytes at 22050 per second: the play position is 992, a whole frame
  Hear(992);
  mix->Play(Channel{1}, mono, {.at_once = true});
  Hear(4096);

  Bytes expected;
  for (int i = 0; i < 1000; ++i) {
    const bool with_mono = i >= 496 && i < 746;
    expected.insert(expected.end(), {uint8_t(with_mono ? 220 : 200), uint8_t(with_mono ? 80 : 60)});
  }
  expected.insert(expected.end(), 992 + 2048 - 2000, kSilence);  // the rest of the block mixed again from 992
  EXPECT_EQ(device.Played(), expected);
}

// A play queued behind another starts on a whole frame, whatever the block
// length set and however the file before it ends.
TEST_F(LoadingTest, PlaysQueuedBehindOthersKeepLeftAndRight) {
  struct Case {
    const char* ini;
    bool trailing_byte;  // the first file's data ends in half a frame
    bool together;       // both requests start in one call (the first held)
  } cases[] = {
      {"[Virtual Wave Out]\nWaveBlockLen=1001\n", false, false},
      {"", true, true},
      {"[Virtual Wave Out]\nWaveBlockLen=1001\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ini << (c.trailing_byte ? "trailing half frame" : ""));
    End();
    WriteSettings(c.ini);
    Start(0xFF, {.stereo = true});
    Bytes first, second;
    for (int i = 0; i < 100; ++i) first.insert(first.end(), {200, 60});
    if (c.trailing_byte) first.push_back(200);
    for (int i = 0; i < 300; ++i) second.insert(second.end(), {180, 90});
    const Sound a = FromMemory(WaveFileBytes(2, 11025, 8, first));
    const Sound b = FromMemory(WaveFileBytes(2, 11025, 8, second));
    EXPECT_EQ(a.Length(), 200u);
    mix->Play(Channel{0}, a, {.hold = c.together});
    mix->Play(Channel{0}, b);
    Hear(8192);

    const Bytes& heard = device.Played();
    int whole_first = 0, whole_second = 0, stray = 0;  // stray: neither frame nor silence
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
      const std::pair<int, int> frame{heard[i], heard[i + 1]};
      if (frame == std::pair{200, 60}) {
        ++whole_first;
      } else if (frame == std::pair{180, 90}) {
        ++whole_second;
      } else if (frame != std::pair{128, 128}) {
        ++stray;
      }
    }
    EXPECT_EQ(whole_first, 100);
    EXPECT_EQ(whole_second, 300);
    EXPECT_EQ(stray, 0);
  }
}

TEST_F(LoadingTest, TheDeviceIsAskedFirst) {
  device.check_result = platform::AudioResult::BadFormat;
  EXPECT_EQ(MessageOf<Error>([&] { mix->LoadFile("no such file"); }),
            "The waveform device can\xC2\xB4t play this format");
}

TEST_F(LoadingTest, SourcesAreReadAndNamed) {
  const Bytes data = Ramp(300);
  const Bytes bytes = WaveFileBytes(1, 11025, 8, data);

  // A file's wave is named by its first 15 characters, one from memory "memory".
  const std::string path = WriteFile("a-rather-long-file-name.wav", bytes);
  const Sound file = mix->LoadFile(path);
  EXPECT_EQ(file.Wave()->samples, data);  // the mixing format already: unchanged
  EXPECT_EQ(std::string(file.Wave()->name), path.substr(0, 15));
  EXPECT_EQ(file.Wave()->file_format.samples_per_sec, 11025u);

  const Sound wide = FromMemory(WaveFileBytes(2, 22050, 16, Bytes(16, 0)));
  EXPECT_STREQ(wide.Wave()->name, "memory");
  EXPECT_EQ(wide.Length(), 16u / 8);
  EXPECT_EQ(wide.Wave()->file_format.bits_per_sample, 16);  // the source's format, as read

  const Sound memory = FromMemory(bytes);
  EXPECT_EQ(memory.Length(), 300u);
}

TEST_F(LoadingTest, EveryShippedCueWaveLoads) {
  const std::vector<fs::path> waves = support::ShippedWaves();
  EXPECT_FALSE(waves.empty());
  for (const fs::path& path : waves) {
    SCOPED_TRACE(path.string());
    const Sound wave = mix->LoadFile(path.string());
    // 8-bit mono 11025 Hz already: the data chunk as it is, its pad byte left out.
    EXPECT_EQ(wave.Length(), fs::file_size(path) - 44 - (wave.Length() & 1));
  }
}

TEST_F(LoadingTest, ASoundLetGoLeavesEveryQueueAndTheHeldPlays) {
  mix->Activate();
  mix->ClaimFirstChannels(2);
  std::optional<Sound> wave = FromMemory(WaveFileBytes(1, 11025, 8, Bytes(20000, 200)));
  const Sound other = FromMemory(WaveFileBytes(1, 11025, 8, Bytes(100, 60)));

  int ends = 0;
  const auto notify = platform::CreateReceiver<PlayEnded>([&](const PlayEnded&) { ++ends; });
  mix->Play(Channel{0}, *wave, {.notify = notify});
  mix->Play(Channel{1}, *wave, {.notify = notify});
  mix->Play(Channel{1}, *wave, {.hold = true, .notify = notify});
  mix->Play(Channel{1}, other, {.hold = true, .notify = notify});
  EXPECT_EQ(FreeNodes(), kNodeCount - 4);

  wave.reset();
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);  // only the held request for the other wave is left
  EXPECT_EQ(session->channel_head[0], nullptr);
  EXPECT_EQ(session->channel_head[1], nullptr);
  ASSERT_NE(session->pending_tail, nullptr);
  EXPECT_EQ(SoundId(session->pending_tail->wave), other.Id());
  EXPECT_EQ(session->pending_tail->next, session->pending_tail);

  // The held request still starts with the next one; nothing of the released
  // wave is reported as ended.
  mix->Play(Channel{1}, other, {.notify = notify});
  support::LetPlay(device, UINT64_MAX, {.step = 4096});
  EXPECT_EQ(device.Played().front(), 200) << "what the device already held still sounds";
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(FreeNodes(), kNodeCount);
  platform::DestroyReceiver(notify);
}

}  // namespace

}  // namespace mixer
