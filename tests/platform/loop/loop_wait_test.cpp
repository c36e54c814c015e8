#include "platform/loop/loop_wait.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr Millis kLongWait = 20'000;  // a wait nothing ended runs into this

// Waits with `act` run on another thread 50 ms in; true when the wait ended
// before its long deadline.
bool WaitEndedBy(const std::function<void()>& act) {
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    act();
  });
  const Millis deadline = Now() + kLongWait;
  WaitForWork(deadline);
  other.join();
  return Now() < deadline;
}

// What a display sends: a byte into the pipe that stands in for its connection.
void SendFromDisplay(int display_write_end) {
  const char byte = 1;
  ASSERT_EQ(::write(display_write_end, &byte, 1), 1);
}

// The two ways the loop sleeps: on a display connection of its own (a pipe
// stands in for it), or in SDL when there is none.
enum class Sleep { OnConnection, InSdl };

class LoopWaitTest : public ::testing::TestWithParam<Sleep> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_EQ(::pipe(display_), 0);
    ResetLoopWaitState();  // wake-ups left by earlier tests
    if (GetParam() == Sleep::OnConnection) WaitOnDisplay({display_[0], [] { return false; }});
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    WaitOnDisplay({});
    ::close(display_[0]);
    ::close(display_[1]);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }

  int display_[2] = {-1, -1};
};

TEST_P(LoopWaitTest, AWakeUpFromAnotherThreadEndsTheWait) { EXPECT_TRUE(WaitEndedBy(WakeLoop)); }

TEST_P(LoopWaitTest, WakeUpsBeforeTheWaitComeToOne) {
  for (int i = 0; i < 3; ++i) WakeLoop();
  const Millis far = Now() + kLongWait;
  WaitForWork(far);
  EXPECT_LT(Now(), far) << "a wake-up made before the wait must end it";
  // The next wait sleeps until its deadline: nothing of the three is left.
  const Millis soon = Now() + 60;
  WaitForWork(soon);
  EXPECT_GE(Now(), soon);
}

TEST_P(LoopWaitTest, AnEventAlreadyQueuedEndsTheWaitAndStaysForTheLoop) {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  const Millis far = Now() + kLongWait;
  WaitForWork(far);
  EXPECT_LT(Now(), far);
  EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT), 1);
}

// A thread that must not wait (the audio callback) wakes a loop asleep in
// SDL without entering SDL's event queue: SDL runs its event watches on the
// pushing thread, and none runs on the waking one.
TEST_P(LoopWaitTest, AWakeUpPushesNothingOnTheWakingThread) {
  struct Pushes {
    std::mutex lock;
    std::vector<std::thread::id> threads;
  } pushes;
  const SDL_EventFilter watch = [](void* data, SDL_Event*) {
    auto* p = static_cast<Pushes*>(data);
    std::lock_guard guard(p->lock);
    p->threads.push_back(std::this_thread::get_id());
    return 1;
  };
  SDL_AddEventWatch(watch, &pushes);
  std::thread::id waker;
  EXPECT_TRUE(WaitEndedBy([&] {
    waker = std::this_thread::get_id();
    WakeLoop();
  }));
  SDL_DelEventWatch(watch, &pushes);
  std::lock_guard guard(pushes.lock);
  EXPECT_EQ(std::count(pushes.threads.begin(), pushes.threads.end(), waker), 0);
  if (GetParam() == Sleep::InSdl) {
    EXPECT_FALSE(pushes.threads.empty()) << "the wake-up came as an SDL event";
  }
}

INSTANTIATE_TEST_SUITE_P(Sleeps, LoopWaitTest, ::testing::Values(Sleep::OnConnection, Sleep::InSdl),
                         [](const auto& instance) { return instance.param == Sleep::OnConnection ? "OnConnection" : "InSdl"; });

TEST(LoopWaitOnConnection, WhatTheDisplaySendsEndsTheWait) {
  int display[2];
  ASSERT_EQ(::pipe(display), 0);
  WaitOnDisplay({display[0], [] { return false; }});
  EXPECT_TRUE(WaitEndedBy([&] { SendFromDisplay(display[1]); }));
  WaitOnDisplay({});
  ::close(display[0]);
  ::close(display[1]);
}

TEST(LoopWaitOnConnection, EventsReadAheadAreFetchedBeforeSleeping) {
  // A connection that read events ahead leaves its descriptor quiet: the
  // wait must ask before sleeping on it. This one's events are one pushed.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  int display[2];
  ASSERT_EQ(::pipe(display), 0);
  static bool asked = false;
  asked = false;
  WaitOnDisplay({display[0], [] {
                   asked = true;
                   SDL_Event event{};
                   event.type = SDL_USEREVENT;
                   SDL_PushEvent(&event);
                   return true;
                 }});
  const Millis deadline = Now() + kLongWait;
  WaitForWork(deadline);
  EXPECT_TRUE(asked);
  EXPECT_LT(Now(), deadline);
  WaitOnDisplay({});
  ::close(display[0]);
  ::close(display[1]);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Once reset, what an earlier game left reaches no later one: its wake-ups
// would end the next game's first wait at once, and a display it lost would
// keep the loop from hearing the next game's display.
TEST(LoopWaitReset, NoWakeUpNorLostDisplayOfAnEarlierGameIsLeft) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  int display[2];
  ASSERT_EQ(::pipe(display), 0);
  WaitOnDisplay({display[0], [] { return false; }});
  ForgetDisplay();
  WakeLoop();
  ResetLoopWaitState();

  WaitOnDisplay({display[0], [] { return false; }});
  const Millis soon = Now() + 60;
  WaitForWork(soon);
  EXPECT_GE(Now(), soon) << "a wake-up of the earlier game ended the wait";
  EXPECT_TRUE(WaitEndedBy([&] { SendFromDisplay(display[1]); })) << "the display was not heard";
  WaitOnDisplay({});
  ::close(display[0]);
  ::close(display[1]);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace platform
