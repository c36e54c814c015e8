// mixer-play FILE...: plays each wave file on a channel of its own through
// the mixer component on the real sound device, all starting together, and
// exits when every play has reported its end. It is how a person hears the
// mixer. Everything runs on this one thread: the platform's loop sleeps until
// the device gives blocks back, then the mixer refills.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "mixer/sound_mixer.h"
#include "platform/loop/messages.h"
#include "platform/window/application.h"

namespace {

constexpr int kMaxFiles = 8;  // one channel each

int Fail(const std::string& message) {
  std::fprintf(stderr, "mixer-play: %s\n", message.c_str());
  return 1;
}

int Play(const std::vector<std::string>& files) {
  mixer::SoundMixer mix;
  mix.Activate();
  mix.ClaimFirstChannels(static_cast<int32_t>(files.size()));

  std::vector<mixer::Sound> sounds;
  for (const std::string& file : files) {
    try {
      sounds.push_back(mix.LoadFile(file));
    } catch (const mixer::Error& e) {
      // The mixer names the file only when it cannot open it.
      const std::string message = e.what();
      if (message.find(file) != std::string::npos) throw;
      throw mixer::Error(file + ": " + message);
    }
  }

  size_t finished = 0;
  const auto inbox = platform::CreateReceiver<mixer::PlayEnded>([&](const mixer::PlayEnded& ended) {
    ++finished;
    std::printf("channel %d finished: %s\n", ended.channel.number,
                files[static_cast<size_t>(ended.channel.number)].c_str());
  });
  struct Destroy {
    platform::Address<mixer::PlayEnded> handle;
    ~Destroy() { platform::DestroyReceiver(handle); }
  } destroy{inbox};

  // Held plays start together with the last one, in the same block.
  for (size_t i = 0; i < sounds.size(); ++i) {
    mixer::PlayOptions options;
    options.hold = i + 1 < sounds.size();
    options.notify = inbox;
    mix.Play(mixer::Channel{static_cast<int32_t>(i)}, sounds[i], options);
  }

  if (!platform::Application::RunUntil([&] { return finished == files.size(); })) return Fail("interrupted");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mixer-play FILE...\n");
    return 2;
  }
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.size() > static_cast<size_t>(kMaxFiles)) {
    return Fail("at most " + std::to_string(kMaxFiles) + " files, one per channel");
  }
  try {
    platform::Application::Initialize();
  } catch (const std::exception& e) {
    return Fail(std::string("cannot start SDL: ") + e.what());
  }
  int result;
  try {
    result = Play(files);
  } catch (const std::exception& e) {
    result = Fail(e.what());
  }
  platform::Application::Shutdown();
  return result;
}
