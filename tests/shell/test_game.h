#pragma once
// A game window started up from a throw-away program folder, on a virtual
// clock and a virtual sound device, with the dialog boxes answered by the test.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/core/clock.h"
#include "platform/files/paths.h"
#include "platform/loop/close_request.h"
#include "platform/loop/messages.h"
#include "platform/window/dialogs.h"
#include "shell/game_probe.h"
#include "shell/game_window.h"
#include "shell/launch_game.h"
#include "support/let_play.h"
#include "support/test_program_folder.h"
#include "world/game_state.h"
#include "world/random.h"

class TestGame {
 public:
  TestGame() {
    // A fresh program: nothing of an earlier test's game, its record's place,
    // a click it left or a close it asked for.
    shell::ResetProgramState();
    platform::ResetCloseRequestState();
    platform::SetProgramFolder(folder.Folder());
    platform::SetAudioOutput(&device);
    platform::SetDialogHook([this](platform::DialogKind kind, const std::string& text) {
      boxes.push_back((kind == platform::DialogKind::Error ? "error: " : "question: ") + text);
      return answer;
    });
  }
  ~TestGame() {
    window.reset();
    platform::SetAudioOutput(nullptr);
    platform::SetDialogHook(nullptr);
  }

  // Builds the window and runs its start-up, as the program entry does.
  shell::GameProbe Start() {
    window = shell::LaunchGame();
    Probe().Cues().record = true;
    world::SetRandomSeed(7);
    return Probe();
  }

  // What the test does to the window and reads from it.
  shell::GameProbe Probe() { return shell::GameProbe(*window); }

  // One idle tick every 30 ms of virtual time, for `ms` milliseconds.
  void RunIdle(platform::Millis ms) {
    for (platform::Millis t = 0; t < ms; t += 30) {
      clock.Advance(30);
      Probe().IdleTick();
    }
  }

  // Lets the device play `bytes`, a little at a time, handling the posted
  // messages in between as the loop would; the time passes even when it is
  // silent.
  void Hear(uint32_t bytes) { support::LetPlay(device, bytes, {.step = 256, .until_silent = false}); }

  test_folder::ProgramFolder folder;
  platform::VirtualAudioOutput device;
  platform::VirtualClock clock;
  std::unique_ptr<shell::GameWindow> window;
  std::vector<std::string> boxes;  // every box shown, "error: ..." or "question: ..."
  platform::DialogAnswer answer = platform::DialogAnswer::No;
};
