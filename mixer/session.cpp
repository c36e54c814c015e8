// The mixing session: start, take and give up the output device, end.
// Loop thread only.
#include <cstdio>
#include <new>
#include <string>

#include "mixer/mixer_internal.h"
#include "platform/loop/messages.h"

namespace mixer {

namespace {

// The one session that exists, or none: a program mixes through one device
// at a time. Only the start and the end read it.
const Session* g_live_session = nullptr;

// The name of a device that cannot be described.
constexpr const char kUnknownDevice[] = "Unknown Device";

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

std::shared_ptr<Session> StartSession(const MixerConfig& config) {
  if (g_live_session != nullptr) throw Error("Session already initialized");

  const uint32_t devices = platform::CurrentAudioOutput().DeviceCount();
  if (devices == 0) throw Error("No wave output devices available");

  std::shared_ptr<Session> session;
  try {
    session = std::make_shared<Session>();
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
  ResetNodePool(*session);
  session->format = kDefaultFormat;

  const MixerSettings settings;
  const DefaultSettings defaults = settings.ReadDefaults();
  session->device_number = settings.ReadDeviceNumber(devices);

  // Unreadable capabilities: one channel. The player sees only the name the
  // device then goes by; why it could not be read goes beside it.
  const platform::AudioDescription description = platform::CurrentAudioOutput().Describe(session->device_number);
  if (!description.info) {
    LogDeviceProblem(std::string("the sound device could not be described, so it goes by \"") + kUnknownDevice +
                     "\" with one channel: " + (description.reason.empty() ? "no reason given" : description.reason));
  }
  const platform::AudioDeviceInfo info = description.info.value_or(platform::AudioDeviceInfo{kUnknownDevice, 1});
  if (settings.IsListedNotCompatible(info.name)) {
    throw Error(info.name + " is not compatible with " + "the real-time mixer");
  }

  session->device_name = info.name;
  settings.ReadDeviceSettings(*session, defaults);

  if (config.stereo && info.channels > 1) {
    session->format.channels = 2;
    session->format.block_align = 2;
  }

  int32_t code = settings.ReadRateCode(*session, defaults);
  switch (config.rate) {
    case OutputRate::FromSettings: break;
    case OutputRate::Rate11025: code = kRateCode11k; break;
    case OutputRate::Rate22050: code = kRateCode22k; break;
    case OutputRate::Rate44100: code = kRateCode44k; break;
  }
  session->format.samples_per_sec = RateOfCode(code);
  session->format.avg_bytes_per_sec = session->format.channels * session->format.samples_per_sec;
  session->block_length = settings.ReadBlockLength(*session, defaults.block_length);
  g_live_session = session.get();
  return session;
}

void OpenDevice(Session& s) {
  if (s.device != nullptr) return;

  s.receiver =
      platform::CreateReceiver<platform::AudioBlocksDone>([&s](const platform::AudioBlocksDone&) { OnBlocksDone(s); });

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
    s.retry = std::make_unique<platform::Timer>();
    s.retry->SetEnabled(false);
    s.retry->SetInterval(kRetryMs);
    s.retry->on_timer = [&s] {
      s.retry->SetEnabled(false);
      // A refusal again re-arms the timer; it is no news to the player.
      try {
        OnBlocksDone(s);
      } catch (const Error&) {
      }
    };
    AllocateBlocks(s);
  } catch (...) {
    s.retry.reset();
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
  ReleaseQueuedBlocks(s);
  FreeBlocks(s);
  s.retry.reset();
  // A device that will not close stays with the output; this session forgets
  // it all the same, and a later open reports what keeps it busy.
  CheckDeviceResult(platform::CurrentAudioOutput().Close(*s.device), "close");
  s.device = nullptr;
  platform::DestroyReceiver(s.receiver);
  s.receiver = {};
}

void Deactivate(Session& s) {
  if (s.active) s.mix_position = GetPlayPosition(s, s.position_source);
  CloseDevice(s);
  s.active = false;
}

void Activate(Session& s) {
  if (s.active) return;
  OpenDevice(s);
  s.active = true;
  SetPlayPosition(s, s.mix_position);
  while (FillBlock(s, GetFreeBlock(s), true)) {
  }
}

void EndSession(Session& s) {
  Deactivate(s);
  ReleaseAllChannels(s);

  // Held requests never started: their nodes go back to the pool too.
  if (PlayNode* tail = s.pending_tail) {
    PlayNode* node = tail->next;
    tail->next = nullptr;
    while (node != nullptr) {
      PlayNode* next = node->next;
      PutNode(s, node);
      node = next;
    }
    s.pending_tail = nullptr;
  }
  if (g_live_session == &s) g_live_session = nullptr;
}

}  // namespace mixer
