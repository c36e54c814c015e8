/*
 * Runs the game in virtual time, with a virtual sound card and no window, and writes its state as
 * one JSON object per frame. A script is first parsed into inputs sorted by time. RunSim then
 * advances in steps of kIdleStep; at each step the card plays, due inputs are applied and the
 * form's timer handlers are called. The form reports a frame through on_frame, which reads the
 * global game and effects. Those globals, the dialog hook and the sound service are shared by the
 * whole process, so two runs must not overlap.
 */
#include "shell/sim_driver.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "effects/effect_table.h"
#include "effects/form2.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/wave_out.h"
#include "shell/form1.h"
#include "world/game_state.h"

namespace {

// Virtual milliseconds per pass of the run loop. An input takes effect at the first step at or
// after its time: one at 31 ms is applied at 60.
constexpr int64_t kIdleStep = 30;
// Has to stay a multiple of kIdleStep: the loop tests for exact multiples of it and would
// otherwise skip some.
constexpr int64_t kTitleStep = 60;
// Where a scripted click lands on the play field; the game ignores the place.
constexpr int kClickX = 200;
constexpr int kClickY = 150;

SimScriptError LineError(const std::string& file, int line, const std::string& what) {
  return SimScriptError(file + ":" + std::to_string(line) + ": " + what);
}

bool ParseMillis(const std::string& word, int64_t& ms) {
  // Fifteen digits fit well within 64 bits, so std::stoll below cannot overflow. Signs, fractions
  // and units are refused by the digit test.
  if (word.empty() || word.size() > 15) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  ms = std::stoll(word);
  return true;
}

void AppendEscaped(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Builds one JSON object from left to right. Key writes the opening brace before the first field
// and a comma before later ones; Finish adds only the closing brace, so at least one field has to
// come before it.
class JsonLine {
 public:
  // Callers widen integers with int64_t{...} because a plain int would be ambiguous between this
  // overload and the bool one. A string literal as the value would pick bool, so text has to be
  // passed as a std::string.
  void Field(const char* name, int64_t value) {
    Key(name);
    text_ += std::to_string(value);
  }
  void Field(const char* name, bool value) {
    Key(name);
    text_ += value ? "true" : "false";
  }
  void Field(const char* name, const std::string& value) {
    Key(name);
    AppendEscaped(text_, value);
  }
  // The value goes in unescaped, so it must already be complete JSON, such as the arrays built by
  // the functions below.
  void Raw(const char* name, const std::string& json) {
    Key(name);
    text_ += json;
  }
  std::string Finish() { return text_ + "}"; }

 private:
  void Key(const char* name) {
    text_ += first_ ? "{" : ",";
    first_ = false;
    AppendEscaped(text_, name);
    text_ += ':';
  }
  std::string text_;
  bool first_ = true;
};

std::string ObjectsJson() {
  std::string out = "[";
  bool first = true;
  for (int slot = 0; slot < kObjectCount; ++slot) {
    const GameObject& o = game.objects[slot];
    // An age below 1 marks a slot that is not in use. Because such slots are left out, each entry
    // carries its slot number; its place in the array says nothing.
    if (o.age < 1) continue;
    JsonLine j;
    j.Field("slot", int64_t{slot});
    j.Field("kind", int64_t{o.kind});
    j.Field("x", int64_t{o.x});
    j.Field("y", int64_t{o.y});
    j.Field("vx", int64_t{o.vx});
    j.Field("vy", int64_t{o.vy});
    j.Field("hittable", int64_t{o.hittable});
    j.Field("age", int64_t{o.age});
    if (!first) out += ',';
    first = false;
    out += j.Finish();
  }
  return out + "]";
}

std::string EffectsJson() {
  std::string out = "[";
  bool first = true;
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    if (effects.effect_age[slot] < 1) continue;
    JsonLine j;
    j.Field("slot", int64_t{slot});
    j.Field("kind", int64_t{effects.effect_kind[slot]});
    j.Field("age", int64_t{effects.effect_age[slot]});
    j.Field("x", int64_t{effects.effect_x[slot]});
    j.Field("y", int64_t{effects.effect_y[slot]});
    j.Field("text", effects.effect_text[slot]);
    if (!first) out += ',';
    first = false;
    out += j.Finish();
  }
  return out + "]";
}

std::string CuesJson(const std::vector<std::string>& cues) {
  std::string out = "[";
  for (size_t i = 0; i < cues.size(); ++i) {
    if (i > 0) out += ',';
    AppendEscaped(out, cues[i]);
  }
  return out + "]";
}

// The resident memory of this process in KiB (VmRSS), or -1 when unknown.
int64_t ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      try {
        // For "VmRSS:   5120 kB" the conversion skips the blanks, stops at the unit and gives
        // 5120.
        return std::stoll(line.substr(6));
      } catch (const std::exception&) {
        return -1;
      }
    }
  }
  return -1;
}

std::string FrameJson(TForm1& form, int64_t frame, int64_t ms, int64_t round) {
  const tmy& my = game.my;
  JsonLine j;
  j.Field("frame", frame);
  j.Field("ms", ms);
  j.Field("tick", int64_t{game.tick});
  j.Field("round_seconds", int64_t{game.round_seconds});
  j.Field("round_over", form.round_over);
  j.Field("score", int64_t{my.score});
  j.Field("hi_score", int64_t{my.hi_score});
  j.Field("combo", int64_t{my.combo});
  j.Field("combo_timer", int64_t{game.combo_timer});
  j.Field("lives", int64_t{my.lives});
  j.Field("bombs", int64_t{my.bombs});
  j.Field("hero_y", int64_t{my.hero_y});
  j.Field("hero_vy", int64_t{my.hero_vy});
  j.Field("hero_state", int64_t{my.hero_state});
  j.Field("jump_phase", int64_t{my.jump_phase});
  j.Field("jump_request", int64_t{game.jump_request});
  std::string last_three = "[";
  for (size_t i = 0; i < game.last_three.size(); ++i) {
    if (i > 0) last_three += ',';
    last_three += std::to_string(game.last_three[i]);
  }
  j.Raw("last_three", last_three + "]");
  j.Field("ground_slide_x", int64_t{game.ground_slide_x});
  j.Field("time_text_x", int64_t{game.time_text_x});
  j.Field("score_text_x", int64_t{game.score_text_x});
  j.Field("combo_text_x", int64_t{game.combo_text_x});
  j.Field("caption", form.Caption());
  j.Raw("objects", ObjectsJson());
  // TakeCues empties the form's list, so a cue shows up in one frame's line only. It has to be
  // called once per frame, and it works only while record_cues is set.
  j.Raw("cues", CuesJson(form.TakeCues()));
  j.Field("live_waves", int64_t{form.LiveWaves()});
  // A scripted run keeps round at 0, so its lines leave out the memory figure, which would differ
  // between otherwise equal runs.
  if (round > 0) {
    j.Field("round", round);
    j.Field("rss_kb", ResidentKib());
  }
  j.Raw("effects", EffectsJson());
  return j.Finish();
}

platform::MouseButton ButtonNamed(const std::string& name, bool& ok) {
  ok = true;
  if (name == "left") return platform::MouseButton::Left;
  if (name == "middle") return platform::MouseButton::Middle;
  if (name == "right") return platform::MouseButton::Right;
  ok = false;
  return platform::MouseButton::Left;
}

}  // namespace

// Each line holds a time, an input and that input's own words, as in "1500 key enter yes". Blank
// lines and comments are skipped but still counted, so that errors name the right line. The first
// bad line throws, and no inputs are returned.
std::vector<SimInput> ParseSimScript(std::istream& in, const std::string& file_name) {
  std::vector<SimInput> inputs;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;

    SimInput input;
    input.line = line;
    if (!ParseMillis(w[0], input.ms)) {
      throw LineError(file_name, line, "expected a time in milliseconds, found '" + w[0] + "'");
    }
    if (w.size() < 2) throw LineError(file_name, line, "the time is not followed by an input");
    const std::string& what = w[1];
    // The number of words a complete input has, time included. For "90 start now" it stays 2, so
    // the third word is reported as unexpected.
    size_t expected = 2;
    if (what == "start") {
      input.kind = SimInput::Kind::Start;
    } else if (what == "close") {
      input.kind = SimInput::Kind::Close;
    } else if (what == "click") {
      input.kind = SimInput::Kind::Click;
      // Stays false when the button is missing, so that case gets the same message as an unknown
      // name.
      bool ok = false;
      if (w.size() >= 3) input.button = ButtonNamed(w[2], ok);
      if (!ok) throw LineError(file_name, line, "click needs left, middle or right");
      expected = 3;
    } else if (what == "key") {
      input.kind = SimInput::Kind::Key;
      if (w.size() < 4 || w[2] != "enter" || (w[3] != "yes" && w[3] != "no")) {
        throw LineError(file_name, line, "expected 'key enter yes' or 'key enter no'");
      }
      input.yes = w[3] == "yes";
      expected = 4;
    } else {
      throw LineError(file_name, line, "unknown input '" + what + "'");
    }
    if (w.size() > expected) {
      throw LineError(file_name, line, "unexpected '" + w[expected] + "' after the input");
    }
    inputs.push_back(input);
  }
  // The loop ends by setting eof and fail on an ordinary file too; only bad tells of a read error.
  if (in.bad()) throw SimScriptError(file_name + ": cannot be read");
  // Inputs are delivered in time order; those of one time in file order.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const SimInput& a, const SimInput& b) { return a.ms < b.ms; });
  return inputs;
}

std::vector<SimInput> ReadSimScript(const std::string& path) {
  // Carriage returns kept by binary mode do no harm, since the parser splits words at any white
  // space.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SimScriptError(path + ": cannot be opened");
  return ParseSimScript(in, path);
}

// Returns 1 when start-up fails or a picture cannot be saved, otherwise 0. Error boxes during the
// run go to `err` but leave the result alone.
int RunSim(const SimOptions& options, std::ostream& out, std::ostream& err) {
  // A fresh program: the game's global state as at program start.
  game = GameWorld{};
  effects = EffectTable{};
  platform::VirtualClock clock;
  const platform::Millis start = clock.now();
  if (!options.folder.empty()) {
    std::string folder = options.folder;
    if (folder.back() != '/') folder += '/';
    platform::SetProgramFolder(folder);
  }

  // Set by each key input just before the key is delivered, so a question raised by that key gets
  // the scripted answer. It holds until the next key input and is No before the first.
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
  // Clears the hook on every way out. It is declared after the variables the hook refers to, and
  // so is destroyed before them, but before the form, whose destruction can still reach the hook.
  struct HookReset {
    ~HookReset() { platform::SetDialogHook(nullptr); }
  } hook_reset;

  // The sound card of the run; it outlives the window that plays on it.
  platform::VirtualWaveOut device;
  device.keep_played = false;  // nobody listens; a long run must not pile up bytes
  platform::SetWaveOutService(&device);
  struct ServiceReset {
    ~ServiceReset() { platform::SetWaveOutService(nullptr); }
  } service_reset;

  platform::Application::SetTitle("ぴよらっく☆");
  std::unique_ptr<TForm1> form;
  try {
    form = std::make_unique<TForm1>();
  } catch (const std::exception& e) {
    err << "piyorakku-sim: start-up failed: " << e.what() << '\n';
    return 1;
  }
  form->record_cues = true;
  platform::Application::CreateForm(*form);
  TForm2 form2;
  platform::Application::CreateForm(form2);
  form->form2 = &form2;
  if (!form->StartedUp()) {
    err << "piyorakku-sim: start-up failed"
        << (first_error.empty() ? std::string() : ": " + first_error) << '\n';
    return 1;
  }
  // Seeded after the forms are built, so random numbers drawn during start-up do not shift those
  // of the play.
  platform::SetRandomSeed(options.seed);

  int status = 0;
  int64_t frame = 0;
  int64_t now_ms = 0;
  int64_t round = 0;  // rounds started, in the clicking mode
  form->on_frame = [&] {
    ++frame;
    out << FrameJson(*form, frame, now_ms, round) << '\n';
    // Goes through the whole list, since several files may ask for the same frame. A failed save
    // changes the exit status without stopping the run.
    for (const auto& [at, file] : options.bmps) {
      if (at != frame) continue;
      try {
        form->cg.picture.SaveToFile(file);
      } catch (const std::exception& e) {
        err << "piyorakku-sim: cannot save the play field to " << file << ": " << e.what() << '\n';
        status = 1;
      }
    }
  };

  // What escapes a handler goes to the error box, and the run goes on.
  auto guarded = [&](auto&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      platform::Application::ShowException(e);
    }
  };

  // The device plays what the virtual time since the last step allows, at
  // the mixing rate, counted from 0 so that no rounding drifts; the loop's
  // posted messages (blocks done, plays ended) are handled as they come.
  const int64_t bytes_per_sec = device.IsOpen() ? device.OpenFormat().avg_bytes_per_sec : 0;
  int64_t bytes_heard = 0;
  auto hear_until = [&](int64_t ms) {
    // At 22050 bytes a second, 30 ms gives 661 bytes and 60 ms gives 1323, so the second step
    // plays 662 and makes up for the fraction cut off in the first. With no open device the target
    // stays 0.
    const int64_t target = ms * bytes_per_sec / 1000;
    while (bytes_heard < target) {
      // Small portions let messages be handled soon after the sound that caused them: 1323 bytes
      // go as 512, 512 and 299.
      const int64_t n = std::min<int64_t>(target - bytes_heard, 512);
      device.Advance(static_cast<uint32_t>(n));
      bytes_heard += n;
      guarded([] {
        while (platform::DispatchPostedMessages() > 0) {
        }
      });
    }
    // Every posted message also pushed an SDL event to wake a waiting loop;
    // there is no window and no loop here, so they are dropped, or SDL's
    // queue would fill up over a long run.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  };

  auto apply = [&](const SimInput& input) {
    switch (input.kind) {
      case SimInput::Kind::Start:
        guarded([&] { form->Button1.Click(); });
        break;
      case SimInput::Kind::Click:
        guarded([&] {
          form->MouseDown(input.button, platform::kShiftNone, kClickX, kClickY);
          form->MouseUp(input.button, platform::kShiftNone, kClickX, kClickY);
        });
        break;
      case SimInput::Kind::Key:
        answer_yes = input.yes;
        guarded([&] { form->KeyDown(platform::kKeyEnter, platform::kShiftNone); });
        break;
      case SimInput::Kind::Close: {
        bool closed = false;
        guarded([&] {
          form->Close();
          // Reached only when Close did not throw. Resetting the form then ends the run, so
          // whoever calls apply has to test `form` before using it again.
          closed = true;
        });
        // A close that failed leaves the window open, as on screen.
        if (closed) form.reset();
        break;
      }
    }
  };

  // The clicking player of the rounds mode: START at once and then a second
  // after each round has ended, a left click every kRoundsClickMs in play.
  const bool rounds_mode = options.rounds > 0;
  // An upper limit, in case a round never ends: 3 rounds stop at 220000 ms at the latest. Normally
  // the loop breaks off earlier, once the last round is over.
  const int64_t end_ms = rounds_mode ? options.rounds * 70000 + 10000 : options.ms;
  int64_t next_click_ms = 0;
  int64_t over_since = -1;  // when the current pause between rounds began

  size_t next = 0;
  // The order within a step matters: the clock is set before anything can read it, and inputs come
  // before the frame handler, so that the frame of this step already shows their effect.
  for (now_ms = 0; now_ms <= end_ms && form; now_ms += kIdleStep) {
    clock.Set(start + now_ms);
    hear_until(now_ms);
    if (rounds_mode) {
      if (!form->round_over) {
        over_since = -1;
        if (now_ms >= next_click_ms) {
          apply({now_ms, SimInput::Kind::Click, platform::MouseButton::Left, false, 0});
          next_click_ms = now_ms + kRoundsClickMs;
        }
      } else {
        // `round` counts rounds started, so reaching the limit while no round is in play means
        // that the last one has ended.
        if (round >= options.rounds) break;  // the last round is over
        if (over_since < 0) over_since = now_ms;
        // The first START needs no pause. If a round is first seen over at 61020 ms, the next
        // START comes at 62040, the first step at least 1000 ms later.
        if (round == 0 || now_ms - over_since >= 1000) {
          ++round;
          apply({now_ms, SimInput::Kind::Start, platform::MouseButton::Left, false, 0});
          over_since = -1;
          next_click_ms = now_ms + kRoundsClickMs;
        }
      }
    }
    // Script inputs are delivered in the rounds mode too, after the clicking player's own. The
    // form is tested each time because a close input may just have destroyed it.
    while (form && next < options.inputs.size() && options.inputs[next].ms <= now_ms) {
      apply(options.inputs[next++]);
    }
    if (!form) break;
    if (now_ms > 0 && now_ms % kTitleStep == 0 && form->Timer1.Enabled()) {
      guarded([&] { form->Timer1Timer(); });
    }
    guarded([&] { form->DXTimer1Timer(0); });
  }
  // The callback is removed first, so that nothing done while the form is destroyed can write
  // another frame.
  if (form) form->on_frame = nullptr;
  form.reset();  // gives up the virtual device before it goes
  return status;
}
