// The mixing session: start, take and give up the output device, end.
// Loop thread only.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/loop/messages.h"

namespace mixer {

MixerModule g_mixer;

namespace {

// Frees a session that never became usable and forgets it.
void DiscardSession(Session* session) {
  if (g_mixer.current == session) g_mixer.current = nullptr;
  if (g_mixer.session == session) g_mixer.session = nullptr;
  delete session;
}

// Copies at most 31 characters and always ends the text.
void CopyName(char (&field)[32], const std::string& name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min(name.size(), sizeof field - 1));
}

}  // namespace

void RaiseOutOfMemory() {
  throw Error(
      "Unable to allocate memory for waveform data.  Try making more memory available by closing other "
      "applications.");
}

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
  ResetNodePool();
  if (config != nullptr && config->size != kInitConfigSize) config = nullptr;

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
  session->format = kDefaultFormat;

  try {
    const MixerSettings settings;
    const DefaultSettings defaults = settings.ReadDefaults();
    CopyName(session->device_name, "default");
    session->device_number = settings.ReadDeviceNumber(devices);

    // Unreadable capabilities: not synchronous, one channel.
    platform::AudioDeviceInfo info;
    std::string name;
    if (platform::CurrentAudioOutput().Describe(session->device_number, &info) != platform::AudioResult::Ok) {
      name = "Unknown Device";
      info.synchronous = false;
      info.channels = 1;
    } else {
      name = info.name.substr(0, sizeof session->device_name - 1);
    }
    if (info.synchronous) {
      throw Error(name + " is a syncronous (blocking) " +
                  "wave output device.  This will not permit audio to play while other " +
                  "applications are running");
    }
    if (settings.IsListedNotCompatible(name)) throw Error(name + " is not compatible with " + "the real-time mixer");

    CopyName(session->device_name, name);
    settings.ReadDeviceSettings(*session, defaults);

    if (config != nullptr && (config->flags & CONFIG_STEREO) && config->channels > 1 && info.channels > 1) {
      session->format.channels = 2;
      session->format.block_align = 2;
    }

    int32_t code = settings.ReadRateCode(*session, defaults);
    if (config != nullptr && (config->flags & CONFIG_RATE) && IsRateCode(config->rate_code)) code = config->rate_code;
    session->format.samples_per_sec = RateOfCode(code);
    session->format.avg_bytes_per_sec = session->format.channels * session->format.samples_per_sec;
    session->block_length = settings.ReadBlockLength(*session, defaults.block_length);
  } catch (...) {
    DiscardSession(session);
    throw;
  }
  return session;
}

void OpenDevice() {
  Session* session = g_mixer.current;
  if (session->device != nullptr) return;

  session->receiver = platform::CreateReceiver(OnDeviceMessage);

  platform::AudioDevice* device = nullptr;
  // The low 16 bits of the result decide: 0 is success, anything else is reported.
  const uint32_t result = platform::ResultCode(
      platform::CurrentAudioOutput().Open(session->device_number, session->format, session->receiver, &device)) & 0xFFFF;
  if (result != 0) {
    platform::DestroyReceiver(session->receiver);
    session->receiver = 0;
    throw Error("Failed to open waveform output device #" + std::to_string(result));
  }
  session->device = device;

  try {
    AllocateBlocks(device);
  } catch (...) {
    platform::CurrentAudioOutput().Close(device);
    session->device = nullptr;
    platform::DestroyReceiver(session->receiver);
    session->receiver = 0;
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
  platform::DestroyReceiver(session->receiver);
  session->receiver = 0;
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
