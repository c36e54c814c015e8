#pragma once
// The mixer's tests share one fixture: an empty program folder (so no
// settings file unless a test writes one), the virtual wave output and a
// virtual clock, with the session ended and everything put back afterwards.
// Beside it: waves built in memory, and an inbox for the end-of-play messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mixer/mixer.h"
#include "mixer/mixer_internal.h"
#include "platform/audio/audio_output.h"
#include "platform/core/clock.h"
#include "platform/files/paths.h"
#include "platform/loop/messages.h"
#include "support/let_play.h"
#include "support/temp_folder.h"

namespace mixer {

// A wave in the mixing format whose bytes the test owns; never handed to
// ReleaseWave.
struct TestWave {
  LoadedWave wave;
  const std::vector<uint8_t>& bytes = wave.samples;
};

inline std::unique_ptr<TestWave> MakeWave(std::vector<uint8_t> bytes) {
  auto w = std::make_unique<TestWave>();
  w->wave.samples = std::move(bytes);
  return w;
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
    if (g_mixer.session != nullptr) EndSession(g_mixer.session);
    Pump();
    platform::SetAudioOutput(nullptr);
  }

  // A file in the program folder.
  std::string ProgramFile(const std::string& name) const { return (folder_ / name).string(); }

  // Writes the settings file, under another name when a test asks for one.
  void WriteSettings(const std::string& text, const std::string& name = "mixer.ini") {
    std::ofstream(ProgramFile(name)) << text;
  }

  // A session with the device taken and the channels of `mask` open.
  void Start(uint8_t mask = 0xFF, const InitConfig* config = nullptr) {
    session = StartSession(config);
    Activate(session, true);
    for (int c = 0; c < kChannelCount; ++c) {
      if (mask & (1 << c)) ClaimChannel(session, c, CHANNEL_ONE);
    }
  }

  PlayRequest Play(int32_t channel, TestWave& wave, uint32_t flags = 0, uint16_t loops = 0,
                   platform::Address<PlayEnded> notify = {}) {
    PlayRequest r;
    r.session = session;
    r.channel = channel;
    r.wave = &wave.wave;
    r.flags = flags;
    r.loops = loops;
    r.notify = notify;
    mixer::Play(&r);
    return r;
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

  static int FreeNodes() {
    int n = 0;
    for (PlayNode* p = g_mixer.free_nodes; p != nullptr; p = p->next) ++n;
    return n;
  }

  // No session, nobody holding the device.
  static void ExpectNoSession() {
    EXPECT_EQ(g_mixer.session, nullptr);
    EXPECT_EQ(g_mixer.device_owner, nullptr);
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
  Session* session = nullptr;

 private:
  support::TempFolder folder_{"mixtest"};
};

}  // namespace mixer
