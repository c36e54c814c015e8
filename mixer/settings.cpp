// The mixer's settings file "mixer.ini": read once at every session start,
// never written; a missing file or key gives the default. Loop thread only.
#include "mixer/mixer_internal.h"
#include "platform/files/ini_file.h"
#include "platform/files/paths.h"

namespace mixer {

namespace {

constexpr char kGeneral[] = "general";
constexpr char kDefault[] = "default";  // the defaults of every device section
constexpr char kNotCompatible[] = "not compatible";  // keys: device names; non-zero refuses the device

constexpr int32_t kRemixReschedule = 2;        // the "Remix" value that selects Reschedule
constexpr int32_t kDefaultBlocks = 3;
constexpr int32_t kFallbackLengthMask = 0xFFFC;  // a multiple of 4, and only the low 16 bits count

int32_t Hold(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

}  // namespace

// The file sits in the program's folder under exactly this name.
MixerSettings::MixerSettings()
    : text_(platform::ReadIniText(platform::ProgramFolder() + "mixer.ini", kMaxSettingsBytes)) {}

int32_t MixerSettings::Read(const char* section, const char* key, int32_t default_value) const {
  return platform::IniIntFromText(text_, section, key, default_value);
}

DefaultSettings MixerSettings::ReadDefaults() const {
  DefaultSettings d;
  d.remix = Read(kDefault, "Remix", 1);
  d.position_source = Read(kDefault, "GoodWavePos", 0);
  d.blocks = Read(kDefault, "WaveBlocks", kDefaultBlocks);
  d.block_length = Read(kDefault, "WaveBlockLen", 0) & kFallbackLengthMask;
  d.rate_code = Read(kDefault, "SamplesPerSec", kRateCode11k);
  return d;
}

int32_t MixerSettings::ReadDeviceNumber(uint32_t device_count) const {
  const int32_t number = Read(kGeneral, "WaveOutDevice", 0);
  // A negative number is passed on as it is.
  return static_cast<int64_t>(number) >= static_cast<int64_t>(device_count) ? platform::kDefaultDevice : number;
}

bool MixerSettings::IsListedNotCompatible(const std::string& device_name) const {
  return Read(kNotCompatible, device_name.c_str(), 0) != 0;
}

void MixerSettings::ReadDeviceSettings(Session& session, const DefaultSettings& defaults) const {
  const char* section = session.device_name.c_str();
  session.remix =
      Read(section, "Remix", defaults.remix) == kRemixReschedule ? RemixRoutine::Reschedule : RemixRoutine::Remix;
  session.position_source = static_cast<uint8_t>(Read(section, "GoodWavePos", defaults.position_source));
  session.settled_block_count =
      Hold(Read(section, "WaveBlocks", defaults.blocks), kMinBlocksInUse, kMaxBlocksSetting);
  session.block_count = session.settled_block_count;
}

int32_t MixerSettings::ReadRateCode(const Session& session, const DefaultSettings& defaults) const {
  return Read(session.device_name.c_str(), "SamplesPerSec", defaults.rate_code);
}

bool IsRateCode(int32_t code) { return code == kRateCode11k || code == kRateCode22k || code == kRateCode44k; }

uint32_t RateOfCode(int32_t code) {
  return code == kRateCode22k ? 2 * kBaseRate : code == kRateCode44k ? 4 * kBaseRate : kBaseRate;
}

int32_t MixerSettings::ReadBlockLength(const Session& session, int32_t fallback) const {
  // The "default" fallback is rounded down to a multiple of 4; a device's own
  // length only to whole frames, so that every block starts on a left sample.
  const int32_t length = Read(session.device_name.c_str(), "WaveBlockLen", 0);
  if (length != 0) {
    const int32_t held = Hold(length, kMinBlockLength, kBlockBytes);
    const int32_t frame = session.format.block_align > 1 ? session.format.block_align : 1;
    return held - held % frame;
  }
  if (fallback != 0) return Hold(fallback, kMinBlockLength, kBlockBytes);
  const int32_t scaled = kBaseBlockLength * static_cast<int32_t>(session.format.samples_per_sec / kBaseRate);
  return scaled > kBlockBytes ? kBlockBytes : scaled;
}

}  // namespace mixer
