/*
 * Exercises a queue that carries typed messages to receivers and runs raised signals. Posting,
 * from whichever thread, only queues; DispatchPostedMessages then runs the handlers inside the
 * caller's own call and returns how many deliveries it made, a signal's run counting as one. The
 * queue is shared by the whole process, so the fixture drains it before each test and destroys the
 * receivers made through it afterwards. The later tests cover handlers that post, destroy or throw
 * in mid-dispatch, several posting threads, and how a post ends the loop's sleep.
 */
#include "platform/loop/messages.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/loop/loop_wait.h"

namespace platform {
namespace {

// The messages these tests post: an id, and which thread posted it.
struct Note {
  uint32_t id = 0;
  // Index of the poster's own list in the many-threads test; 0 everywhere else.
  uint32_t thread = 0;
};
using MessageHandler = std::function<void(const Note&)>;
using ReceiverHandle = Address<Note>;

// Records what each receiver got, as (receiver tag, message id) pairs.
struct Log {
  // Kept in delivery order, so one comparison checks order across receivers as well as content.
  // Handlers from For hold a pointer to this Log, which must therefore outlive every dispatch that
  // can reach them.
  std::vector<std::pair<int, uint32_t>> got;
  MessageHandler For(int tag) {
    return [this, tag](const Note& m) { got.push_back({tag, m.id}); };
  }
};

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { DispatchPostedMessages(); }  // nothing left over from other tests
  // Handlers capture locals of the test body by reference, and those are gone by now, so the
  // receivers are destroyed without another dispatch.
  void TearDown() override {
    for (ReceiverHandle r : made_) DestroyReceiver(r);
  }
  ReceiverHandle Make(MessageHandler handler) {
    made_.push_back(CreateReceiver<Note>(std::move(handler)));
    return made_.back();
  }
  std::vector<ReceiverHandle> made_;
};

TEST_F(MessagesTest, DeliversInPostingOrderAcrossReceivers) {
  Log log;
  ReceiverHandle a = Make(log.For(1));
  ReceiverHandle b = Make(log.For(2));
  EXPECT_TRUE(Post(a, Note{10, 0}));
  EXPECT_TRUE(Post(b, Note{11, 0}));
  EXPECT_TRUE(Post(a, Note{12, 0}));
  EXPECT_TRUE(log.got.empty()) << "posting must not deliver";
  EXPECT_EQ(DispatchPostedMessages(), 3);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 10}, {2, 11}, {1, 12}}));
  EXPECT_EQ(DispatchPostedMessages(), 0);
}

TEST_F(MessagesTest, CarriesItsTypeWholeAndOnlyToItsOwnType) {
  struct Pointed {
    int32_t channel;
    const int* object;
  };
  Pointed seen{};
  // Make takes only Note handlers, so this receiver is created directly and has to be destroyed by
  // hand below.
  const Address<Pointed> r = CreateReceiver<Pointed>([&](const Pointed& m) { seen = m; });
  const int object = 0;
  EXPECT_TRUE(Post(r, Pointed{7, &object}));
  // A receiver of another type under the same number takes nothing.
  EXPECT_FALSE(Post(Address<Note>{r.id}, Note{1, 0}));
  // One, not two: the refused post left nothing in the queue.
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(seen.channel, 7);
  EXPECT_EQ(seen.object, &object);
  DestroyReceiver(r);
}

TEST_F(MessagesTest, SignalRaisedAnyNumberOfTimesRunsOncePerDispatchBeforeTheQueue) {
  Log log;
  ReceiverHandle r = Make(log.For(1));
  int ran = 0;
  LoopSignal signal([&] {
    ++ran;
    Post(r, Note{2, 0});  // delivered in the same dispatch
  });
  Post(r, Note{1, 0});
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) signal.Raise();
  });
  // Joined before dispatching, so that all 100 raises fall before the one run; a raise landing
  // after it would make the signal run again.
  other.join();
  EXPECT_EQ(ran, 0) << "raising runs nothing";
  // Three is one signal run plus notes 1 and 2. Note 2 is posted by the signal's handler, which
  // runs before the queue is delivered, yet it lands behind note 1, which was already waiting.
  EXPECT_EQ(DispatchPostedMessages(), 3);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 1}, {1, 2}}));
  EXPECT_EQ(DispatchPostedMessages(), 0) << "lowered once delivered";
}

TEST_F(MessagesTest, UnknownOrDestroyedReceiverRefusesPosts) {
  EXPECT_FALSE(Post(ReceiverHandle{}, Note{1, 0}));
  ReceiverHandle r = CreateReceiver<Note>([](const Note&) {});
  DestroyReceiver(r);
  EXPECT_FALSE(Post(r, Note{1, 0}));
  DestroyReceiver(r);  // twice is harmless
  ReceiverHandle next = Make([](const Note&) {});
  // If the number were reused at once, a stale handle would quietly reach the new receiver.
  EXPECT_NE(next, r) << "a destroyed receiver's handle must not come back at once";
  EXPECT_TRUE(next);
}

TEST_F(MessagesTest, MessagesOfReceiverDestroyedAfterPostingAreDropped) {
  Log log;
  ReceiverHandle keep = Make(log.For(1));
  ReceiverHandle gone = CreateReceiver<Note>(log.For(2));
  Post(gone, Note{1, 0});
  Post(keep, Note{2, 0});
  DestroyReceiver(gone);
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 2}}));
}

TEST_F(MessagesTest, HandlersMayPostAndDestroyWhileDispatching) {
  Log log;
  ReceiverHandle victim = CreateReceiver<Note>(log.For(3));
  // The handler needs its own handle, which exists only once Make returns, so it captures this
  // variable and finds it filled in by the time it runs.
  ReceiverHandle self;
  ReceiverHandle actor = Make([&](const Note& m) {
    log.got.push_back({1, m.id});
    if (m.id == 1) {
      Post(self, Note{99, 0});  // waits for the next dispatch
      DestroyReceiver(victim);      // its waiting message is skipped
    }
  });
  self = actor;
  // A handler that destroys its own receiver while it runs.
  ReceiverHandle suicidal;
  suicidal = CreateReceiver<Note>([&](const Note& m) {
    DestroyReceiver(suicidal);
    // Uses a capture after the receiver is destroyed, so the running handler must be kept alive
    // until it returns.
    log.got.push_back({4, m.id});
  });
  Post(actor, Note{1, 0});
  Post(victim, Note{2, 0});
  Post(suicidal, Note{5, 0});
  Post(suicidal, Note{6, 0});
  // Notes 1 and 5 count. Note 2 is skipped because its receiver was destroyed by note 1, note 6
  // because note 5 destroyed its own, and 99 waits.
  EXPECT_EQ(DispatchPostedMessages(), 2);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 1}, {4, 5}}));
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(log.got.back(), (std::pair<int, uint32_t>{1, 99}));
}

TEST_F(MessagesTest, ExceptionReachesCallerAndKeepsTheRestWaiting) {
  Log log;
  ReceiverHandle thrower = Make([](const Note&) { throw std::runtime_error("boom"); });
  ReceiverHandle quiet = Make(log.For(1));
  Post(thrower, Note{1, 0});
  Post(quiet, Note{2, 0});
  EXPECT_THROW(DispatchPostedMessages(), std::runtime_error);
  Post(quiet, Note{3, 0});
  // Notes 2 and 3: the message whose handler threw is used up, not retried, and note 2 keeps its
  // place ahead of the later post.
  EXPECT_EQ(DispatchPostedMessages(), 2);
  EXPECT_EQ(log.got, (std::vector<std::pair<int, uint32_t>>{{1, 2}, {1, 3}}));
}

// A sound device's watcher tells a refill (queued while a signal or a
// message is delivered) from a new play by this; a handler that threw must
// not leave it set.
TEST_F(MessagesTest, TellsWhetherASignalOrAMessageIsBeingDelivered) {
  std::vector<bool> inside;
  LoopSignal signal([&] { inside.push_back(DispatchingPostedMessages()); });
  ReceiverHandle watcher = Make([&](const Note& m) {
    inside.push_back(DispatchingPostedMessages());
    if (m.id == 2) throw std::runtime_error("boom");
  });
  EXPECT_FALSE(DispatchingPostedMessages());
  signal.Raise();
  Post(watcher, Note{1, 0});
  Post(watcher, Note{2, 0});
  EXPECT_THROW(DispatchPostedMessages(), std::runtime_error);
  EXPECT_FALSE(DispatchingPostedMessages());
  // One entry each from the signal, note 1 and note 2, which records its value before throwing.
  EXPECT_EQ(inside, (std::vector<bool>{true, true, true}));
}

TEST_F(MessagesTest, PostsFromOtherThreadsArriveInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr uint32_t kEach = 2000;
  std::vector<std::vector<uint32_t>> got(kThreads);
  // Needs no lock: the posting threads only post, and this handler runs on the dispatching thread
  // alone.
  ReceiverHandle r = Make([&](const Note& m) { got[m.thread].push_back(m.id); });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([r, t] {
      for (uint32_t i = 0; i < kEach; ++i) Post(r, Note{i, static_cast<uint32_t>(t)});
    });
  }
  // Dispatch while the others are still posting.
  int delivered = 0;
  // Bounds the loop, so a lost message fails the count below instead of hanging the test.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (delivered < kThreads * static_cast<int>(kEach) &&
         std::chrono::steady_clock::now() < deadline) {
    delivered += DispatchPostedMessages();
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread.join();
  delivered += DispatchPostedMessages();
  EXPECT_EQ(delivered, kThreads * static_cast<int>(kEach));
  for (std::size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), kEach);
    // Id i at index i, with the size already checked, rules out loss, duplicates and reordering
    // within a thread.
    for (uint32_t i = 0; i < kEach; ++i) ASSERT_EQ(got[t][i], i) << "thread " << t;
  }
}

TEST_F(MessagesTest, PostFromAnotherThreadWakesASleepingLoop) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  int got = 0;
  ReceiverHandle r = Make([&](const Note&) { ++got; });
  std::thread poster([r] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Post(r, Note{1, 0});
  });
  // Without the wake-up this sleeps the whole 20 seconds and fails.
  const Millis deadline = Now() + 20'000;
  WaitForWork(deadline);
  poster.join();
  EXPECT_LT(Now(), deadline);
  // The wait itself delivers nothing; the message that ended it is still queued here.
  EXPECT_EQ(DispatchPostedMessages(), 1);
  EXPECT_EQ(got, 1);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(MessagesTest, ALongRunOfPostsLeavesSdlsQueueAlone) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ReceiverHandle r = Make([](const Note&) {});
  for (uint32_t i = 0; i < 100; ++i) Post(r, Note{i, 0});
  // With a null buffer, peeking just counts the queued events and removes none.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0)
      << "posts made while the loop runs must not fill SDL's event queue";
  EXPECT_EQ(DispatchPostedMessages(), 100);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace platform
