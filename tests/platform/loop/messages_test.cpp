#include "platform/loop/messages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Records what each receiver got, as (receiver tag, message id) pairs.
struct Log {
  std::vector<std::pair<int, uint32_t>> got;
  MessageHandler For(int tag) {
    return [this, tag](const Message& m) { got.push_back({tag, m.id}); };
  }
};

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { DispatchPostedMessages(); }  // nothing left over from other tests
  void TearDown() override {
    for (ReceiverHandle r : made_) DestroyReceiver(r);
  }
  ReceiverHandle Make(MessageHandler handler) {
    made_.push_back(CreateReceiver(std::move(handler)));
    return made_.back();
  }
  std::vector<ReceiverHandle> made_;
};

TEST_F(MessagesTest, DeliversInPostingOrderAcrossReceivers) {
  Log log;
  ReceiverHandle a = Make(log.For(1));
  ReceiverHandle b = Make(log.For(2));
  EXPECT_TRUE(Post(a, 10, 0, 0));
  EXPECT_TRUE(Post(b, 11, 0, 0));
  EXPECT_TRUE(Post(a, 12, 0, 0));
  EXPECT_TRUE(log.got.empty()) << "posting must not deliver";
  EXPECT_EQ(DispatchPostedMessages(), 3);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 10}, {2, 11}, {1, 12}}));
  EXPECT_EQ(DispatchPostedMessages(), 0);
}

TEST_F(MessagesTest, CarriesBothParameters) {
  Message seen{};
  ReceiverHandle r = Make([&](const Message& m) { seen = m; });
  int object = 0;
  Post(r, 957, 7, reinterpret_cast<uintptr_t>(&object));
  DispatchPostedMessages();
  EXPECT_EQ(seen.id, 957u);
  EXPECT_EQ(seen.first, 7u);
  EXPECT_EQ(seen.second, reinterpret_cast<uintptr_t>(&object));
}

TEST_F(MessagesTest, UnknownOrDestroyedReceiverRefusesPosts) {
  EXPECT_FALSE(Post(0, 1, 0, 0));
  ReceiverHandle r = CreateReceiver([](const Message&) {});
  DestroyReceiver(r);
  EXPECT_FALSE(Post(r, 1, 0, 0));
  DestroyReceiver(r);  // twice is harmless
  ReceiverHandle next = Make([](const Message&) {});
  EXPECT_NE(next, r) << "a destroyed receiver's handle must not come back at once";
  EXPECT_NE(next, 0u);
}

TEST_F(MessagesTest, MessagesOfReceiverDestroyedAfterPostingAreDropped) {
  Log log;
  ReceiverHandle keep = Make(log.For(1));
  ReceiverHandle gone = CreateReceiver(log.For(2));
  Post(gone, 1, 0, 0);
  Post(keep, 2, 0, 0);
  DestroyReceiver(gone);
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 2}}));
}

TEST_F(MessagesTest, HandlersMayPostAndDestroyWhileDispatching) {
  Log log;
  ReceiverHandle victim = CreateReceiver(log.For(3));
  ReceiverHandle self = 0;
  ReceiverHandle actor = Make([&](const Message& m) {
    log.got.push_back({1, m.id});
    if (m.id == 1) {
      Post(self, 99, 0, 0);  // waits for the next dispatch
      DestroyReceiver(victim);      // its waiting message is skipped
    }
  });
  self = actor;
  // A handler that destroys its own receiver while it runs.
  ReceiverHandle suicidal = 0;
  suicidal = CreateReceiver([&](const Message& m) {
    DestroyReceiver(suicidal);
    log.got.push_back({4, m.id});
  });
  Post(actor, 1, 0, 0);
  Post(victim, 2, 0, 0);
  Post(suicidal, 5, 0, 0);
  Post(suicidal, 6, 0, 0);
  EXPECT_EQ(DispatchPostedMessages(), 2);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 1}, {4, 5}}));
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(log.got.back(), (std::pair<int, uint32_t>{1, 99}));
}

TEST_F(MessagesTest, ExceptionReachesCallerAndKeepsTheRestWaiting) {
  Log log;
  ReceiverHandle thrower = Make([](const Message&) { throw std::runtime_error("boom"); });
  ReceiverHandle quiet = Make(log.For(1));
  Post(thrower, 1, 0, 0);
  Post(quiet, 2, 0, 0);
  EXPECT_THROW(DispatchPostedMessages(), std::runtime_error);
  Post(quiet, 3, 0, 0);
  EXPECT_EQ(DispatchPostedMessages(), 2);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 2}, {1, 3}}));
}

TEST_F(MessagesTest, PostsFromOtherThreadsArriveInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr uint32_t kEach = 2000;
  std::vector<std::vector<uint32_t>> got(kThreads);
  ReceiverHandle r = Make([&](const Message& m) { got[m.first].push_back(m.id); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([r, t] {
      for (uint32_t i = 0; i < kEach; ++i) Post(r, i, t, 0);
    });
  }
  // Dispatch while the others are still posting.
  int delivered = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (delivered < kThreads * static_cast<int>(kEach) &&
         std::chrono::steady_clock::now() < deadline) {
    delivered += DispatchPostedMessages();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  delivered += DispatchPostedMessages();
  EXPECT_EQ(delivered, kThreads * static_cast<int>(kEach));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), kEach);
    for (uint32_t i = 0; i < kEach; ++i) ASSERT_EQ(got[t][i], i) << "thread " << t;
  }
}

TEST_F(MessagesTest, PostFromAnotherThreadWakesALoopSleepingInSdl) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  int got = 0;
  ReceiverHandle r = Make([&](const Message&) { ++got; });
  std::thread poster([r] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Post(r, 1, 0, 0);
  });
  // Without the wake-up this sleeps the whole 20 seconds and fails.
  SDL_Event event;
  int woken = SDL_WaitEventTimeout(&event, 20000);
  poster.join();
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(got, 1);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(MessagesTest, OneWakeUpPerBatchOfPosts) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const auto waiting = [] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); };
  ReceiverHandle r = Make([](const Message&) {});
  for (uint32_t i = 0; i < 100; ++i) Post(r, i, 0, 0);
  EXPECT_EQ(waiting(), 1) << "a long run must not fill SDL's event queue";
  EXPECT_EQ(DispatchPostedMessages(), 100);
  Post(r, 1, 0, 0);
  EXPECT_EQ(waiting(), 2) << "the first post after a dispatch wakes the loop again";
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  DispatchPostedMessages();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace platform
