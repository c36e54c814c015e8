#pragma once
// RIFF files built byte by byte, for the tests (and the benchmark) that feed
// the RIFF reader and the wave loader: chunks with their pad bytes, forms,
// "fmt " chunks and whole PCM wave files.
#include <cstdint>
#include <optional>
#include <vector>

namespace support {

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutLe32(Bytes& b, uint32_t v) {
  PutLe16(b, static_cast<uint16_t>(v & 0xFFFF));
  PutLe16(b, static_cast<uint16_t>(v >> 16));
}

// A chunk: its id, its size (the body's, unless `claimed_size` says
// otherwise), the body and a pad byte after an odd body.
inline Bytes ChunkBytes(const char* id, const Bytes& body, std::optional<uint32_t> claimed_size = std::nullopt) {
  Bytes b(id, id + 4);
  b.reserve(8 + body.size() + 1);  // grown once: also spares GCC 12 a false bounds warning
  PutLe32(b, claimed_size.value_or(static_cast<uint32_t>(body.size())));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}

// A "RIFF" or "LIST" chunk of `type` holding `chunks` in order.
inline Bytes FormBytes(const char* id, const char* type, const std::vector<Bytes>& chunks) {
  Bytes body(type, type + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return ChunkBytes(id, body);
}

inline Bytes RiffBytes(const char* type, const std::vector<Bytes>& chunks) { return FormBytes("RIFF", type, chunks); }

// A "fmt " chunk; block align and bytes per second follow from the rest.
inline Bytes FmtChunkBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b;
  b.reserve(16);
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  PutLe16(b, tag);
  PutLe16(b, channels);
  PutLe32(b, rate);
  PutLe32(b, rate * align);
  PutLe16(b, align);
  PutLe16(b, bits);
  return ChunkBytes("fmt ", b);
}

// A "fmt " chunk in the extensible wrapper: the format tag 0xFFFE, then the
// extension of `extension_size` bytes (22 in a whole one): valid bits, the
// speaker mask and the sub-format, whose first two bytes are `sub_format`'s
// tag (1: PCM, 3: floating point) and the rest the common suffix of them all.
inline Bytes ExtensibleFmtChunkBytes(uint16_t sub_format, uint16_t channels, uint32_t rate, uint16_t bits,
                                     uint16_t extension_size = 22) {
  constexpr uint16_t kExtensible = 0xFFFE;
  const Bytes plain = FmtChunkBytes(kExtensible, channels, rate, bits);
  Bytes b(plain.begin() + 8, plain.end());  // the body, without the chunk's header
  PutLe16(b, extension_size);
  Bytes extension;
  PutLe16(extension, bits);                         // valid bits
  PutLe32(extension, channels == 1 ? 0x4u : 0x3u);  // front centre; front left and right
  PutLe16(extension, sub_format);
  const Bytes suffix{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  extension.insert(extension.end(), suffix.begin(), suffix.end());
  extension.resize(extension_size, 0);
  b.insert(b.end(), extension.begin(), extension.end());
  return ChunkBytes("fmt ", b);
}

// A whole PCM wave file: "fmt ", then "data" holding `samples`.
inline Bytes WaveFileBytes(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& samples) {
  constexpr uint16_t kPcm = 1;
  return RiffBytes("WAVE", {FmtChunkBytes(kPcm, channels, rate, bits), ChunkBytes("data", samples)});
}

}  // namespace support
