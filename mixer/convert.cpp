// Conversion of loaded samples to the mixing format (always 8 bits), once,
// at load time.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "mixer/mixer_internal.h"

namespace mixer {

namespace {

// `length` bytes, or the memory message. A wave longer than kMaxWaveBytes is
// refused like memory that cannot be had.
Samples NewSamples(uint64_t length) {
  if (length > kMaxWaveBytes) RaiseOutOfMemory();
  try {
    return Samples(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

[[noreturn]] void Unsupported() { throw Error("File format not supported"); }

// Interleaved frames of `channels` samples each.
struct Frames {
  const uint8_t* samples;
  uint32_t count;
  uint32_t channels;
};

// `r` output frames for every input frame, on a straight line from each
// frame to the next; the last frame is repeated.
Samples RaiseByWholeFactor(const Frames& in, uint32_t r) {
  const uint32_t c = in.channels;
  Samples out = NewSamples(static_cast<uint64_t>(in.count) * r * c);
  uint8_t* o = out.data();
  for (uint32_t f = 0; f + 1 < in.count; ++f) {
    const uint8_t* now = in.samples + f * c;
    for (uint32_t ch = 0; ch < c; ++ch) {
      const int32_t d = (static_cast<int32_t>(now[c + ch]) - now[ch]) / static_cast<int32_t>(r);
      for (uint32_t k = 0; k < r; ++k) o[k * c + ch] = static_cast<uint8_t>(now[ch] + static_cast<int32_t>(k) * d);
    }
    o += r * c;
  }
  if (in.count > 0) {
    for (uint32_t k = 0; k < r; ++k, o += c) std::memcpy(o, in.samples + (in.count - 1) * c, c);
  }
  return out;
}

// One output frame for every `s` input frames, their mean; the last output
// frame takes its group's first frame, and a part group at the end is left out.
Samples LowerByWholeFactor(const Frames& in, uint64_t s) {
  const uint32_t c = in.channels;
  const uint64_t out_frames = in.count / s;
  Samples out = NewSamples(out_frames * c);
  for (std::size_t g = 0; g < out_frames; ++g) {
    const uint8_t* group = in.samples + g * s * c;
    for (uint32_t ch = 0; ch < c; ++ch) {
      if (g + 1 == out_frames) {
        out[g * c + ch] = group[ch];
        continue;
      }
      int64_t sum = 0;
      for (uint64_t k = 0; k < s; ++k) sum += static_cast<int32_t>(group[k * c + ch]) - kSilence;
      out[g * c + ch] = static_cast<uint8_t>(kSilence + sum / static_cast<int64_t>(s));
    }
  }
  return out;
}

// Faster: the output frame at `begin` on the common axis, on a straight line
// from the input frame at or before it to the next.
void InterpolateFrame(const Frames& in, uint64_t begin, uint64_t to, uint8_t* frame) {
  const auto first = static_cast<std::size_t>(begin / to);  // an input frame, below in.count
  const int64_t fraction = static_cast<int64_t>(begin % to);
  const uint8_t* a = in.samples + first * in.channels;
  const uint8_t* b = first + 1 < in.count ? a + in.channels : a;
  for (uint32_t ch = 0; ch < in.channels; ++ch) {
    const int64_t step = (static_cast<int64_t>(b[ch]) - a[ch]) * fraction / static_cast<int64_t>(to);
    frame[ch] = static_cast<uint8_t>(a[ch] + step);
  }
}

// Slower: the mean of the input over the output frame's span from `begin`,
// each input frame weighed by how much of it lies inside.
void AverageFrame(const Frames& in, uint64_t begin, uint64_t from, uint64_t to, uint8_t* frame) {
  const auto first = static_cast<std::size_t>(begin / to);
  const uint64_t finish = begin + from;
  const auto last = static_cast<std::size_t>((finish - 1) / to);
  for (uint32_t ch = 0; ch < in.channels; ++ch) {
    int64_t sum = 0;
    for (std::size_t k = first; k <= last; ++k) {
      const uint64_t weight = std::min(finish, (k + 1) * to) - std::max(begin, k * to);
      sum += static_cast<int64_t>(weight) * (static_cast<int32_t>(in.samples[k * in.channels + ch]) - kSilence);
    }
    frame[ch] = static_cast<uint8_t>(kSilence + sum / static_cast<int64_t>(from));
  }
}

// Any other pair of rates goes by the exact ratio. On a common axis an input
// frame spans `to` units and an output frame `from` units, so output frame i
// begins at i * from: a whole input frame plus a fraction of one. The output
// is as long as the input, to within one frame. Frame numbers index the
// samples, so they are sizes; their positions on the common axis need 64 bits.
Samples ConvertByRatio(const Frames& in, uint64_t from, uint64_t to) {
  const uint32_t c = in.channels;
  const uint64_t out_frames = in.count * to / from;
  Samples out = NewSamples(out_frames * c);
  for (std::size_t i = 0; i < out_frames; ++i) {
    uint8_t* frame = out.data() + i * c;
    if (from < to) {
      InterpolateFrame(in, i * from, to, frame);
    } else {
      AverageFrame(in, i * from, from, to, frame);
    }
  }
  return out;
}

}  // namespace

Samples ConvertBits(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  if (file.bits_per_sample == mixing.bits_per_sample) return data;
  // The mixing width is always 8, so only 16-bit sources are left to narrow.
  if (file.bits_per_sample != 16) Unsupported();
  const uint32_t n = length / 2;
  Samples out = NewSamples(n);
  // The high byte of a little-endian signed sample, moved to unsigned.
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(data[2 * i + 1] + kSilence);
  return out;
}

Samples ConvertChannels(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data) {
  const uint32_t length = static_cast<uint32_t>(data.size());
  if (file.channels == mixing.channels) return data;
  // Only mono and stereo have a defined mapping.
  if (file.channels < 1 || file.channels > 2 || mixing.channels < 1 || mixing.channels > 2) Unsupported();
  const uint32_t frames = length / file.channels;
  Samples out = NewSamples(static_cast<uint64_t>(frames) * mixing.channels);
  if (file.channels == 1) {
    for (uint32_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = data[i];
  } else {
    for (uint32_t i = 0; i < frames; ++i) out[i] = static_cast<uint8_t>((data[2 * i] + data[2 * i + 1]) / 2);
  }
  return out;
}

Samples ConvertRate(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data) {
  if (file.samples_per_sec == mixing.samples_per_sec) return data;
  if (file.samples_per_sec == 0) Unsupported();  // no ratio to a rate of 0
  const Frames in{data.data(), static_cast<uint32_t>(data.size()) / mixing.channels, mixing.channels};
  const uint64_t from = file.samples_per_sec;
  const uint64_t to = mixing.samples_per_sec;
  if (from < to && to % from == 0) return RaiseByWholeFactor(in, static_cast<uint32_t>(to / from));
  if (from > to && from % to == 0) return LowerByWholeFactor(in, from / to);
  return ConvertByRatio(in, from, to);
}

Samples ConvertFormat(const PcmWaveFormat& mixing, const PcmWaveFormat& file, Samples data) {
  if (file.channels == mixing.channels && file.samples_per_sec == mixing.samples_per_sec &&
      file.bits_per_sample == mixing.bits_per_sample) {
    return data;
  }
  data = ConvertBits(mixing, file, std::move(data));
  data = ConvertChannels(mixing, file, std::move(data));
  return ConvertRate(mixing, file, std::move(data));
}

}  // namespace mixer
