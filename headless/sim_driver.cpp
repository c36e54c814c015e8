#include "headless/sim_driver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <ostream>

#include "effects/effect_table.h"
#include "headless/sim_frame_json.h"
#include "platform/audio/audio_output.h"
#include "platform/core/clock.h"
#include "platform/files/paths.h"
#include "platform/loop/close_request.h"
#include "platform/loop/event_filter.h"
#include "platform/loop/loop_wait.h"
#include "platform/loop/messages.h"
#include "platform/loop/timers.h"
#include "platform/window/application.h"
#include "platform/window/dialogs.h"
#include "platform/window/form.h"
#include "records/game_folders.h"
#include "shell/game_probe.h"
#include "shell/game_window.h"
#include "shell/launch_game.h"
#include "world/game_state.h"
#include "world/random.h"

namespace headless {

namespace {

constexpr int64_t kIdleStep = 30;
// Where a scripted click lands on the play field; the game ignores the place.
constexpr int kClickX = 200;
constexpr int kClickY = 150;

}  // namespace

int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
  // A fresh program: the game's global state as at program start. A close
  // request stays: a stop signal that came as the driver started is the run's.
  world::ResetState();
  effects::ResetState();
  records::ResetRecordState();
  platform::ResetLoopWaitState();
  platform::ResetEventFilterState();
  platform::ResetDialogState();
  platform::VirtualClock clock;
  const platform::Millis start = clock.now();
  if (!options.folder.empty()) {
    std::string folder = options.folder;
    if (folder.back() != '/') folder += '/';
    platform::SetProgramFolder(folder);
  }

  bool answer_yes = false;
  std::string first_error;
  platform::SetDialogHook([&](platform::DialogKind kind, const std::string& text) {
    if (kind == platform::DialogKind::Error) {
      err << "piyorakku-sim: error box: " << text << '\n';
      if (first_error.empty()) first_error = text;
      return platform::DialogAnswer::Closed;
    }
    return answer_yes ? platform::DialogAnswer::Yes : platform::DialogAnswer::No;
  });
  struct HookReset {
    ~HookReset() { platform::SetDialogHook(nullptr); }
  } hook_reset;

  // The sound card of the run; it outlives the window that plays on it.
  platform::VirtualAudioOutput device;
  device.keep_played = false;  // nobody listens; a long run must not pile up bytes
  platform::SetAudioOutput(&device);
  struct ServiceReset {
    ~ServiceReset() { platform::SetAudioOutput(nullptr); }
  } service_reset;

  std::unique_ptr<shell::GameWindow> window;
  try {
    window = shell::LaunchGame();
  } catch (const std::exception& e) {
    err << "piyorakku-sim: start-up failed: " << e.what() << '\n';
    return 1;
  }
  // Used while the window lives; a close destroys both.
  shell::GameProbe probe(*window);
  probe.Cues().record = true;
  probe.SetSaveEveryRound(false);  // a run saves at a close only, so that runs repeat
  if (!window->StartedUp()) {
    err << "piyorakku-sim: start-up failed"
        << (first_error.empty() ? std::string() : ": " + first_error) << '\n';
    return 1;
  }
  world::SetRandomSeed(options.seed);

  int status = 0;
  int64_t frame = 0;
  int64_t now_ms = 0;
  int64_t round = 0;  // rounds started, in the clicking mode
  // Frame 0 is the play field as the run leaves it: the title, before any round.
  auto save_bmps = [&](int64_t of_frame) {
    for (const auto& [at, file] : options.bmps) {
      if (at != of_frame) continue;
      try {
        probe.PlayField().SaveToFile(file);
      } catch (const std::exception& e) {
        err << "piyorakku-sim: cannot save the play field to " << file << ": " << e.what() << '\n';
        status = 1;
      }
    }
  };
  probe.SetOnFrame([&] {
    ++frame;
    out << FrameJson(probe, frame, now_ms, round) << '\n';
    save_bmps(frame);
  });

  // The device plays what the virtual time since the last step allows, at
  // the mixing rate, counted from 0 so that no rounding drifts; the loop's
  // posted messages (blocks done, plays ended) are handled as they come.
  const int64_t bytes_per_sec = device.IsOpen() ? device.OpenFormat().BytesPerSecond() : 0;
  int64_t bytes_heard = 0;
  auto hear_until = [&](int64_t ms) {
    const int64_t target = ms * bytes_per_sec / 1000;
    while (bytes_heard < target) {
      const int64_t n = std::min<int64_t>(target - bytes_heard, 512);
      device.Advance(static_cast<uint32_t>(n));
      bytes_heard += n;
      platform::Application::RunGuarded([] {
        while (platform::DispatchPostedMessages() > 0) {
        }
      });
    }
    // Posting also woke the loop, which does not run here.
    platform::Application::DiscardPendingEvents();
  };

  auto apply = [&](const SimInput& input) {
    switch (input.kind) {
      case SimInput::Kind::Start:
        platform::Application::RunGuarded([&] { probe.PressStart(); });
        break;
      case SimInput::Kind::Click:
        platform::Application::RunGuarded([&] {
          probe.Click(input.button, kClickX, kClickY);
        });
        break;
      case SimInput::Kind::Key:
        answer_yes = input.yes;
        platform::Application::RunGuarded([&] { probe.PressKey(platform::Key::Enter); });
        break;
      case SimInput::Kind::Close: {
        bool closed = false;
        platform::Application::RunGuarded([&] {
          window->Close();
          closed = true;
        });
        // A close that failed leaves the window open, as on screen; one
        // whose save failed ends the run with status 1, as the game does.
        if (closed && window->SaveFailed()) status = 1;
        if (closed) window.reset();
        break;
      }
    }
  };

  // The clicking player of the rounds mode: START at once and then a second
  // after each round has ended, a left click every kRoundsClickMs in play.
  const bool rounds_mode = options.rounds > 0;
  const int64_t end_ms = rounds_mode ? options.rounds * 70000 + 10000 : options.ms;
  int64_t next_click_ms = 0;
  int64_t over_since = -1;  // when the current pause between rounds began

  size_t next = 0;
  for (now_ms = 0; now_ms <= end_ms && window; now_ms += kIdleStep) {
    clock.Set(start + now_ms);
    hear_until(now_ms);
    if (rounds_mode) {
      if (!probe.RoundOver()) {
        over_since = -1;
        if (now_ms >= next_click_ms) {
          apply({now_ms, SimInput::Kind::Click, platform::MouseButton::Left, false, 0});
          next_click_ms = now_ms + kRoundsClickMs;
        }
      } else {
        if (round >= options.rounds) break;  // the last round is over
        if (over_since < 0) over_since = now_ms;
        if (round == 0 || now_ms - over_since >= 1000) {
          ++round;
          apply({now_ms, SimInput::Kind::Start, platform::MouseButton::Left, false, 0});
          over_since = -1;
          next_click_ms = now_ms + kRoundsClickMs;
        }
      }
    }
    while (window && next < options.inputs.size() && options.inputs[next].ms <= now_ms) {
      apply(options.inputs[next++]);
    }
    // SIGINT or SIGTERM: the run ends as the game does, closed the normal way.
    if (window && platform::TakeCloseRequest()) {
      apply({now_ms, SimInput::Kind::Close, platform::MouseButton::Left, false, 0});
    }
    if (!window) break;
    // The window's timers as the loop runs them when it is idle: the title
    // timer every 60 ms while enabled, then the idle timer every 30 ms.
    platform::Application::RunGuarded([] { platform::RunDueTimers(true); });
  }
  if (window) {
    probe.SetOnFrame(nullptr);
    save_bmps(0);
  }
  window.reset();  // gives up the virtual device before it goes
  return status;
}

}  // namespace headless
