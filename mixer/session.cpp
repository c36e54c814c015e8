// The mixing session: start, take and give up the output device, end.
// Loop thread only.
#include <cstring>
#include <new>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/messages.h"

namespace mixer {

MixerModule g_mixer;

namespace {

constexpr const char* kOutOfMemory =
    "Unable to allocate memory for waveform data.  Try making more memory available by closing other "
    "applications.";

// Frees a session that never became usable and forgets it.
void DiscardSession(Session* session) {
  if (g_mixer.current == session) g_mixer.current = nullptr;
  if (g_mixer.session == session) g_mixer.session = nullptr;
  delete session;
}

void CopyName(char (&field)[32], const std::string& name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), name.size() < 31 ? name.size() : 31);
}

}  // namespace

void RaiseOutOfMemory() { throw Error(kOutOfMemory); }

Session* ValidateSession(Session* handle) {
  // Only the live session's record is ever read: an ended handle points at
  // freed memory.
  if (handle == nullptr || handle != g_mixer.session || handle->first_mark != kSessionMark ||
      handle->second_mark != kSessionMark) {
    throw Error("Invalid Session handle");
  }
  return handle;
}

Session* StartSession(const InitConfig* config) {
  if (g_mixer.current != nullptr || g_mixer.session != nullptr) throw Error("Session already initialized");
  RegisterMixerClass();
  if (config != nullptr && config->size != 10) config = nullptr;

  const uint32_t devices = platform::CurrentAudioOutput().DeviceCount();
  if (devices == 0) throw Error("No wave output devices available");

  auto* session = new (std::nothrow) Session{};
  if (session == nullptr) RaiseOutOfMemory();
  g_mixer.current = session;
  g_mixer.session = session;

  session->first_mark = kSessionMark;
  session->second_mark = kSessionMark;
  session->channel_open.fill(false);
  session->channel_head.fill(nullptr);
  session->format = platform::PcmWaveFormat{1, 1, 11025, 11025, 1, 8};

  try {
    // Shared settings, then the device number.
    const int32_t remix = ReadMixerSetting("default", "Remix", 1);
    const int32_t good_wave_pos = ReadMixerSetting("default", "GoodWavePos", 0);
    const int32_t wave_blocks = ReadMixerSetting("default", "WaveBlocks", 3);
    const int32_t block_length = ReadMixerSetting("default", "WaveBlockLen", 0) & 0xFFFC;
    const int32_t rate = ReadMixerSetting("default", "SamplesPerSec", 11);
    CopyName(session->device_name, "default");
    session->device_number = ReadMixerSetting("general", "WaveOutDevice", 0);
    if (static_cast<int64_t>(session->device_number) >= static_cast<int64_t>(devices)) {
      session->device_number = platform::kDefaultDevice;
    }

    // Unreadable capabilities: no support flags and one channel.
    platform::AudioDeviceInfo info;
    std::string name;
    if (platform::CurrentAudioOutput().Describe(session->device_number, &info) != platform::AudioResult::Ok) {
      name = "Unknown Device";
      info.synchronous = false;
      info.channels = 1;
    } else {
      name = info.name.substr(0, 31);
    }
    if (info.synchronous) {
      throw Error(name + " is a syncronous (blocking) " +
                          "wave output device.  This will not permit audio to play while other " +
                          "applications are running");
    }
    if (ReadMixerSetting("not compatible", name.c_str(), 0) != 0) {
      throw Error(name + " is not compatible with " + "the real-time mixer");
    }

    CopyName(session->device_name, name);
    const char* section = session->device_name;
    session->remix = ReadMixerSetting(section, "Remix", remix) == 2 ? RemixRoutine::Reschedule : RemixRoutine::Remix;
    session->position_source = static_cast<uint8_t>(ReadMixerSetting(section, "GoodWavePos", good_wave_pos) & 0xFF);
    int32_t blocks = ReadMixerSetting(section, "WaveBlocks", wave_blocks);
    session->block_count = blocks < 2 ? 2 : blocks > 6 ? 6 : blocks;

    if (config != nullptr && (config->flags & CONFIG_STEREO) && config->channels > 1 && info.channels > 1) {
      session->format.channels = 2;
      session->format.block_align = 2;
    }

    int32_t code = ReadMixerSetting(section, "SamplesPerSec", rate);
    if (config != nullptr && (config->flags & CONFIG_RATE) &&
        (config->rate_code == 11 || config->rate_code == 22 || config->rate_code == 44)) {
      code = config->rate_code;
    }
    session->format.samples_per_sec = code == 22 ? 22050 : code == 44 ? 44100 : 11025;
    session->format.avg_bytes_per_sec = session->format.channels * session->format.samples_per_sec;
    session->block_length = ReadBlockLength(block_length, session->format);
  } catch (...) {
    DiscardSession(session);
    throw;
  }
  return session;
}

void OpenDevice() {
  Session* session = g_mixer.current;
  if (session->device != nullptr) return;

  session->callback_window = platform::CreateReceiver(CallbackWindowProc);
  if (session->callback_window == 0) throw Error("Failed to create callback window");

  platform::AudioDevice* device = nullptr;
  const uint32_t result = platform::ResultCode(
      platform::CurrentAudioOutput().Open(session->device_number, session->format, session->callback_window, &device));
  if ((result & 0xFFFF) != 0) {
    platform::DestroyReceiver(session->callback_window);
    session->callback_window = 0;
    throw Error("Failed to open waveform output device #" + std::to_string(result & 0xFFFF));
  }
  session->device = device;

  try {
    AllocateBlocks(device);
  } catch (...) {
    platform::CurrentAudioOutput().Close(device);
    session->device = nullptr;
    platform::DestroyReceiver(session->callback_window);
    session->callback_window = 0;
    throw;
  }
}

void CloseDevice() {
  Session* session = g_mixer.current;
  if (!session->active || session->device == nullptr) return;
  ResetDevice();
  ReleaseQueuedBlocks();
  FreeBlocks(session->device);
  platform::CurrentAudioOutput().Close(session->device);
  session->device = nullptr;
  platform::DestroyReceiver(session->callback_window);
  session->callback_window = 0;
}

void Activate(Session* handle, bool activate) {
  Session* session = ValidateSession(handle);
  g_mixer.current = session;

  if (!activate) {
    if (session->active) session->mix_position = GetPlayPosition(session->position_source);
    CloseDevice();
    session->active = false;
    if (g_mixer.device_owner == session) g_mixer.device_owner = nullptr;
    return;
  }

  if (g_mixer.device_owner != nullptr) {
    if (g_mixer.device_owner == session) return;
    throw Error("Resource is already allocated to a process");
  }
  g_mixer.device_owner = session;
  // No simple sound player runs beside the mixer here, so nothing holds the device.
  try {
    OpenDevice();
  } catch (...) {
    g_mixer.device_owner = nullptr;
    throw;
  }
  session->active = true;
  SetPlayPosition(session->mix_position);
  while (FillBlock(GetFreeBlock(), true)) {
  }
}

void EndSession(Session* handle) {
  Session* session = ValidateSession(handle);
  g_mixer.current = session;
  Activate(session, false);
  ReleaseChannel(session, 0, CHANNEL_ALL);

  // Held requests never started: their nodes go back to the pool too.
  if (PlayNode* tail = session->pending_tail) {
    PlayNode* node = tail->next;
    tail->next = nullptr;
    while (node != nullptr) {
      PlayNode* next = node->next;
      PutNode(node);
      node = next;
    }
    session->pending_tail = nullptr;
  }

  std::memset(static_cast<void*>(session), 0, sizeof *session);
  g_mixer.current = nullptr;
  g_mixer.session = nullptr;
  delete session;
}

}  // namespace mixer
