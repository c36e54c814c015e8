#pragma once
// The sound mixer's public calls: one session, eight channels of queued
// plays, waves converted at load time to one 8-bit output format.
//
// Thread rules: every call, and the handling of the device's block-done
// messages, runs on the loop's thread. Nothing here may be called from the
// audio device's callback. Failures raise mixer::Error; nothing returns an
// error code.
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/audio_output.h"

namespace mixer {

struct Session;     // opaque; a handle is checked before every use
struct LoadedWave;  // a wave converted to the mixing format

class Error : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// StartSession's optional configuration.
constexpr uint32_t CONFIG_STEREO = 1;
constexpr uint32_t CONFIG_RATE = 2;
struct InitConfig {
  uint16_t size = 10;  // any other value: ignored as if none were given
  uint32_t flags = 0;
  uint16_t channels = 0;
  uint16_t rate_code = 0;  // 11, 22 or 44
};

// LoadWave's sources.
constexpr uint32_t LOAD_FROM_FILE = 1;
constexpr uint32_t LOAD_FROM_RESOURCE = 2;
constexpr uint32_t LOAD_FROM_MEMORY = 4;

// Channel modes and flags.
constexpr int32_t CHANNEL_ONE = 0;
constexpr int32_t CHANNEL_ALL = 1;
constexpr int32_t CHANNEL_FIRST_N = 2;
constexpr int32_t CLEAR_NO_REMIX = 2;

// Play flags.
constexpr uint32_t PLAY_REPLACE = 1;
constexpr uint32_t PLAY_ANY_CHANNEL = 2;
constexpr uint32_t PLAY_AT_ONCE = 4;
constexpr uint32_t PLAY_HOLD = 8;

constexpr uint32_t kEndOfPlayMessage = 957;  // to the notify receiver: wparam channel, lparam wave
constexpr uint16_t kLoopForever = 65535;

struct PlayRequest {
  uint16_t size = 24;  // not tested
  Session* session = nullptr;
  int32_t channel = 0;  // with PLAY_ANY_CHANNEL the chosen channel is written here
  LoadedWave* wave = nullptr;
  platform::ReceiverHandle notify = 0;  // receives kEndOfPlayMessage; 0 for none
  uint32_t flags = 0;
  uint16_t loops = 0;  // 0: one pass; n: n + 1 passes; kLoopForever: until removed
};

Session* StartSession(const InitConfig* config = nullptr);
void Activate(Session* session, bool activate);
void EndSession(Session* session);

// `source` is a file name (LOAD_FROM_FILE), a resource name or number
// (LOAD_FROM_RESOURCE; see platform/resources.h) or a platform::MemoryFile* (LOAD_FROM_MEMORY).
LoadedWave* LoadWave(Session* session, const void* source, uintptr_t module_instance,
                            uint32_t flags);
void ReleaseWave(Session* session, LoadedWave* wave);

void ClaimChannel(Session* session, int32_t channel, int32_t mode);
void ReleaseChannel(Session* session, int32_t channel, int32_t flags);
void ClearChannel(Session* session, int32_t channel, int32_t flags);
void Play(PlayRequest* request);

}  // namespace mixer
