// Loading waves from files, resources and memory, every refusal in its order,
// and releasing waves that are queued or held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mixer/mixer_internal.h"
#include "error_of.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/riff.h"

namespace mixer {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b(id, id + 4);
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
  return b;
}

Bytes Riff(const char* form, const std::vector<Bytes>& chunks) {
  Bytes body(form, form + 4);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes b;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  return Chunk("fmt ", b);
}

Bytes Wave(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
  return Riff("WAVE", {Fmt(1, channels, rate, bits), Chunk("data", data)});
}

Bytes Ramp(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

class Loading : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetAudioOutput(&device_);
    folder_ = fs::temp_directory_path() / ("loading_test_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    platform::SetProgramFolder(folder_.string() + "/");  // no settings file: the defaults
    session_ = StartSession();
  }
  void TearDown() override {
    if (g_mixer.session != nullptr) EndSession(g_mixer.session);
    platform::DispatchPostedMessages();
    platform::SetAudioOutput(nullptr);
    platform::UnregisterResources(kModule);
    fs::remove_all(folder_);
  }

  LoadedWave* FromMemory(const Bytes& bytes) {
    const platform::MemoryFile file{bytes.data(), static_cast<uint32_t>(bytes.size())};
    return LoadWave(session_, &file, 0, LOAD_FROM_MEMORY);
  }
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  int FreeNodes() const {
    int n = 0;
    for (PlayNode* p = g_mixer.free_nodes; p != nullptr; p = p->next) ++n;
    return n;
  }

  static constexpr platform::ModuleInstance kModule = 0x4000;
  platform::VirtualAudioOutput device_;
  fs::path folder_;
  Session* session_ = nullptr;
};

TEST_F(Loading, EveryRefusalComesInItsOrderAndLeavesNothingBehind) {
  Bytes noise = Ramp(8);
  Bytes short_fmt = Chunk("fmt ", Bytes(14, 0));
  short_fmt[8] = 1;  // format tag 1, but two bytes short
  Bytes cut = Wave(1, 11025, 8, Ramp(100));
  cut.resize(cut.size() - 10);  // the form claims more than the file holds
  Bytes overlong = Wave(1, 11025, 8, Ramp(100));
  overlong[41] = 0xFF;  // the data chunk claims 100 + 255 * 256 bytes inside a form that holds 100
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "This is not a WAVE file"},
      {"not RIFF", noise, "This is not a WAVE file"},
      {"AVI form", Riff("AVI ", {Chunk("avih", Ramp(8))}), "This is not a WAVE file"},
      {"no fmt", Riff("WAVE", {Chunk("data", Ramp(4))}), "WAVE file is corrupted"},
      {"short fmt", Riff("WAVE", {short_fmt, Chunk("data", Ramp(4))}), "Failed to read format chunk"},
      {"ADPCM", Riff("WAVE", {Fmt(2, 1, 11025, 4), Chunk("data", Ramp(4))}), "The file is not a PCM file"},
      {"non-PCM before missing data", Riff("WAVE", {Fmt(3, 1, 11025, 32)}), "The file is not a PCM file"},
      {"no data", Riff("WAVE", {Fmt(1, 1, 11025, 8)}), "WAVE file has no data chunk"},
      {"data before fmt", Riff("WAVE", {Chunk("data", Ramp(4)), Fmt(1, 1, 11025, 8)}), "WAVE file has no data chunk"},
      {"cut short", cut, "This is not a WAVE file"},
      {"overlong data", overlong, "WAVE file has no data chunk"},
      {"empty data", Wave(1, 11025, 8, {}), "The data chunk has no data"},
      {"24-bit", Wave(1, 11025, 24, Ramp(30)), "File format not supported"},
      {"3 channels", Wave(3, 11025, 8, Ramp(30)), "File format not supported"},
      {"rate 0", Wave(1, 0, 8, Ramp(30)), "File format not supported"},
      {"less than a frame", Wave(1, 11025, 16, {0x12}), "Failed to convert wave format"},
      {"fewer frames than a group", Wave(1, 44100, 8, Ramp(3)), "Failed to convert wave format"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { FromMemory(c.bytes); }), c.message) << c.what;
  }
  // The same refusals through a file; a missing file names itself.
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, WriteFile("avi.wav", cases[2].bytes).c_str(), 0, LOAD_FROM_FILE); }),
            "This is not a WAVE file");
  const std::string missing = (folder_ / "dat" / "none.wav").string();
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, missing.c_str(), 0, LOAD_FROM_FILE); }),
            "Failed to open wave file " + missing);
  EXPECT_EQ(g_mixer.current, session_);
}

TEST_F(Loading, TheDeviceIsAskedFirstAndTheHandleBeforeThat) {
  device_.check_result = platform::AudioResult::BadFormat;
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, "no such file", 0, 0); }),
            "The waveform device can\xC2\xB4t play this format");
  EXPECT_EQ(ErrorOf([&] { LoadWave(nullptr, "no such file", 0, 0); }), "Invalid Session handle");
}

TEST_F(Loading, SourcesAreReadAndNamed) {
  const Bytes data = Ramp(300);
  const Bytes bytes = Wave(1, 11025, 8, data);

  // No flag at all means a file; the name keeps the first 15 characters.
  const std::string path = WriteFile("a-rather-long-file-name.wav", bytes);
  LoadedWave* file = LoadWave(session_, path.c_str(), 0, 0);
  EXPECT_EQ(Bytes(file->data, file->data + file->length), data);  // the mixing format already: unchanged
  EXPECT_EQ(std::string(file->name), path.substr(0, 15));
  EXPECT_EQ(file->file_format.samples_per_sec, 11025u);
  ReleaseWave(session_, file);

  platform::RegisterResource(kModule, "wave", "Jump", bytes);
  platform::RegisterResource(kModule, "WAVE", platform::ResourceNumber(7), Wave(2, 22050, 16, Bytes(16, 0)));
  LoadedWave* named = LoadWave(session_, "JUMP", kModule, LOAD_FROM_RESOURCE | LOAD_FROM_MEMORY);
  EXPECT_EQ(Bytes(named->data, named->data + named->length), data);
  EXPECT_STREQ(named->name, "JUMP");
  LoadedWave* numbered = LoadWave(session_, platform::ResourceNumber(7), kModule, LOAD_FROM_RESOURCE);
  EXPECT_STREQ(numbered->name, "res#7");
  EXPECT_EQ(numbered->length, 16u / 8);
  EXPECT_EQ(numbered->file_format.bits_per_sample, 16);  // the source's format, as read
  ReleaseWave(session_, named);
  ReleaseWave(session_, numbered);

  LoadedWave* memory = FromMemory(bytes);
  EXPECT_EQ(memory->length, 300u);
  ReleaseWave(session_, memory);
}

TEST_F(Loading, EveryShippedCueWaveLoads) {
  // The source folder from the environment, or from where this file lies.
  const char* source = std::getenv("PIYO_SOURCE_DIR");
  const fs::path root = source != nullptr ? fs::path(source) : fs::path(__FILE__).parent_path().parent_path().parent_path();
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(root / "assets" / "dat")) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().string());
    LoadedWave* wave = LoadWave(session_, entry.path().c_str(), 0, LOAD_FROM_FILE);
    // 8-bit mono 11025 Hz already: the data chunk as it is, its pad byte left out.
    EXPECT_EQ(wave->length, fs::file_size(entry.path()) - 44 - (wave->length & 1));
    ReleaseWave(session_, wave);
    ++loaded;
  }
  EXPECT_GT(loaded, 0);
}

TEST_F(Loading, SourcesThatCannotBeOpenedSaySo) {
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, "Jump", kModule, LOAD_FROM_RESOURCE); }),
            "Failed to open \"WAVE\" resource Jump");
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, platform::ResourceNumber(12), kModule, LOAD_FROM_RESOURCE); }),
            "Failed to open \"WAVE\" resource 12");
  platform::RegisterResource(kModule, "WAVE", "Empty", {});
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, "Empty", kModule, LOAD_FROM_RESOURCE); }),
            "Failed to lock \"WAVE\" resource");

  platform::MemoryFile file;
  file.size = 100;  // bytes claimed without any
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, &file, 0, LOAD_FROM_MEMORY); }),
            "Failed to open memory file, error=258.\rMay need to make sure memory is read-write");
  EXPECT_EQ(ErrorOf([&] { LoadWave(session_, nullptr, 0, LOAD_FROM_MEMORY); }),
            "Failed to open memory file, error=259.\rMay need to make sure memory is read-write");
}

TEST_F(Loading, ReleasingAWaveTakesItOutOfEveryQueueAndTheHeldRequests) {
  Activate(session_, true);
  ClaimChannel(session_, 2, CHANNEL_FIRST_N);
  LoadedWave* wave = FromMemory(Wave(1, 11025, 8, Bytes(20000, 200)));
  LoadedWave* other = FromMemory(Wave(1, 11025, 8, Bytes(100, 60)));

  int ends = 0;
  platform::ReceiverHandle notify = platform::CreateReceiver([&](const platform::Message& m) {
    if (m.id == kEndOfPlayMessage) ++ends;
  });
  PlayRequest request;
  request.session = session_;
  request.wave = wave;
  request.notify = notify;
  mixer::Play(&request);
  request.channel = 1;
  mixer::Play(&request);
  request.flags = PLAY_HOLD;
  mixer::Play(&request);
  request.wave = other;
  mixer::Play(&request);
  EXPECT_EQ(FreeNodes(), kNodeCount - 4);

  ReleaseWave(session_, wave);
  EXPECT_EQ(FreeNodes(), kNodeCount - 1);  // only the held request for the other wave is left
  EXPECT_EQ(session_->channel_head[0], nullptr);
  EXPECT_EQ(session_->channel_head[1], nullptr);
  ASSERT_NE(session_->pending_tail, nullptr);
  EXPECT_EQ(session_->pending_tail->wave, other);
  EXPECT_EQ(session_->pending_tail->next, session_->pending_tail);

  // The held request still starts with the next one; nothing of the released
  // wave is reported as ended.
  request.flags = 0;
  mixer::Play(&request);
  while (device_.Advance(4096) > 0) platform::DispatchPostedMessages();
  platform::DispatchPostedMessages();
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(FreeNodes(), kNodeCount);
  ReleaseWave(session_, other);
  platform::DestroyReceiver(notify);

  EXPECT_EQ(ErrorOf([&] { ReleaseWave(session_, nullptr); }), "The given pointer was not valid");
}

}  // namespace

}  // namespace mixer
