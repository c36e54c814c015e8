#pragma once
// The mixer's tests share one fixture: an empty program folder (so no
// settings file unless a test writes one), the virtual wave output and a
// virtual clock, with the mixer ended and everything put back afterwards.
// Beside it: sounds built in memory, and an inbox for the end-of-play messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"
#include "mixer/sound_mixer.h"
#include "platform/audio/audio_output.h"
#include "platform/core/clock.h"
#include "platform/files/paths.h"
#include "platform/loop/messages.h"
#include "support/let_play.h"
#include "support/temp_folder.h"

namespace mixer {

// A sound in the mixing format, made from its bytes.
struct TestWave {
  explicit TestWave(std::vector<uint8_t> samples) : sound(MakeSound(std::move(samples))) {}
  Sound sound;
  const std::vector<uint8_t>& bytes = sound.Wave()->samples;
};

inline std::unique_ptr<TestWave> MakeWave(std::vector<uint8_t> bytes) {
  return std::make_unique<TestWave>(std::move(bytes));
}

inline std::unique_ptr<TestWave> ConstantWave(size_t length, uint8_t value) {
  return MakeWave(std::vector<uint8_t>(length, value));
}

// Bytes 20..219 repeating with `salt` mixed in, so a run taken from the wrong
// offset shows.
inline std::unique_ptr<TestWave> PatternWave(size_t length, size_t salt = 0) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(20 + (i * 7 + salt) % 200);
  return MakeWave(std::move(bytes));
}

// Channel by channel, whether the mixer holds it open.
inline std::vector<bool> OpenChannels(const SoundMixer& mix) {
  std::vector<bool> open;
  for (int c = 0; c < kChannelCount; ++c) open.push_back(mix.IsChannelOpen(Channel{c}));
  return open;
}

// Collects the end-of-play messages a receiver gets.
struct Inbox {
  std::vector<PlayEnded> messages;
  platform::Address<PlayEnded> handle =
      platform::CreateReceiver<PlayEnded>([this](const PlayEnded& m) { messages.push_back(m); });
  ~Inbox() { platform::DestroyReceiver(handle); }
};

class MixerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProgramFolder(folder_.Folder());
    platform::SetAudioOutput(&device);
  }

  void TearDown() override {
    End();
    Pump();
    platform::SetAudioOutput(nullptr);
  }

  // A file in the program folder.
  std::string ProgramFile(const std::string& name) const { return (folder_ / name).string(); }

  // Writes the settings file, under another name when a test asks for one.
  void WriteSettings(const std::string& text, const std::string& name = "mixer.ini") {
    std::ofstream(ProgramFile(name)) << text;
  }

  // A mixer, not yet active, with no channel open.
  void Make(const MixerConfig& config = {}) {
    mix = std::make_unique<SoundMixer>(config);
    session = &mix->Internals();
  }

  // A mixer with the device taken and the channels of `mask` open.
  void Start(uint8_t mask = 0xFF, const MixerConfig& config = {}) {
    Make(config);
    mix->Activate();
    for (int c = 0; c < kChannelCount; ++c) {
      if (mask & (1 << c)) mix->ClaimChannel(Channel{c});
    }
  }

  // Ends the mixer, if there is one.
  void End() {
    mix.reset();
    session = nullptr;
  }

  // Plays `wave` on `channel` and returns the channel used.
  int32_t Play(int32_t channel, TestWave& wave, const PlayOptions& options = {}) {
    return mix->Play(Channel{channel}, wave.sound, options).number;
  }

  // Delivers posted messages until none is left (handlers post more).
  static void Pump() { support::HandlePostedMessages(); }

  // Lets the device play `bytes` a little at a time, running the pump on
  // what it reports in between, as the loop would; stops when it falls silent.
  void Hear(uint32_t bytes) { support::LetPlay(device, bytes); }

  // The index-th node of a channel's queue, or nullptr.
  PlayNode* Node(int channel, int index = 0) const {
    PlayNode* n = session->channel_head[static_cast<std::size_t>(channel)];
    for (int i = 0; i < index && n != nullptr; ++i) n = n->next;
    return n;
  }

  int FreeNodes() const {
    int n = 0;
    for (PlayNode* p = session->free_nodes; p != nullptr; p = p->next) ++n;
    return n;
  }

  // The played stream from `from`, `count` bytes.
  std::vector<uint8_t> Heard(size_t from, size_t count) const {
    const auto& played = device.Played();
    if (from >= played.size()) return {};
    const size_t end = std::min(played.size(), from + count);
    return std::vector<uint8_t>(played.data() + from, played.data() + end);
  }

  platform::VirtualClock clock;
  platform::VirtualAudioOutput device;
  std::unique_ptr<SoundMixer> mix;
  Session* session = nullptr;  // the mixer's own records

 private:
  support::TempFolder folder_{"mixtest"};
};

}  // namespace mixer
