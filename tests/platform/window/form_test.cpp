// Forms, controls, message boxes and the message loop, headless (SDL's dummy
// video driver). The loop runs on the real steady clock with short timers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/loop/close_request.h"
#include "platform/loop/event_filter.h"
#include "platform/loop/loop_wait.h"
#include "platform/loop/messages.h"
#include "platform/loop/timers.h"
#include "platform/window/application.h"
#include "platform/window/controls.h"
#include "platform/window/dialogs.h"
#include "platform/window/form.h"
#include "platform/window/modal_box.h"
#include "platform/window/dialog_box.h"

namespace platform {
namespace {

// The game window's layout, play field and START button below it, with a
// hidden image beside them.
struct GameLayout {
  Form form;
  Image field, hidden;
  Button start;
  std::vector<std::string> events;

  GameLayout() {
    form.SetClientSize(404, 333);
    field.picture.SetSize(400, 300);  // no size of its own: it takes its picture's
    hidden.left = 504;
    hidden.top = 16;
    hidden.picture.SetSize(400, 300);
    hidden.visible = false;
    start.left = 0;
    start.top = 304;
    start.width = 401;
    start.height = 29;
    start.caption = "START";
    form.AddControl(field);
    form.AddControl(hidden);
    form.AddControl(start);
    auto mouse = [this](const char* what) {
      return [this, what](MouseButton b, int x, int y) {
        events.push_back(std::string(what) + " " + std::to_string(static_cast<int>(b)) + " " + std::to_string(x) +
                         "," + std::to_string(y));
      };
    };
    field.on_mouse_down = mouse("field down");
    field.on_mouse_up = mouse("field up");
    hidden.on_mouse_down = mouse("hidden down");
    start.on_click = [this] { events.push_back("START"); };
    form.on_key_down = [this](Key key) { events.push_back(key == Key::Enter ? "Enter" : "Space"); };
  }
};

using Events = std::vector<std::string>;

TEST(Form, MouseGoesToTheVisibleControlUnderThePointer) {
  GameLayout w;
  w.field.left = 2;
  w.field.top = 3;
  w.form.MouseDown(MouseButton::Right, 12, 23);
  // Released outside every control: the image that took the press gets the release.
  w.form.MouseUp(MouseButton::Right, 700, 5);
  // Over the hidden image, and below the field: nobody.
  w.form.MouseDown(MouseButton::Left, 600, 100);
  w.form.MouseUp(MouseButton::Left, 600, 100);
  w.form.MouseDown(MouseButton::Middle, 100, 303);
  w.form.MouseUp(MouseButton::Middle, 100, 303);
  EXPECT_EQ(w.events, (Events{"field down 1 10,20", "field up 1 698,2"}));
}

TEST(Form, ButtonClickIsPressAndReleaseOverItThenEnterAndSpacePressIt) {
  GameLayout w;
  w.form.KeyDown(Key::Enter);  // no focus yet: the form's handler sees Enter
  w.form.MouseDown(MouseButton::Left, 10, 310);
  w.form.MouseUp(MouseButton::Left, 10, 200);  // released off the button: no click
  w.form.MouseDown(MouseButton::Right, 10, 310);
  w.form.MouseUp(MouseButton::Right, 10, 310);  // only the left button clicks
  EXPECT_EQ(w.form.FocusedControl(), nullptr);
  EXPECT_EQ(w.events, (Events{"Enter"}));

  w.form.MouseDown(MouseButton::Left, 400, 332);
  w.form.MouseUp(MouseButton::Left, 399, 320);
  EXPECT_EQ(w.form.FocusedControl(), &w.start);
  // From now on the button has the keys: Enter and Space press it.
  w.form.KeyDown(Key::Enter);
  w.form.KeyDown(Key::Space);
  // Clicks on the play field still reach it; the focus stays.
  w.form.MouseDown(MouseButton::Left, 5, 5);
  w.form.MouseUp(MouseButton::Left, 5, 5);
  w.form.KeyDown(Key::Enter);
  EXPECT_EQ(w.events, (Events{"Enter", "START", "START", "START", "field down 0 5,5", "field up 0 5,5", "START"}));
}

TEST(Form, ARaisingCloseHandlerKeepsTheFormOpen) {
  Form form;
  int attempts = 0;
  form.on_close = [&] {
    if (++attempts == 1) throw Exception("not now");
  };
  EXPECT_THROW(form.Close(), Exception);
  EXPECT_FALSE(form.Closed());
  form.Close();
  EXPECT_TRUE(form.Closed());
  EXPECT_EQ(attempts, 2);
}

// Everything that needs SDL: the boxes, creation and the loop.
struct Loop : ::testing::Test {
  std::vector<std::pair<DialogKind, std::string>> boxes;
  DialogAnswer answer = DialogAnswer::No;

  static void SetUpTestSuite() {
    // Never a real window or a real box here, even when a display is at hand.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Application::Initialize();
    Application::SetTitle("ぴよらっく☆");
  }
  void SetUp() override {
    // A fresh game: nothing of the test before it is left.
    ResetLoopWaitState();
    ResetCloseRequestState();
    ResetEventFilterState();
    ResetDialogState();
    SetDialogHook([this](DialogKind kind, const std::string& text) {
      boxes.emplace_back(kind, text);
      return answer;
    });
  }
  void TearDown() override { SetDialogHook(nullptr); }
};

TEST_F(Loop, BoxesGoToTheHookOrWithoutADisplayToStderr) {
  answer = DialogAnswer::Yes;
  EXPECT_EQ(AskYesNo("初期化しますがよろしいですか？"), DialogAnswer::Yes);
  answer = DialogAnswer::Closed;
  EXPECT_EQ(AskYesNo("again?"), DialogAnswer::Closed);
  ShowErrorBox("broken");
  EXPECT_EQ(boxes, (std::vector<std::pair<DialogKind, std::string>>{
                       {DialogKind::Question, "初期化しますがよろしいですか？"},
                       {DialogKind::Question, "again?"},
                       {DialogKind::Error, "broken"}}));

  SetDialogHook(nullptr);
  EXPECT_FALSE(HasDisplay());
  EXPECT_EQ(AskYesNo("yes?"), DialogAnswer::No);
  ::testing::internal::CaptureStderr();
  Application::ShowException(Exception("Cannot load picture \"x.bmp\": gone"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ぴよらっく☆"), std::string::npos) << err;
  EXPECT_NE(err.find("Cannot load picture \"x.bmp\": gone"), std::string::npos) << err;
}

TEST_F(Loop, CreationShowsAnEscapingErrorAndGoesOn) {
  int destroyed = 0;
  {
    Form form;
    form.on_create = [] { throw Exception("Cannot load picture \"/game/cg/bak.bmp\": missing"); };
    form.on_destroy = [&] { ++destroyed; };
    Application::CreateForm(form);
    EXPECT_EQ(boxes, (std::vector<std::pair<DialogKind, std::string>>{
                         {DialogKind::Error, "Cannot load picture \"/game/cg/bak.bmp\": missing"}}));
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);  // a created form is destroyed with its handler
}

// Fails the test and ends the loop if it runs for too long.
struct Watchdog {
  Timer timer;
  Watchdog() {
    timer.SetInterval(5000);
    timer.on_timer = [] {
      ADD_FAILURE() << "the loop did not end";
      Application::Terminate();
    };
  }
};

TEST_F(Loop, AnErrorEscapingATimerIsShownAndTheLoopGoesOnUntilClosed) {
  Watchdog watchdog;
  GameLayout w;
  int closes = 0, destroys = 0, ticks = 0;
  w.form.on_close = [&] { ++closes; };
  w.form.on_destroy = [&] { ++destroys; };
  Timer timer;
  timer.SetInterval(5);
  timer.on_timer = [&] {
    ++ticks;
    w.field.canvas().FillRect(0, 0, 10, 10);  // presenting after a tick draws into the window
    if (ticks == 1) throw Exception("boom");
    if (ticks == 3) w.form.Close();
  };
  Application::CreateForm(w.form);
  Application::Run(w.form);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(destroys, 1);
  EXPECT_EQ(boxes, (std::vector<std::pair<DialogKind, std::string>>{{DialogKind::Error, "boom"}}));
}

// A main form whose window cannot open runs nothing: the error box says why,
// the form is destroyed unclosed, and Run says it failed, so that the program
// ends with a failure instead of a success. One that opens says so too.
TEST_F(Loop, AWindowThatCannotOpenEndsTheLoopAsAFailure) {
  Watchdog watchdog;
  struct Case {
    int width;
    bool opens;
  };
  for (const Case& c : {Case{404, true}, Case{20000, false}}) {
    SCOPED_TRACE(c.width);
    boxes.clear();
    GameLayout w;
    w.form.SetClientSize(c.width, 333);
    int closes = 0, destroys = 0;
    w.form.on_close = [&] { ++closes; };
    w.form.on_destroy = [&] { ++destroys; };
    Timer closer;
    closer.SetInterval(5);
    closer.on_timer = [&] { w.form.Close(); };
    Application::CreateForm(w.form);
    EXPECT_EQ(Application::Run(w.form), c.opens);
    EXPECT_EQ(closes, c.opens ? 1 : 0);
    EXPECT_EQ(destroys, 1);
    if (c.opens) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].second.rfind("Cannot open the window: ", 0), 0u) << boxes[0].second;
    }
  }
}

TEST_F(Loop, PostedMessagesArriveAndTerminateEndsTheLoopFromAnotherThread) {
  Watchdog watchdog;
  GameLayout w;
  int closes = 0, destroys = 0;
  w.form.on_close = [&] { ++closes; };
  w.form.on_destroy = [&] { ++destroys; };
  std::vector<uint32_t> delivered;
  std::atomic<int> handled{0};
  struct Numbered {
    uint32_t id;
  };
  const Address<Numbered> receiver = CreateReceiver<Numbered>([&](const Numbered& m) {
    delivered.push_back(m.id);
    ++handled;
    if (m.id == 2) throw Exception("posted boom");
  });
  Application::CreateForm(w.form);
  std::thread other([&] {
    // No timer is due meanwhile: the loop sleeps until these wake it. The
    // loop is told to end only once it has handled them (the watchdog bounds
    // the wait), so a slow machine cannot end it first.
    for (uint32_t id : {1u, 2u, 3u}) Post(receiver, Numbered{id});
    while (handled < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Application::Terminate();
  });
  Application::Run(w.form);
  other.join();
  DestroyReceiver(receiver);
  EXPECT_EQ(delivered, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(boxes, (std::vector<std::pair<DialogKind, std::string>>{{DialogKind::Error, "posted boom"}}));
  EXPECT_EQ(closes, 0);  // ended, not closed
  EXPECT_EQ(destroys, 1);
}

// Input as the window delivers it: a click of an SDL mouse button at client
// pixel (x, y), a key, the window's close button.
void PushClick(uint8_t button, int x, int y) {
  for (const uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event click{};
    click.type = type;
    click.button.button = button;
    click.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    click.button.x = x;
    click.button.y = y;
    SDL_PushEvent(&click);
  }
}

// `repeat`: the key is held, and this is the display's repeat of its press.
void PushKey(SDL_Keycode key, bool repeat = false) {
  SDL_Event press{};
  press.type = SDL_KEYDOWN;
  press.key.state = SDL_PRESSED;
  press.key.repeat = repeat ? 1 : 0;
  press.key.keysym.sym = key;
  SDL_PushEvent(&press);
}

void PushCloseButton() {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
}

// SIGINT, SIGTERM and the window's close button all close the main form
// through its close handler.
TEST_F(Loop, SignalsAndTheCloseButtonCloseTheMainFormTheNormalWay) {
  const std::vector<std::pair<const char*, std::function<void(Form&)>>> ways{
      {"SIGTERM", [](Form&) { std::raise(SIGTERM); }},
      {"SIGINT", [](Form&) { std::raise(SIGINT); }},
      {"close button", [](Form&) { PushCloseButton(); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    Watchdog watchdog;
    GameLayout w;
    int closes = 0, destroys = 0;
    w.form.on_close = [&] { ++closes; };
    w.form.on_destroy = [&] { ++destroys; };
    Timer timer;
    timer.SetInterval(5);
    timer.on_timer = [&, close = close] {
      timer.SetEnabled(false);
      close(w.form);
    };
    Application::CreateForm(w.form);
    Application::Run(w.form);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroys, 1);
    EXPECT_TRUE(w.form.Closed());
  }
}

// Runs the loop on a game layout with a 5 ms timer: `first` on its first
// tick, `second` on its second, and the form closes on the third. Returns
// what the form heard.
Events RunTwoTicks(const std::function<void()>& first, const std::function<void()>& second) {
  Watchdog watchdog;
  GameLayout w;
  Timer timer;
  timer.SetInterval(5);
  int ticks = 0;
  timer.on_timer = [&] {
    if (++ticks == 1) first();
    if (ticks == 2) second();
    if (ticks == 3) w.form.Close();
  };
  Application::CreateForm(w.form);
  Application::Run(w.form);
  return w.events;
}

// The window hands the form its own keys: both Enter keys and Space; the
// rest never reach it.
TEST_F(Loop, TheFormHearsEnterAndSpaceOnly) {
  const Events heard = RunTwoTicks(
      [] {
        for (SDL_Keycode key : {SDLK_RETURN, SDLK_a, SDLK_F1, SDLK_KP_ENTER, SDLK_ESCAPE, SDLK_SPACE}) PushKey(key);
      },
      [] {});
  EXPECT_EQ(heard, (Events{"Enter", "Enter", "Space"}));
}

// The reset question laid out over `form`, and a game layout shown in a
// window at scale 1, where client and window pixels are one.
DialogBox ResetQuestion(const Form& form) {
  return DialogBox(DialogKind::Question, "ぴよらっく☆", "初期化しますがよろしいですか？", form.ClientWidth(),
                   form.ClientHeight());
}

struct ShownLayout : GameLayout {
  ShownLayout() {
    form.SetScale(1);
    form.Show();
  }
};

// Fails the test and ends a box's loop that runs for too long. No timer runs
// under a box, so this watchdog is a thread of its own.
class ModalWatchdog {
 public:
  ModalWatchdog()
      : thread_([this](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          wake_.wait_for(lock, stop, std::chrono::seconds(5), [] { return false; });
          if (stop.stop_requested()) return;
          ADD_FAILURE() << "the box's loop did not end";
          Application::Terminate();
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;  // last: it starts once the rest is there, and is joined first
};

struct Numbered {
  int id;
};

// The question over a shown form, as the window delivers the player's input:
// the loop runs until the box has its answer, the form underneath hears
// nothing meanwhile, and what came after the answer stays queued for the
// main loop.
TEST_F(Loop, AQuestionBoxTakesTheWindowsInputUntilAnswered) {
  struct Case {
    const char* what;
    std::function<void(const DialogBox&)> input;
    DialogAnswer answer;
  };
  auto click = [](const Button& b) { PushClick(SDL_BUTTON_LEFT, b.left + b.width / 2, b.top + b.height / 2); };
  const Case cases[] = {
      {"Escape", [](const DialogBox&) { PushKey(SDLK_ESCAPE); }, DialogAnswer::No},
      {"Enter on Yes", [](const DialogBox&) { PushKey(SDLK_LEFT), PushKey(SDLK_KP_ENTER); }, DialogAnswer::No},
      {"a click on Yes", [&](const DialogBox& box) { click(box.ButtonFor(DialogAnswer::Yes)); }, DialogAnswer::Yes},
      {"a held key's repeat, then Yes",
       [](const DialogBox&) { PushKey(SDLK_LEFT), PushKey(SDLK_RETURN, true), PushKey(SDLK_SPACE); },
       DialogAnswer::Yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ModalWatchdog watchdog;
    ShownLayout w;
    DialogBox box = ResetQuestion(w.form);
    // The field lies under the box: a click on the box must not reach it.
    c.input(box);
    PushKey(SDLK_RETURN);  // after the answer: for the main loop
    EXPECT_TRUE(Application::RunModal(w.form, box));
    EXPECT_EQ(box.Answer(), c.answer);
    EXPECT_EQ(w.form.ShownModalBox(), nullptr);
    EXPECT_TRUE(w.events.empty()) << w.events.front();
    SDL_Event left{};
    ASSERT_EQ(SDL_PeepEvents(&left, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
    EXPECT_EQ(left.key.keysym.sym, SDLK_RETURN);
    w.form.Close();
  }
}

// A close request answers the question: made before the box came up or,
// from another thread, while the loop sleeps under it, it ends the box and
// stays pending for the main loop, which closes the game the normal way.
// Posted messages (the sound's) are delivered meanwhile; timers (the game's
// frames) wait.
TEST_F(Loop, ACloseRequestEndsTheQuestionAndStaysPending) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways{
      {"SIGTERM", [] { std::raise(SIGTERM); }},
      {"close button", [] { PushCloseButton(); }},
  };
  for (const bool before : {true, false}) {
    for (const auto& [name, close] : ways) {
      SCOPED_TRACE(std::string(name) + (before ? " before the box" : " under the box"));
      const ModalWatchdog watchdog;
      ShownLayout w;
      DialogBox box = ResetQuestion(w.form);
      int ticks = 0;
      Timer timer;
      timer.SetInterval(1);
      timer.on_timer = [&] { ++ticks; };
      std::vector<int> delivered;
      const Address<Numbered> receiver = CreateReceiver<Numbered>([&](const Numbered& m) { delivered.push_back(m.id); });
      std::thread other;
      if (before) {
        close();
        SDL_PumpEvents();  // the close button's event goes through the filter
      } else {
        other = std::thread([&, close = close] {
          Post(receiver, Numbered{1});
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          close();
        });
      }
      EXPECT_FALSE(Application::RunModal(w.form, box));
      if (other.joinable()) other.join();
      DestroyReceiver(receiver);
      EXPECT_FALSE(box.Done());
      EXPECT_EQ(ticks, 0);
      EXPECT_EQ(delivered, before ? std::vector<int>{} : std::vector<int>{1});
      EXPECT_TRUE(TakeCloseRequest());
      w.form.Close();
    }
  }
}

// An error raised while the question is up (by a posted message's handler)
// shows over it; once closed, the question is back and takes the input again.
TEST_F(Loop, AnErrorBoxOverTheQuestionGivesItBackWhenClosed) {
  const ModalWatchdog watchdog;
  ShownLayout w;
  DialogBox question = ResetQuestion(w.form);
  std::optional<DialogAnswer> error_answer;
  const ModalBox* shown_after_error = nullptr;
  const Address<Numbered> receiver = CreateReceiver<Numbered>([&](const Numbered&) {
    DialogBox error(DialogKind::Error, "ぴよらっく☆", "broken", w.form.ClientWidth(), w.form.ClientHeight());
    PushKey(SDLK_ESCAPE);  // the error box's
    Application::RunModal(w.form, error);
    error_answer = error.Answer();
    shown_after_error = w.form.ShownModalBox();
    PushKey(SDLK_LEFT), PushKey(SDLK_SPACE);  // the question's
  });
  Post(receiver, Numbered{1});
  EXPECT_TRUE(Application::RunModal(w.form, question));
  DestroyReceiver(receiver);
  EXPECT_EQ(error_answer, DialogAnswer::Ok);
  EXPECT_EQ(shown_after_error, &question);
  EXPECT_EQ(question.Answer(), DialogAnswer::Yes);
  EXPECT_TRUE(w.events.empty()) << w.events.front();
  w.form.Close();
}

// Between two ticks of the timers nothing moves, so a click that repeats the
// click before it (the same button at the same place, nothing in between)
// could change nothing: it is dropped before it takes a slot in SDL's queue.
// Anything in between, or a tick, makes the next click count again.
TEST_F(Loop, AClickRepeatedBetweenTwoTicksCountsOnce) {
  auto left = [](int x) { PushClick(SDL_BUTTON_LEFT, x, 150); };
  auto right = [] { PushClick(SDL_BUTTON_RIGHT, 200, 150); };
  auto clicked = [](int button, int x) {
    const std::string where = " " + std::to_string(button) + " " + std::to_string(x) + ",150";
    return Events{"field down" + where, "field up" + where};
  };
  auto join = [](std::initializer_list<Events> parts) {
    Events all;
    for (const Events& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* what;
    std::function<void()> first_tick, second_tick;
    Events expected;
  };
  const Case cases[] = {
      {"a thousand times one click",
       [&] {
         for (int i = 0; i < 1000; ++i) left(200);
       },
       [] {}, clicked(0, 200)},
      {"another button in between",
       [&] {
         left(200), left(200), right(), right(), left(200), left(200);
       },
       [] {}, join({clicked(0, 200), clicked(1, 200), clicked(0, 200)})},
      {"another place", [&] { left(200), left(201), left(201); }, [] {}, join({clicked(0, 200), clicked(0, 201)})},
      {"a key in between", [&] { left(200), PushKey(SDLK_SPACE), left(200); }, [] {},
       join({clicked(0, 200), {"Space"}, clicked(0, 200)})},
      {"a tick in between", [&] { left(200); }, [&] { left(200); }, join({clicked(0, 200), clicked(0, 200)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunTwoTicks(c.first_tick, c.second_tick), c.expected);
  }
}

// Once reset, what an earlier game left reaches no later one: a close
// request nobody took would close the next game's window at once, and a click
// remembered as the last one would make the next game's same first click a
// repeat, dropped.
TEST_F(Loop, TheResetsLeaveNothingOfAnEarlierGame) {
  RequestClose();
  PushClick(SDL_BUTTON_LEFT, 200, 150);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the earlier game ends
  ResetCloseRequestState();
  ResetEventFilterState();
  EXPECT_FALSE(TakeCloseRequest());
  EXPECT_EQ(CloseRequestCount(), 0u);
  PushClick(SDL_BUTTON_LEFT, 200, 150);
  SDL_Event click[2];
  EXPECT_EQ(SDL_PeepEvents(click, 2, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP), 2);
}

// A flood of clicks, more than SDL's queue holds, neither fills the queue nor
// pushes a request to close out of it: the form closes on the first request.
TEST_F(Loop, ACloseRequestOutlastsAFloodOfClicks) {
  constexpr int kClicks = 40000;  // 80,000 events; SDL's queue holds 65,535
  const std::vector<std::pair<const char*, std::function<void()>>> ways{
      {"SIGTERM", [] { std::raise(SIGTERM); }},
      {"close button", [] { PushCloseButton(); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    Watchdog watchdog;
    GameLayout w;
    int closes = 0;
    w.form.on_close = [&] { ++closes; };
    Timer timer;
    timer.SetInterval(5);
    timer.on_timer = [&, close = close] {
      timer.SetEnabled(false);
      for (int i = 0; i < kClicks; ++i) PushClick(SDL_BUTTON_LEFT, 200, 150);
      close();
    };
    Application::CreateForm(w.form);
    Application::Run(w.form);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(w.events.size(), 2u);  // one click: the rest repeated it
  }
}

TEST_F(Loop, IdleTimerTicksFromTheLoopOnlyWhileActive) {
  Watchdog watchdog;
  GameLayout w;
  IdleTimer idle;
  idle.SetInterval(10);
  int idle_ticks = 0;
  Millis first_tick_at = 0, last_tick_at = 0;
  // Three ticks close the form: however slow the machine, they must come,
  // and no sooner than one interval apart.
  idle.on_timer = [&] {
    if (++idle_ticks == 1) first_tick_at = Now();
    last_tick_at = Now();
    if (idle_ticks == 3) w.form.Close();
  };
  Application::CreateForm(w.form);
  Application::SetActive(false);
  Timer activate;
  activate.SetInterval(100);
  int at_activation = -1;
  activate.on_timer = [&] {
    at_activation = idle_ticks;
    activate.SetEnabled(false);
    Application::SetActive(true);
  };
  Application::Run(w.form);
  EXPECT_EQ(at_activation, 0);
  EXPECT_EQ(idle_ticks, 3);
  EXPECT_GE(last_tick_at - first_tick_at, 20);
}

// A closed form lets its window go, and the boxes never belong to a window
// that is gone.
TEST_F(Loop, ClosingAFormDestroysItsWindow) {
  uint32_t first_id = 0;
  {
    GameLayout first;
    first.form.Show();
    first_id = first.form.WindowId();
    ASSERT_NE(SDL_GetWindowFromID(first_id), nullptr);
    EXPECT_EQ(DialogOwner(), &first.form);
    first.form.Close();
    EXPECT_EQ(first.form.WindowId(), 0u);
    EXPECT_EQ(DialogOwner(), nullptr);
  }
  GameLayout second;
  second.form.Show();
  const uint32_t second_id = second.form.WindowId();
  ASSERT_NE(SDL_GetWindowFromID(second_id), nullptr);
  EXPECT_EQ(SDL_GetWindowFromID(first_id), nullptr) << "the first window is gone";
  EXPECT_EQ(DialogOwner(), &second.form) << "the boxes belong to the window that is there";
  second.form.Close();
  EXPECT_EQ(SDL_GetWindowFromID(second_id), nullptr);
}

// SDL's memory running out from its n-th large allocation on, while alive:
// SDL takes its memory through functions a program may replace. Large means
// at least a quarter of a 404 x 333 picture, the size of the window's
// surface and of its picture; counting only those keeps SDL's small
// bookkeeping out of the count.
class SdlMemoryRunsOut {
 public:
  static constexpr size_t kLarge = 404 * 333;
  // `allowed` large allocations succeed, then every one fails; -1: none fails.
  explicit SdlMemoryRunsOut(int allowed) {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    allowed_ = allowed;
    seen_ = 0;
    SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, free_);
  }
  ~SdlMemoryRunsOut() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  SdlMemoryRunsOut(const SdlMemoryRunsOut&) = delete;
  SdlMemoryRunsOut& operator=(const SdlMemoryRunsOut&) = delete;
  static int LargeSeen() { return seen_; }

 private:
  static bool Refused(size_t bytes) {
    if (bytes < kLarge) return false;
    const int n = seen_++;
    return allowed_ >= 0 && n >= allowed_;
  }
  static void* Malloc(size_t bytes) { return Refused(bytes) ? nullptr : malloc_(bytes); }
  static void* Calloc(size_t count, size_t size) { return Refused(count * size) ? nullptr : calloc_(count, size); }
  static void* Realloc(void* p, size_t bytes) { return Refused(bytes) ? nullptr : realloc_(p, bytes); }
  static inline SDL_malloc_func malloc_ = nullptr;
  static inline SDL_calloc_func calloc_ = nullptr;
  static inline SDL_realloc_func realloc_ = nullptr;
  static inline SDL_free_func free_ = nullptr;
  static inline std::atomic<int> allowed_{-1};
  static inline std::atomic<int> seen_{0};
};

// A show that fails half-way, at any large allocation it makes (the window's
// surface for its renderer, its picture), throws and leaves nothing behind:
// no SDL window, no owner for the boxes, the form hidden; the next show works.
TEST_F(Loop, AShowFailingHalfWayLeavesNothingBehind) {
  uint32_t first_id = 0;
  int large = 0;
  {
    GameLayout counted;
    {
      const SdlMemoryRunsOut never(-1);
      counted.form.Show();
      large = SdlMemoryRunsOut::LargeSeen();
    }
    first_id = counted.form.WindowId();
    ASSERT_NE(first_id, 0u);
    counted.form.Close();
  }
  ASSERT_GE(large, 2) << "the renderer's surface and the window's picture";
  for (int allowed = 0; allowed < large; ++allowed) {
    SCOPED_TRACE("memory runs out after " + std::to_string(allowed) + " of " + std::to_string(large) +
                 " large allocations");
    GameLayout w;
    {
      const SdlMemoryRunsOut runs_out(allowed);
      EXPECT_THROW(w.form.Show(), Exception);
    }
    EXPECT_FALSE(w.form.Visible());
    EXPECT_EQ(w.form.WindowId(), 0u);
    EXPECT_EQ(DialogOwner(), nullptr);

    w.form.Show();
    const uint32_t id = w.form.WindowId();
    ASSERT_NE(SDL_GetWindowFromID(id), nullptr) << "the next show works";
    EXPECT_EQ(DialogOwner(), &w.form);
    for (uint32_t other = first_id; other < id; ++other) {
      EXPECT_EQ(SDL_GetWindowFromID(other), nullptr) << "window " << other << " is left";
    }
    w.form.Close();
  }
}

TEST_F(Loop, TheWindowIsDrawnOnlyWhenWhatItShowsChanged) {
  GameLayout w;
  w.form.Show();
  ASSERT_EQ(w.form.PresentCount(), 1u) << "a new window is drawn at once";
  w.form.Present();
  EXPECT_EQ(w.form.PresentCount(), 1u) << "nothing changed";

  struct Change {
    const char* what;
    std::function<void()> change;
    bool redraws;
  };
  const Change changes[] = {
      {"a pixel of a shown picture", [&] { w.field.picture.SetPixel(5, 5, kWhite); }, true},
      {"drawing on a hidden picture", [&] { w.hidden.picture.canvas().FillRect(0, 0, 2, 2); }, false},
      {"a control shown", [&] { w.hidden.visible = true; }, true},
      {"a control moved", [&] { w.hidden.left = 10; }, true},
      {"a caption", [&] { w.start.caption = "STOP"; }, true},
      {"the focus", [&] { w.form.SetFocusedControl(&w.start); }, true},
      {"a button held down", [&] { w.form.MouseDown(MouseButton::Left, 5, 310); }, true},
      {"the window's picture lost", [&] { w.form.Invalidate(); }, true},
  };
  for (const Change& c : changes) {
    const uint64_t before = w.form.PresentCount();
    c.change();
    w.form.Present();
    EXPECT_EQ(w.form.PresentCount(), before + (c.redraws ? 1 : 0)) << c.what;
    w.form.Present();
    EXPECT_EQ(w.form.PresentCount(), before + (c.redraws ? 1 : 0)) << c.what << ", then nothing";
  }

  // The loop: a timer that ticks often but changes nothing costs no drawing;
  // one that draws is shown every time.
  Watchdog watchdog;
  Timer idle_tick, draw, stop;
  idle_tick.SetInterval(2);
  int idle_ticks = 0;
  idle_tick.on_timer = [&] { ++idle_ticks; };
  draw.SetInterval(40);
  int draws = 0;
  draw.on_timer = [&] {
    ++draws;
    w.field.picture.SetPixel(draws, 0, kWhite);
  };
  stop.SetInterval(300);
  stop.on_timer = [&] { w.form.Close(); };
  Application::CreateForm(w.form);
  const uint64_t before = w.form.PresentCount();
  Application::Run(w.form);
  const uint64_t drawn = w.form.PresentCount() - before;
  EXPECT_GE(idle_ticks, 40);
  EXPECT_GE(drawn, static_cast<uint64_t>(draws));
  // A few more for the window manager's exposures at most.
  EXPECT_LE(drawn, static_cast<uint64_t>(draws) + 3);
}

}  // namespace
}  // namespace platform
