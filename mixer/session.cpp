// The mixing session: start, take and give up the output device, end.
// Loop thread only.
#include <cstdio>
#include <new>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/loop/messages.h"

namespace mixer {

MixerModule g_mixer;

void MixerModule::Reset() {
  device_owner = nullptr;
  for (auto& block : blocks) block.reset();
  retry.reset();
  queue_head = nullptr;
  queue_tail = nullptr;
  session = nullptr;
  ResetNodePool();
}

namespace {

// Frees a session that never became usable and forgets it.
void DiscardSession(Session* session) {
  if (g_mixer.session == session) g_mixer.session = nullptr;
  delete session;
}

// The number a failed open reports in its message ("Failed to open waveform
// output device #4"): each result has its own, and only here.
uint32_t OpenFailureNumber(platform::AudioResult result) {
  using platform::AudioResult;
  struct Entry {
    AudioResult result;
    uint32_t number;
  };
  static constexpr Entry kNumbers[] = {
      {AudioResult::Ok, 0},          {AudioResult::Failed, 1},       {AudioResult::NoSuchDevice, 2},
      {AudioResult::DeviceBusy, 4},  {AudioResult::NotOpen, 5},      {AudioResult::NoMemory, 7},
      {AudioResult::BadArgument, 11}, {AudioResult::BadFormat, 32},  {AudioResult::StillPlaying, 33},
      {AudioResult::Full, 33},
  };
  for (const Entry& e : kNumbers) {
    if (e.result == result) return e.number;
  }
  return 1;
}

}  // namespace

void LogDeviceProblem(const std::string& problem) {
  std::fprintf(stderr, "mixer: %s\n", problem.c_str());
  std::fflush(stderr);
}

void CheckDeviceResult(platform::AudioResult result, const char* call) {
  if (result == platform::AudioResult::Ok) return;
  LogDeviceProblem(std::string("the sound device's ") + call + " failed: " + platform::AudioResultText(result));
}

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
  if (g_mixer.session != nullptr) throw Error("Session already initialized");
  ResetNodePool();
  if (config != nullptr && config->size != kInitConfigSize) config = nullptr;

  const uint32_t devices = platform::CurrentAudioOutput().DeviceCount();
  if (devices == 0) throw Error("No wave output devices available");

  auto* session = new (std::nothrow) Session{};
  if (session == nullptr) RaiseOutOfMemory();
  g_mixer.session = session;

  session->first_mark = kSessionMark;
  session->second_mark = kSessionMark;
  session->channel_open.fill(false);
  session->channel_head.fill(nullptr);
  session->format = kDefaultFormat;

  try {
    const MixerSettings settings;
    const DefaultSettings defaults = settings.ReadDefaults();
    session->device_number = settings.ReadDeviceNumber(devices);

    // Unreadable capabilities: one channel.
    const platform::AudioDeviceInfo info =
        platform::CurrentAudioOutput().Describe(session->device_number).value_or(platform::AudioDeviceInfo{"Unknown Device", 1});
    if (settings.IsListedNotCompatible(info.name)) {
      throw Error(info.name + " is not compatible with " + "the real-time mixer");
    }

    session->device_name = info.name;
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

void OpenDevice(Session& s) {
  if (s.device != nullptr) return;

  s.receiver = platform::CreateReceiver<platform::AudioBlocksDone>([](const platform::AudioBlocksDone&) { OnBlocksDone(); });

  const platform::AudioOpening opening = platform::CurrentAudioOutput().Open(
      s.device_number, DeviceFormat(s.format), {kBlockCount, kBlockBytes}, s.receiver);
  if (opening.result != platform::AudioResult::Ok) {
    platform::DestroyReceiver(s.receiver);
    s.receiver = {};
    const std::string message = "Failed to open waveform output device #" + std::to_string(OpenFailureNumber(opening.result));
    // The player's message stays as it always was; the device's own words go beside it.
    LogDeviceProblem(message + ": " + (opening.reason.empty() ? platform::AudioResultText(opening.result) : opening.reason));
    throw Error(message);
  }
  s.device = opening.device;

  try {
    g_mixer.retry = std::make_unique<platform::Timer>();
    g_mixer.retry->SetEnabled(false);
    g_mixer.retry->SetInterval(kRetryMs);
    g_mixer.retry->on_timer = [] {
      g_mixer.retry->SetEnabled(false);
      // A refusal again re-arms the timer; it is no news to the player.
      try {
        OnBlocksDone();
      } catch (const Error&) {
      }
    };
    AllocateBlocks(s);
  } catch (...) {
    g_mixer.retry.reset();
    CheckDeviceResult(platform::CurrentAudioOutput().Close(*opening.device), "close");
    s.device = nullptr;
    platform::DestroyReceiver(s.receiver);
    s.receiver = {};
    throw;
  }
}

void CloseDevice(Session& s) {
  if (!s.active || s.device == nullptr) return;
  ResetDevice(s);
  ReleaseQueuedBlocks();
  FreeBlocks();
  g_mixer.retry.reset();
  // A device that will not close stays with the output; this session forgets
  // it all the same, and a later open reports what keeps it busy.
  CheckDeviceResult(platform::CurrentAudioOutput().Close(*s.device), "close");
  s.device = nullptr;
  platform::DestroyReceiver(s.receiver);
  s.receiver = {};
}

void Activate(Session* handle, bool activate) {
  Session* session = ValidateSession(handle);

  if (!activate) {
    if (session->active) session->mix_position = GetPlayPosition(*session, session->position_source);
    CloseDevice(*session);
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
    OpenDevice(*session);
  } catch (...) {
    g_mixer.device_owner = nullptr;
    throw;
  }
  session->active = true;
  SetPlayPosition(*session, session->mix_position);
  while (FillBlock(*session, GetFreeBlock(*session), true)) {
  }
}

void EndSession(Session* handle) {
  Session* session = ValidateSession(handle);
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

  *session = Session{};
  g_mixer.session = nullptr;
  delete session;
}

}  // namespace mixer
