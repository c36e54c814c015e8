// The sound component: a thin owner of one mixing session. Loop thread only.
#include "mixer/twavemix.h"

TWaveMix::TWaveMix() {
  InitConfig config{};
  config.size = 10;
  config.flags = 0;
  config.channels = 0;
  config.rate_code = 0;
  session_ = WaveMixInit(&config);
  if (session_ == nullptr) throw EWaveMixError("Initialization failed (WaveMixInit)");
  play_request_.size = 24;
  play_request_.session = session_;
}

TWaveMix::~TWaveMix() {
  // A destructor must not throw; the session is ended whatever the steps
  // before it report.
  try {
    SetChannels(0);
  } catch (const EWaveMixError&) {
  }
  try {
    SetActivated(false);
  } catch (const EWaveMixError&) {
  }
  if (session_ != nullptr) {
    try {
      WaveMixEndSession(session_);
    } catch (const EWaveMixError&) {
    }
  }
}

void TWaveMix::SetActivated(bool value) {
  if (value == activated_) return;
  // No form designer exists at run time, so the device is always involved.
  WaveMixActivate(session_, value);
  activated_ = value;
}

void TWaveMix::SetChannels(uint8_t mask) {
  if (mask == channels_) return;
  if (mask == 255) {
    WaveMixClaimChannel(session_, 0, CHANNEL_ALL);
  } else if (mask == 0) {
    WaveMixReleaseChannel(session_, 0, CHANNEL_ALL);
  } else {
    // Written with one mask of changed bits: GCC 12.2 at -O2 miscompiles the
    // plainer comparison of the two bits as booleans (it skipped every
    // channel whose stored bit was 0).
    const unsigned changed = static_cast<unsigned>(mask ^ channels_);
    for (int i = 0; i < 8; ++i) {
      const unsigned bit = 1u << i;
      if ((changed & bit) == 0) continue;
      if ((mask & bit) != 0) {
        WaveMixClaimChannel(session_, i, CHANNEL_ONE);
      } else {
        WaveMixReleaseChannel(session_, i, CHANNEL_ONE);
      }
    }
  }
  channels_ = mask;
}

LoadedWave* TWaveMix::LoadWave(const std::string& file_name) {
  return WaveMixLoadWave(session_, file_name.c_str(), 0, LOAD_FROM_FILE);
}

void TWaveMix::PlayWave(int32_t channel, LoadedWave* wave, platform::ReceiverHandle notify,
                        uint32_t flags, uint16_t loops) {
  play_request_.channel = channel;
  play_request_.wave = wave;
  play_request_.notify = notify;
  play_request_.flags = flags;
  play_request_.loops = loops;
  WaveMixPlay(&play_request_);
}

void TWaveMix::ReleaseWave(LoadedWave* wave) { WaveMixReleaseWave(session_, wave); }
