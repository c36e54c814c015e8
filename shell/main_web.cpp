// Program entry of the browser build: the program folder is the data the page
// loads with the program, the record folder the browser's own storage. A tab
// can be closed without notice, so what the game saves (the record at every
// round's end) is kept in that storage at once, and a reset is saved and
// kept as well. Then the message loop, which gives the browser control
// whenever it waits.
#include <SDL.h>

#include <exception>
#include <memory>
#include <string>
#include <tuple>

#include "platform/audio/audio_output.h"
#include "platform/audio/page_audio_watch.h"
#include "platform/files/browser_storage.h"
#include "platform/files/paths.h"
#include "platform/window/application.h"
#include "records/game_folders.h"
#include "records/record_file.h"
#include "shell/launch_game.h"
#include "world/game_state.h"

namespace {

constexpr const char kProgramFolder[] = "/game/";
constexpr const char kRecordFolder[] = "/record";
constexpr const char kReportName[] = "成績.txt";

// The record's fields that outlive a round.
auto Bests() {
  const world::PlayerRecord& r = world::game.record;
  return std::make_tuple(r.rounds_played, r.hi_score, r.best_combo, r.best_chain);
}

// Keeps what the game saved in the browser's storage and offers the report
// below the game.
void KeepSaved() {
  platform::PersistFolders();
  platform::OfferDownload(records::ReportFilePath(), kReportName);
}

void SaveAndKeep() {
  try {
    records::SaveRecord(world::game.record);
  } catch (const std::exception& e) {
    platform::Application::ShowException(e);
    return;
  }
  KeepSaved();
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

  std::unique_ptr<shell::GameWindow> window;
  try {
    SettleWebFolders();
    window = shell::LaunchGame();
  } catch (const std::exception& e) {
    platform::Application::ShowException(e);
  }
  if (!window || !window->StartedUp()) return 1;

  // A round ends, and the game saves, in the frame timer's tick; a reset is
  // answered in the key handler, which does not save.
  auto tick = std::move(window->frame_timer.on_timer);
  window->frame_timer.on_timer = [&window, tick] {
    const bool in_play = !window->round_over;
    tick();
    if (in_play && window->round_over) KeepSaved();
  };
  auto key_down = std::move(window->on_key_down);
  window->on_key_down = [key_down](platform::Key key) {
    const auto before = Bests();
    key_down(key);
    if (Bests() != before) SaveAndKeep();
  };

  window->SetScale(1);
  platform::Application::Run(*window);
  window.reset();
  platform::SetAudioOutput(nullptr);
  platform::Application::Shutdown();
  return 0;
}
