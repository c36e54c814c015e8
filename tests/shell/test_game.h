#pragma once
// A main window started up from a throw-away program folder, on a virtual
// clock and a virtual sound device, with the dialog boxes answered by the test.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "effects/form2.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/messages.h"
#include "platform/random.h"
#include "platform/wave_out.h"
#include "shell/form1.h"
#include "shell/test_program_folder.h"
#include "world/game_state.h"

class TestGame {
 public:
  TestGame() {
    game = GameWorld{};
    effects = EffectTable{};
    platform::SetProgramFolder(folder.Folder());
    platform::SetWaveOutService(&device);
    platform::SetDialogHook([this](platform::DialogKind kind, const std::string& text) {
      boxes.push_back((kind == platform::DialogKind::Error ? "error: " : "question: ") + text);
      return answer;
    });
  }
  ~TestGame() {
    form.reset();
    platform::SetWaveOutService(nullptr);
    platform::SetDialogHook(nullptr);
  }

  // Builds the window and runs its start-up, as the program entry does.
  TForm1& Start() {
    form = std::make_unique<TForm1>();
    form->record_cues = true;
    platform::Application::CreateForm(*form);
    form->form2 = &form2;
    platform::SetRandomSeed(7);
    return *form;
  }

  // One idle tick every 30 ms of virtual time, for `ms` milliseconds.
  void RunIdle(platform::Millis ms) {
    for (platform::Millis t = 0; t < ms; t += 30) {
      clock.Advance(30);
      form->DXTimer1Timer(0);
    }
  }

  // Lets the device play `bytes`, a little at a time, handling the posted
  // messages in between as the loop would.
  void Hear(uint32_t bytes) {
    while (bytes > 0) {
      const uint32_t n = std::min<uint32_t>(bytes, 256);
      device.Advance(n);
      while (platform::DispatchPostedMessages() > 0) {
      }
      bytes -= n;
    }
  }

  test_folder::ProgramFolder folder;
  platform::VirtualWaveOut device;
  platform::VirtualClock clock;
  TForm2 form2;
  std::unique_ptr<TForm1> form;
  std::vector<std::string> boxes;  // every box shown, "error: ..." or "question: ..."
  platform::DialogAnswer answer = platform::DialogAnswer::No;
};
