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
  const uint32_t length = static_cast<uint32_t>(data.size());
  if (file.samples_per_sec == mixing.samples_per_sec) return data;
  if (file.samples_per_sec == 0) Unsupported();  // no ratio to a rate of 0
  const uint32_t c = mixing.channels;
  const uint32_t frames = length / c;
  const uint64_t from = file.samples_per_sec;
  const uint64_t to = mixing.samples_per_sec;

  if (from < to && to % from == 0) {
    const uint32_t r = static_cast<uint32_t>(to / from);
    const uint64_t out_length = static_cast<uint64_t>(frames) * r * c;
    Samples out = NewSamples(out_length);
    uint8_t* o = out.data();
    for (uint32_t f = 0; f + 1 < frames; ++f) {
      const uint8_t* now = data.data() + f * c;
      for (uint32_t ch = 0; ch < c; ++ch) {
        const int32_t d = (static_cast<int32_t>(now[c + ch]) - now[ch]) / static_cast<int32_t>(r);
        for (uint32_t k = 0; k < r; ++k) o[k * c + ch] = static_cast<uint8_t>(now[ch] + static_cast<int32_t>(k) * d);
      }
      o += r * c;
    }
    if (frames > 0) {
      for (uint32_t k = 0; k < r; ++k, o += c) std::memcpy(o, data.data() + (frames - 1) * c, c);
    }
  return out;
  }

  if (from > to && from % to == 0) {
    const uint64_t s = from / to;
    const uint64_t out_frames = frames / s;
    Samples out = NewSamples(out_frames * c);
    for (std::size_t g = 0; g < out_frames; ++g) {
      const uint8_t* group = data.data() + g * s * c;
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

  // Any other pair of rates goes by the exact ratio. On a common axis an
  // input frame spans `to` units and an output frame `from` units, so output
  // frame i begins at i * from: a whole input frame plus a fraction of one.
  // The output is as long as the input, to within one frame.
  const uint64_t out_frames = frames * to / from;
  Samples out = NewSamples(out_frames * c);
  // Frame numbers index the samples, so they are sizes; their positions on
  // the common axis need 64 bits.
  for (std::size_t i = 0; i < out_frames; ++i) {
    const uint64_t begin = i * from;
    const auto first = static_cast<std::size_t>(begin / to);  // an input frame, below `frames`
    if (from < to) {
      // Faster: a straight line from the frame at or before the point to the next.
      const int64_t fraction = static_cast<int64_t>(begin % to);
      const uint8_t* a = data.data() + first * c;
      const uint8_t* b = first + 1 < frames ? a + c : a;
      for (uint32_t ch = 0; ch < c; ++ch) {
        const int64_t step = (static_cast<int64_t>(b[ch]) - a[ch]) * fraction / static_cast<int64_t>(to);
        out[i * c + ch] = static_cast<uint8_t>(a[ch] + step);
      }
      continue;
    }
    // Slower: the mean of the input over the output frame's span, each input
    // frame weighed by how much of it lies inside.
    const uint64_t finish = begin + from;
    const auto last = static_cast<std::size_t>((finish - 1) / to);
    for (uint32_t ch = 0; ch < c; ++ch) {
      int64_t sum = 0;
      for (std::size_t k = first; k <= last; ++k) {
        const uint64_t weight = std::min(finish, (k + 1) * to) - std::max(begin, k * to);
        sum += static_cast<int64_t>(weight) * (static_cast<int32_t>(data[k * c + ch]) - kSilence);
      }
      out[i * c + ch] = static_cast<uint8_t>(kSilence + sum / static_cast<int64_t>(from));
    }
  }
  return out;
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
