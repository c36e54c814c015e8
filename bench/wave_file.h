#pragma once
// Wave files for the sound benchmarks (bench/latency.cpp, bench/web/).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// An 8-bit mono PCM wave file at 11025 samples per second, like the game's.
inline void WriteWave(const std::filesystem::path& path, const std::vector<uint8_t>& samples) {
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [](std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v));
    s.push_back(static_cast<char>(v >> 8));
  };
  std::string file = "RIFF";
  u32(file, 36 + static_cast<uint32_t>(samples.size()));
  file += "WAVEfmt ";
  u32(file, 16);
  u16(file, 1);      // plain PCM samples
  u16(file, 1);      // mono
  u32(file, 11025);  // samples per second
  u32(file, 11025);  // bytes per second
  u16(file, 1);      // bytes per sample
  u16(file, 8);      // bits per sample
  file += "data";
  u32(file, static_cast<uint32_t>(samples.size()));
  file.append(samples.begin(), samples.end());
  std::ofstream out(path, std::ios::binary);
  out << file;
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

}  // namespace bench
