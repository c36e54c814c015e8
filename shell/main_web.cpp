// Program entry of the browser build: the program folder is the data the page
// loads with the program, the record folder the browser's own storage. A tab
// can be closed without notice, so what the game saves before its close (the
// record at every round's end and at a reset) is kept in that storage at once.
// Then the message loop, which gives the browser control whenever it waits.
#include <SDL.h>

#include <exception>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/audio/page_audio_watch.h"
#include "platform/files/browser_storage.h"
#include "platform/files/paths.h"
#include "platform/core/page_turn.h"
#include "platform/window/application.h"
#include "records/game_folders.h"
#include "shell/launch_game.h"

namespace {

constexpr const char kProgramFolder[] = "/game/";
constexpr const char kRecordFolder[] = "/record";
constexpr const char kReportName[] = "成績.txt";

// Keeps what the game saved in the browser's storage and offers the report
// below the game.
void KeepSaved() {
  platform::PersistFolders();
  platform::OfferDownload(records::ReportFilePath(), kReportName);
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
  platform::OfferDownload(place.report_path, kReportName);
}

}  // namespace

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

  window->SetScale(1);
  platform::Application::Run(*window);
  window.reset();
  platform::SetAudioOutput(nullptr);
  platform::Application::Shutdown();
  return 0;
}
