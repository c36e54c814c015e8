// Conversion of loaded samples to the 8-bit mixing format: the figures each
// step must produce, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mixer/mixer_internal.h"
#include "support/error_message.h"

namespace mixer {

namespace {

using support::MessageOf;

PcmWaveFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return PcmWaveFormat{1, channels, rate, rate * align, align, bits};
}

const PcmWaveFormat kDefault = Format(1, 11025, 8);

// Runs a step on a copy of `in` and returns the bytes it produced.
template <typename Step>
std::vector<uint8_t> Apply(Step step, const PcmWaveFormat& mixing, const PcmWaveFormat& file,
                           const std::vector<uint8_t>& in) {
  return step(mixing, file, in);
}

TEST(ConvertBits, SixteenBitTakesTheHighByteMovedToUnsigned) {
  // 0x1234, 0xFEDC, -32768, 0, 32767, and an odd trailing byte that is dropped.
  std::vector<uint8_t> in = {0x34, 0x12, 0xDC, 0xFE, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0x55};
  EXPECT_EQ(Apply(ConvertBits, kDefault, Format(1, 11025, 16), in), (std::vector<uint8_t>{0x92, 0x7E, 0, 128, 255}));
}

TEST(ConvertBits, OnlyEightAndSixteenBitsAreRead) {
  for (const uint16_t bits : std::initializer_list<uint16_t>{24, 32, 4, 0}) {
    EXPECT_EQ(MessageOf<Error>([&] { ConvertBits(kDefault, Format(1, 11025, bits), Samples(6)); }),
              "File format not supported")
        << bits;
  }
}

TEST(ConvertChannels, StereoToMonoAveragesRoundingDownAndMonoToStereoDoubles) {
  const PcmWaveFormat stereo = Format(2, 11025, 8);
  EXPECT_EQ(Apply(ConvertChannels, kDefault, stereo, {10, 21, 255, 254, 0, 1, 7}), (std::vector<uint8_t>{15, 254, 0}));
  EXPECT_EQ(Apply(ConvertChannels, stereo, kDefault, {1, 200}), (std::vector<uint8_t>{1, 1, 200, 200}));
}

TEST(ConvertChannels, MoreThanTwoChannelsAreRefused) {
  EXPECT_THROW(ConvertChannels(kDefault, Format(3, 11025, 8), Samples(6)), Error);
}

TEST(ConvertRate, UpsamplingStepsTowardTheNextFrameAndRepeatsTheLast) {
  EXPECT_EQ(Apply(ConvertRate, Format(1, 22050, 8), kDefault, {100, 105}), (std::vector<uint8_t>{100, 102, 105, 105}));
  // Falling steps truncate toward zero: (100 - 105) / 2 = -2.
  EXPECT_EQ(Apply(ConvertRate, Format(1, 22050, 8), kDefault, {105, 100}), (std::vector<uint8_t>{105, 103, 100, 100}));
  // Stereo frames step each channel on its own; 11025 to 44100 is a ratio of 4.
  EXPECT_EQ(Apply(ConvertRate, Format(2, 44100, 8), Format(2, 11025, 8), {0, 200, 8, 100, 50, 50}),
            (std::vector<uint8_t>{0, 200, 2, 175, 4, 150, 6, 125, 8, 100, 18, 88, 28, 76, 38, 64, 50, 50, 50, 50, 50,
                                  50, 50, 50}));
}

// A sine of `hertz` lasting `seconds`, 8-bit, `channels` alike, at `rate`.
std::vector<uint8_t> Sine(uint32_t rate, uint16_t channels, double hertz, double seconds) {
  const size_t frames = static_cast<size_t>(rate * seconds);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < frames; ++i) {
    const double v = 128 + 100 * std::sin(2 * M_PI * hertz * static_cast<double>(i) / rate);
    bytes.insert(bytes.end(), channels, static_cast<uint8_t>(std::lround(v)));
  }
  return bytes;
}

// The frequency of a sine on one channel of 8-bit frames, from its first and
// last rising crossings of silence, each placed between its two samples.
double Frequency(const std::vector<uint8_t>& bytes, uint16_t channels, uint16_t channel, uint32_t rate) {
  double first = -1, last = -1;
  uint32_t crossings = 0;
  for (size_t i = 1; i < bytes.size() / channels; ++i) {
    const double a = bytes[(i - 1) * channels + channel] - 128.0, b = bytes[i * channels + channel] - 128.0;
    if (!(a < 0 && b >= 0)) continue;
    const double at = static_cast<double>(i - 1) + (-a) / (b - a);
    if (first < 0) first = at;
    last = at;
    ++crossings;
  }
  return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

TEST(ConvertRate, EveryRateKeepsItsPitchAndLength) {
  struct Case {
    uint32_t file_rate, mixing_rate;
    uint16_t channels;
  } cases[] = {
      {8000, 11025, 1},  {8000, 22050, 1},  {8000, 44100, 1},  {16000, 11025, 1}, {16000, 22050, 1},
      {16000, 44100, 1}, {22050, 11025, 1}, {22050, 22050, 1}, {22050, 44100, 1}, {44100, 11025, 1},
      {44100, 22050, 1}, {44100, 44100, 1}, {48000, 11025, 1}, {48000, 22050, 1}, {48000, 44100, 1},
      {11025, 44100, 1}, {32000, 22050, 2}, {48000, 44100, 2}, {8000, 11025, 2},
  };
  constexpr double kHertz = 440, kSeconds = 1.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_rate << " into " << c.mixing_rate << ", " << c.channels << " channels");
    const std::vector<uint8_t> in = Sine(c.file_rate, c.channels, kHertz, kSeconds);
    const std::vector<uint8_t> out =
        Apply(ConvertRate, Format(c.channels, c.mixing_rate, 8), Format(c.channels, c.file_rate, 8), in);
    ASSERT_EQ(out.size() % c.channels, 0u);
    const double frames = static_cast<double>(in.size() / c.channels) * c.mixing_rate / c.file_rate;
    EXPECT_NEAR(static_cast<double>(out.size() / c.channels), frames, 1.0);
    for (uint16_t ch = 0; ch < c.channels; ++ch) {
      EXPECT_NEAR(Frequency(out, c.channels, ch, c.mixing_rate), kHertz, kHertz * 0.001) << "channel " << ch;
    }
  }
}

TEST(ConvertRate, OtherRatiosStepByAWholeFrameAndAFraction) {
  // 8000 into 11025: output frame i lies at input frame 8000 * i / 11025, a
  // whole frame plus a fraction of the way to the next: 0; 0 + 110 * 8000 /
  // 11025 = 79; 110 + 110 * 4975 / 11025 = 159; 220 - 220 * 1950 / 11025 =
  // 182; 220 - 220 * 9950 / 11025 = 22. Four frames make 5.5 at the new rate: 5.
  EXPECT_EQ(Apply(ConvertRate, kDefault, Format(1, 8000, 8), {0, 110, 220, 0}),
            (std::vector<uint8_t>{0, 79, 159, 182, 22}));
  // 16000 into 11025: each output frame is the mean of the input it covers,
  // the frames at its edges weighed by the part inside, on an axis where an
  // input frame spans 11025 and an output frame 16000: (100 * 11025 - 100 *
  // 4975) / 16000 = 37; -100 * 6050 / 16000 = -37; (100 * 11025 - 100 * 3900)
  // / 16000 = 44; -100 * 7125 / 16000 = -44; truncated toward zero.
  EXPECT_EQ(Apply(ConvertRate, kDefault, Format(1, 16000, 8), {228, 28, 128, 228, 28, 128}),
            (std::vector<uint8_t>{165, 91, 172, 84}));
}

TEST(ConvertRate, DownsamplingAveragesGroupsAndCopiesTheLastGroupsFirstFrame) {
  // 22050 into 11025: groups of 2; 100, 103 give 128 + (-53 / 2) = 102.
  EXPECT_EQ(Apply(ConvertRate, kDefault, Format(1, 22050, 8), {100, 103, 0, 255, 7, 9, 11}),
            (std::vector<uint8_t>{102, 128, 7}));
  EXPECT_EQ(Apply(ConvertRate, kDefault, Format(1, 44100, 8), {130, 130, 131, 131, 99, 1, 2, 3}),
            (std::vector<uint8_t>{130, 99}));
  // Stereo groups average per channel.
  EXPECT_EQ(Apply(ConvertRate, Format(2, 11025, 8), Format(2, 22050, 8), {10, 200, 20, 100, 5, 6, 7, 8}),
            (std::vector<uint8_t>{15, 150, 5, 6}));
}

TEST(ConvertRate, FewerFramesThanOneGroupLeaveNothing) {
  EXPECT_TRUE(Apply(ConvertRate, kDefault, Format(1, 44100, 8), {1, 2, 3}).empty());
  EXPECT_TRUE(Apply(ConvertRate, Format(1, 22050, 8), kDefault, {}).empty());
}

TEST(ConvertRate, ImpossibleRatesAreRefusedWithoutDividingByZeroOrWrapping) {
  EXPECT_THROW(ConvertRate(kDefault, Format(1, 0, 8), Samples(4)), Error);
  // A rate of 0xFFFFFFFF: the group size must not wrap to a small number.
  EXPECT_TRUE(Apply(ConvertRate, kDefault, Format(1, 0xFFFFFFFFu, 8), {1, 2, 3, 4}).empty());
  // 1 per second into 44100 on 64 KiB: more bytes than a wave may hold,
  // refused as memory that cannot be had.
  EXPECT_EQ(MessageOf<Error>([&] { ConvertRate(Format(1, 44100, 8), Format(1, 1, 8), Samples(65536)); }),
            "Unable to allocate memory for waveform data.  Try making more memory available by closing other "
            "applications.");
}

TEST(ConvertFormat, SameFormatReturnsTheSameSamples) {
  Samples data = {1, 2, 3};
  const uint8_t* storage = data.data();
  const Samples out = ConvertFormat(kDefault, Format(1, 11025, 8), std::move(data));
  EXPECT_EQ(out.data(), storage) << "not even copied";
  EXPECT_EQ(out, (Samples{1, 2, 3}));
}

TEST(ConvertFormat, SixteenBitStereo22050BecomesDefaultInThreeSteps) {
  // Frames (L, R) as 16-bit samples; high bytes after the width step:
  // (0x92, 0x7E) (10, 21) ... chosen so every step's figure can be followed.
  const std::vector<int16_t> samples = {0x1234, static_cast<int16_t>(0xFEDC),  // -> 0x92, 0x7E -> 0x88
                                        static_cast<int16_t>((10 - 128) << 8), static_cast<int16_t>((21 - 128) << 8),
                                        0, 0,  // -> 128
                                        static_cast<int16_t>((100 - 128) << 8), static_cast<int16_t>((100 - 128) << 8),
                                        static_cast<int16_t>((103 - 128) << 8), static_cast<int16_t>((103 - 128) << 8),
                                        0, 0};
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  // Mono frames: 0x88, 15, 128, 100, 103, 128 -> groups (0x88, 15) (128, 100) (103, 128).
  // (0x88 - 128 + 15 - 128) / 2 = -52 -> 76; (0 - 28) / 2 = -14 -> 114; last: 103.
  EXPECT_EQ(Apply(ConvertFormat, kDefault, Format(2, 22050, 16), bytes), (std::vector<uint8_t>{76, 114, 103}));
  // The length is an eighth of the chunk, each step rounding down.
  EXPECT_EQ(Apply(ConvertFormat, kDefault, Format(2, 22050, 16), std::vector<uint8_t>(1003, 128)).size(), 1003u / 2 / 2 / 2);
}

}  // namespace

}  // namespace mixer
