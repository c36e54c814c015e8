// Program entry of the browser build: the program folder is the data the page
// loads with the program, the record folder the browser's own storage. A tab
// can be closed without notice, so what the game saves before its close (the
// record at every round's end and at a reset) is kept in that storage at once.
// Then the message loop, which gives the browser control whenever it waits.
// The page asks for replays to be watched through piyo_watch.
#include <SDL.h>
#include <emscripten.h>

#include <exception>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/audio/page_audio_watch.h"
#include "platform/files/browser_storage.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/core/page_turn.h"
#include "platform/loop/messages.h"
#include "platform/window/application.h"
#include "records/game_folders.h"
#include "shell/launch_game.h"
#include "shell/replay_watch.h"

namespace {

constexpr const char kProgramFolder[] = "/game/";
constexpr const char kRecordFolder[] = "/record";
constexpr const char kReportName[] = "成績.txt";
constexpr const char kBestRoundName[] = "best-round.replay";
constexpr const char kLastRoundName[] = "last-round.replay";
// Where the page puts a replay file the player opens, and its name.
constexpr const char kOpenedReplay[] = "/tmp/opened.replay";
constexpr const char kOpenedReplayName[] = "/tmp/opened.replay.name";
constexpr std::size_t kLongestShownName = 255;

// Offers the results report and the kept rounds below the game, as they are now.
void OfferSaved() {
  platform::OfferDownload(records::ReportFilePath(), kReportName);
  platform::OfferDownload(records::BestRoundReplayPath(), kBestRoundName);
  platform::OfferDownload(records::LastRoundReplayPath(), kLastRoundName);
}

// Keeps what the game saved in the browser's storage and offers it below the game.
void KeepSaved() {
  platform::PersistFolders();
  OfferSaved();
}

// What the page asks of the watch, as page.js numbers it.
enum class WatchAsk : int32_t { Best = 1, Last = 2, Opened = 3, Speed = 4, Seek = 5, Stop = 6 };
struct WatchRequest {
  WatchAsk ask;
  int32_t value;  // the speed, or the second to jump to
};
// What the page reads of the watch, as page.js numbers it.
enum class WatchReading : int { Watching = 0, Second = 1, Seconds = 2, Speed = 3, Finished = 4, Verified = 5 };

shell::GameWindow* g_window = nullptr;
platform::Address<WatchRequest> g_watch_requests;

// On the loop: a replay that cannot be watched fails with its reason, which
// the loop shows in the error box.
void AnswerWatchRequest(const WatchRequest& request) {
  if (g_window == nullptr) return;
  shell::ReplayWatch* watched = g_window->Watched();
  switch (request.ask) {
    case WatchAsk::Best:
      g_window->Watch(shell::ReadReplayToWatch(records::BestRoundReplayPath(), request.value));
      break;
    case WatchAsk::Last:
      g_window->Watch(shell::ReadReplayToWatch(records::LastRoundReplayPath(), request.value));
      break;
    case WatchAsk::Opened: {
      // The name is only shown; the page wrote the file's bytes to a place of its own.
      const platform::RegularFileRead name = platform::ReadRegularFile(kOpenedReplayName, kLongestShownName);
      g_window->Watch(shell::ReadReplayToWatch(kOpenedReplay, request.value, name.read ? name.bytes : ""));
      break;
    }
    case WatchAsk::Speed:
      if (watched) watched->SetSpeed(request.value);
      break;
    case WatchAsk::Seek:
      if (watched) watched->Seek(request.value, *g_window);
      break;
    case WatchAsk::Stop: g_window->StopWatching(); break;
  }
}

void SettleWebFolders() {
  platform::SetProgramFolder(kProgramFolder);
  try {
    platform::MountPersistentFolder(kRecordFolder);
  } catch (const std::exception& e) {
    platform::Application::ShowException(e);
  }
  const records::RecordPlace place{std::string(kRecordFolder) + "/my.dat",
                                   std::string(kRecordFolder) + "/" + kReportName, true};
  records::PrepareRecordPlace(place, platform::ProgramPath("dat/my.dat"));
  records::UseRecordPlace(place);
  OfferSaved();
}

}  // namespace

// The page's requests: taken in order on the game's loop.
extern "C" EMSCRIPTEN_KEEPALIVE void piyo_watch(int ask, int value) {
  platform::Post(g_watch_requests, WatchRequest{static_cast<WatchAsk>(ask), value});
}

extern "C" EMSCRIPTEN_KEEPALIVE int piyo_watch_state(int which) {
  shell::ReplayWatch* watched = g_window ? g_window->Watched() : nullptr;
  if (watched == nullptr) return 0;
  switch (static_cast<WatchReading>(which)) {
    case WatchReading::Watching: return 1;
    case WatchReading::Second: return watched->Second();
    case WatchReading::Seconds: return watched->Seconds();
    case WatchReading::Speed: return watched->Speed();
    case WatchReading::Finished: return watched->Finished() ? 1 : 0;
    case WatchReading::Verified: return watched->Verified() ? 1 : 0;
  }
  return 0;
}

int main() {
  // The page scales the canvas itself, by whole factors of the device's pixels.
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  // Touches become clicks in the page (a tap, a two-finger tap), not in SDL.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  shell::SetGameTitle();
  try {
    platform::Application::Initialize();
  } catch (const std::exception& e) {
    platform::Application::ShowException(e);
    return 1;
  }
  const std::unique_ptr<platform::AudioOutput> sound = platform::MakeSdlAudioOutput(platform::PageAudioWatch());
  platform::SetAudioOutput(sound.get());
  // The start is several steps, each with a turn of the page's after it, so
  // that the page answers while the game starts.
  platform::GiveThePageATurn();

  std::unique_ptr<shell::GameWindow> window;
  try {
    SettleWebFolders();
    platform::GiveThePageATurn();
    window = shell::LaunchGame();
  } catch (const std::exception& e) {
    platform::Application::ShowException(e);
  }
  if (!window || !window->StartedUp()) return 1;
  platform::GiveThePageATurn();

  // What the game saves before its close (a round's end, a reset) goes to the
  // browser's storage at once: a tab can be closed without notice.
  window->SetOnSaved(KeepSaved);
  g_window = window.get();
  g_watch_requests = platform::CreateReceiver<WatchRequest>(AnswerWatchRequest);

  window->SetScale(1);
  platform::Application::Run(*window);
  platform::DestroyReceiver(g_watch_requests);
  g_window = nullptr;
  window.reset();
  platform::SetAudioOutput(nullptr);
  platform::Application::Shutdown();
  return 0;
}
