// Loading RIFF WAVE data from a file or from bytes in memory, and the sounds
// that own what was loaded. Loop thread only.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "mixer/mixer_internal.h"
#include "platform/files/riff.h"

namespace mixer {

namespace {

constexpr uint32_t kFourccWave = platform::MakeFourcc('W', 'A', 'V', 'E');
constexpr uint32_t kFourccFormat = platform::MakeFourcc('f', 'm', 't', ' ');
constexpr uint32_t kFourccData = platform::MakeFourcc('d', 'a', 't', 'a');
constexpr uint32_t kMinFileRate = 1000;    // samples per second a wave file may have
constexpr uint32_t kMaxFileRate = 384000;

// The extensible wrapper: format tag 0xFFFE, and after the 16 bytes every
// "fmt " chunk begins with, an extension that names the real format: its
// size (at least 22), the valid bits of a sample, the speakers, and the
// sub-format, sixteen bytes of which the first two are the format's tag and
// the last fourteen the same for every format.
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kExtensionBytes = 24;  // its size field and the 22 bytes it counts
constexpr uint16_t kMinExtensionSize = 22;
constexpr uint32_t kSubFormatAt = 8;      // in the extension
constexpr uint8_t kSubFormatSuffix[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t kSubFormatFloat = 3;

// Everything a load holds open or allocated; released on every way out unless
// handed over to the caller.
struct LoadState {
  std::unique_ptr<platform::RiffReader> reader;
  std::unique_ptr<LoadedWave> wave = std::make_unique<LoadedWave>();
  Samples data;
};

void OpenMemory(LoadState& load, std::span<const uint8_t> bytes) {
  platform::RiffError error = platform::RiffError::None;
  const platform::MemoryFile file{bytes.data(), static_cast<uint32_t>(bytes.size())};
  load.reader = platform::RiffReader::OpenMemory(bytes.size() > UINT32_MAX ? nullptr : &file, &error);
  if (!load.reader) {
    throw Error("Failed to open memory file, error=" + std::to_string(static_cast<uint32_t>(error)) +
                ".\rMay need to make sure memory is read-write");
  }
}

void OpenFile(LoadState& load, const std::string& name) {
  load.reader = platform::RiffReader::OpenFile(name.c_str());
  if (!load.reader) throw Error("Failed to open wave file " + name);
}

// An extensible format plays when it wraps PCM samples of 8 or 16 bits in
// one or two channels, which the plain PCM tag says as well; anything else is
// refused by what it is. The reader is at the extension.
void CheckExtensibleFormat(platform::RiffReader& reader, const platform::RiffChunk& chunk,
                           const PcmWaveFormat& format) {
  uint8_t extension[kExtensionBytes];
  if (chunk.size < sizeof format + kExtensionBytes || reader.Read(extension, kExtensionBytes) != kExtensionBytes ||
      (extension[0] | extension[1] << 8) < kMinExtensionSize) {
    throw Error("Failed to read format chunk");
  }
  const uint8_t* sub_format = extension + kSubFormatAt;
  const int sub_tag = sub_format[0] | sub_format[1] << 8;
  const bool known = std::memcmp(sub_format + 2, kSubFormatSuffix, sizeof kSubFormatSuffix) == 0;
  if (known && sub_tag == kSubFormatFloat) throw Error("Floating-point samples are not supported");
  if (!known || sub_tag != kFormatPcm) throw Error("The file's sample format is not supported");
  if (format.bits_per_sample != 8 && format.bits_per_sample != 16) {
    throw Error(std::to_string(format.bits_per_sample) + "-bit samples are not supported");
  }
  if (format.channels != 1 && format.channels != 2) {
    throw Error("Sound in " + std::to_string(format.channels) + " channels is not supported");
  }
}

void ReadWave(LoadState& load) {
  platform::RiffReader& reader = *load.reader;
  const std::optional<platform::RiffChunk> riff = reader.DescendIntoForm(kFourccWave);
  if (!riff) throw Error("This is not a WAVE file");

  const std::optional<platform::RiffChunk> format = reader.DescendInto(kFourccFormat, *riff);
  if (!format) throw Error("WAVE file is corrupted");
  if (reader.Read(&load.wave->file_format, sizeof load.wave->file_format) != sizeof load.wave->file_format ||
      format->size < sizeof load.wave->file_format) {
    throw Error("Failed to read format chunk");
  }
  if (load.wave->file_format.format_tag == kFormatExtensible) {
    CheckExtensibleFormat(reader, *format, load.wave->file_format);
  } else if (load.wave->file_format.format_tag != kFormatPcm) {
    throw Error("The file is not a PCM file");
  }
  // Beyond these a rate is no sound anyone hears, and converting it would
  // multiply a small file into gigabytes or shrink it to nothing.
  const uint32_t rate = load.wave->file_format.samples_per_sec;
  if (rate < kMinFileRate || rate > kMaxFileRate) throw Error("The file's sample rate is not supported");

  reader.Ascend(*format);
  const std::optional<platform::RiffChunk> data = reader.DescendInto(kFourccData, *riff);
  if (!data) throw Error("WAVE file has no data chunk");
  if (data->size == 0) throw Error("The data chunk has no data");

  // A chunk's size is what it claims: the file may hold less (it was cut
  // short), and nothing is allocated for bytes that are not there.
  if (data->size > reader.BytesLeft()) throw Error("Failed to read data chunk");
  if (data->size > kMaxWaveBytes) RaiseOutOfMemory();
  try {
    load.data.resize(data->size);
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
  if (reader.Read(load.data.data(), data->size) != data->size) throw Error("Failed to read data chunk");
  // Half a frame at the end would shift every frame mixed after it onto the
  // other channel.
  const PcmWaveFormat& f = load.wave->file_format;
  const uint32_t frame = static_cast<uint32_t>(f.channels) * ((f.bits_per_sample + 7u) / 8u);
  if (frame > 1) load.data.resize(data->size - data->size % frame);
}

// Checks the device's format before a load.
void StartLoad(const Session& session) {
  if (platform::CurrentAudioOutput().CheckFormat(session.device_number, DeviceFormat(session.format)) !=
      platform::AudioResult::Ok) {
    throw Error("The waveform device can\u00B4t play this format");
  }
}

std::unique_ptr<LoadedWave> FinishLoad(const Session& session, LoadState& load, const std::string& name) {
  ReadWave(load);
  Samples samples = ConvertFormat(session.format, load.wave->file_format, std::move(load.data));
  // A wave shorter than one output frame has nothing to play; an empty wave
  // would also leave the mixer no pass length to loop over.
  if (samples.empty()) throw Error("Failed to convert wave format");
  load.reader.reset();
  load.wave->samples = std::move(samples);
  std::strncpy(load.wave->name, name.c_str(), sizeof load.wave->name - 1);
  return std::move(load.wave);
}

}  // namespace

std::unique_ptr<LoadedWave> LoadWaveFile(const Session& session, const std::string& path) {
  StartLoad(session);
  LoadState load;
  OpenFile(load, path);
  return FinishLoad(session, load, path);
}

std::unique_ptr<LoadedWave> LoadWaveBytes(const Session& session, std::span<const uint8_t> bytes) {
  StartLoad(session);
  LoadState load;
  OpenMemory(load, bytes);
  return FinishLoad(session, load, "memory");
}

Sound MakeSound(std::vector<uint8_t> samples) {
  auto wave = std::make_unique<LoadedWave>();
  wave->samples = std::move(samples);
  return Sound(std::move(wave));
}

Sound::Sound() = default;
Sound::Sound(std::unique_ptr<LoadedWave> wave) : wave_(std::move(wave)) {}
Sound::~Sound() { LetGo(); }
Sound::Sound(Sound&& other) noexcept = default;

Sound& Sound::operator=(Sound&& other) noexcept {
  if (this != &other) {
    LetGo();
    wave_ = std::move(other.wave_);
    mixer_ = std::move(other.mixer_);
  }
  return *this;
}

uint32_t Sound::Length() const { return wave_ != nullptr ? wave_->Length() : 0; }

void Sound::LetGo() {
  if (wave_ == nullptr) return;
  if (const std::shared_ptr<Session> session = mixer_.lock()) RemovePlaysOf(*session, wave_.get());
  mixer_.reset();
  wave_.reset();
}

}  // namespace mixer
