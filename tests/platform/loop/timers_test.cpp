// Window timers and the idle-loop timer on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/core/clock.h"
#include "platform/loop/timers.h"

namespace platform {
namespace {

constexpr Millis kStart = 5'000'000;

struct TimersTest : ::testing::Test {
  VirtualClock clock{kStart};
  void SetUp() override { SetApplicationActive(true); }
  void TearDown() override { SetApplicationActive(true); }
  // Advances to `t` (relative to the start) and runs what is due.
  std::optional<Millis> At(Millis t, bool idle = false) {
    clock.Set(kStart + t);
    return RunDueTimers(idle);
  }
};

TEST_F(TimersTest, WindowTimerFiresOnItsDeadlineAndCountsTheNextFromNow) {
  Timer timer;
  timer.SetInterval(60);
  int ticks = 0;
  timer.on_timer = [&] { ++ticks; };
  EXPECT_EQ(NextTimerDeadline(), kStart + 60);
  At(59);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(At(60), kStart + 120);
  EXPECT_EQ(ticks, 1);
  // Late: one tick, not two, and the next interval starts from now.
  EXPECT_EQ(At(250), kStart + 310);
  EXPECT_EQ(ticks, 2);
  At(309);
  EXPECT_EQ(ticks, 2);
  At(310);
  EXPECT_EQ(ticks, 3);
}

TEST_F(TimersTest, EnablingAndNewIntervalsRestartTheTimer) {
  Timer timer;  // 1000 ms and enabled by default
  int ticks = 0;
  timer.on_timer = [&] { ++ticks; };
  EXPECT_EQ(NextTimerDeadline(), kStart + 1000);

  timer.SetEnabled(false);
  EXPECT_EQ(NextTimerDeadline(), std::nullopt);
  At(5000);
  EXPECT_EQ(ticks, 0);

  timer.SetEnabled(true);  // a new interval from now
  EXPECT_EQ(NextTimerDeadline(), kStart + 6000);
  clock.Advance(500);
  timer.SetEnabled(true);  // already enabled: no restart
  EXPECT_EQ(NextTimerDeadline(), kStart + 6000);
  timer.SetInterval(60);  // a new interval restarts it
  EXPECT_EQ(NextTimerDeadline(), kStart + 5560);
  At(5560);
  EXPECT_EQ(ticks, 1);

  timer.SetInterval(0);  // an interval of 0 never fires
  EXPECT_EQ(NextTimerDeadline(), std::nullopt);
  At(100000);
  EXPECT_EQ(ticks, 1);
}

TEST_F(TimersTest, IdleTimerTicksWhenIdleAtLeastItsIntervalApartWhileActive) {
  IdleTimer idle;  // 30 ms
  std::vector<Millis> ticks_at;  // when each tick came
  idle.on_timer = [&] { ticks_at.push_back(Now()); };
  EXPECT_EQ(NextTimerDeadline(), std::optional<Millis>(30));  // never ticked: due at once
  At(0, false);
  EXPECT_TRUE(ticks_at.empty()) << "only from the loop's idle time";
  EXPECT_EQ(At(0, true), kStart + 30);
  EXPECT_EQ(ticks_at.size(), 1u);
  At(29, true);
  EXPECT_EQ(ticks_at.size(), 1u);
  At(30, true);
  EXPECT_EQ(ticks_at.size(), 2u);
  At(125, true);  // three intervals late: one tick, counted from now
  ASSERT_EQ(ticks_at.size(), 3u);
  EXPECT_EQ(ticks_at.back(), kStart + 125);
  EXPECT_EQ(NextTimerDeadline(), kStart + 155);

  SetApplicationActive(false);
  EXPECT_EQ(NextTimerDeadline(), std::nullopt);
  At(1000, true);
  At(2000, true);
  EXPECT_EQ(ticks_at.size(), 3u);
  SetApplicationActive(true);
  At(2000, true);  // back in front: the first idle moment ticks at once
  EXPECT_EQ(ticks_at.size(), 4u);

  idle.SetEnabled(false);
  At(9000, true);
  EXPECT_EQ(ticks_at.size(), 4u);
}

TEST_F(TimersTest, HandlersMayDestroyTimersAndRaise) {
  auto doomed = std::make_unique<Timer>();
  Timer killer, thrower;
  killer.SetInterval(10);
  thrower.SetInterval(10);
  doomed->SetInterval(10);
  int doomed_ticks = 0, thrower_ticks = 0;
  doomed->on_timer = [&] { ++doomed_ticks; };
  killer.on_timer = [&] { doomed.reset(); };
  thrower.on_timer = [&] {
    ++thrower_ticks;
    throw std::runtime_error("boom");
  };
  // The first run ticks doomed (created first), then killer destroys it, then thrower raises.
  EXPECT_THROW(At(10), std::runtime_error);
  EXPECT_EQ(doomed_ticks, 1);
  EXPECT_EQ(doomed, nullptr);
  // The raising timer's next deadline was already moved: nothing spins.
  EXPECT_EQ(NextTimerDeadline(), kStart + 20);
  EXPECT_NO_THROW(At(15));
  EXPECT_EQ(thrower_ticks, 1);
}

TEST(Clock, VirtualClockReplacesTheSteadyClockWhileAlive) {
  const Millis before = Now();
  EXPECT_GT(before, 1'000'000);
  {
    VirtualClock clock(0x1'2345'6789);
    EXPECT_EQ(Now(), 0x1'2345'6789);
    clock.Advance(7);
    EXPECT_EQ(Now(), 0x1'2345'6790);
  }
  EXPECT_GE(Now(), before);
}

}  // namespace
}  // namespace platform
