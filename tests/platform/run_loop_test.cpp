#include "platform/audio_unit/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = RunLoop::Clock;
using std::chrono::milliseconds;
using std::chrono::minutes;

// Far enough in the future that no stall of a loaded machine reaches it during a test.
constexpr auto kFarFuture = std::chrono::hours(1);
// Timeouts that the loop must not reach, and the bounds that tell "returned on idle" from
// "returned at the timeout": guards against a hang, not measurements.
constexpr auto kLongTimeout = minutes(10);
constexpr auto kWellBeforeTheTimeout = minutes(5);

TEST(RunLoopCurrent, IsOnePerThreadAndStable) {
  RunLoop* const here = RunLoop::current();
  EXPECT_EQ(here, RunLoop::current());
  EXPECT_EQ(here, CFRunLoopGetCurrent());

  RunLoop* there = nullptr;
  RunLoop* there_again = nullptr;
  std::thread other([&] {
    there = RunLoop::current();
    there_again = RunLoop::current();
  });
  other.join();
  EXPECT_NE(there, nullptr);
  EXPECT_EQ(there, there_again);
  EXPECT_NE(there, here);
}

TEST(RunLoopRunDue, RunsDueItemsByDueTimeThenPostingOrderAndLeavesFutureOnes) {
  RunLoop loop;
  std::vector<std::string> order;
  const Clock::time_point now = Clock::now();
  loop.post([&] { order.push_back("b1"); }, now - milliseconds(2));
  loop.post([&] { order.push_back("a"); }, now - milliseconds(5));
  loop.post([&] { order.push_back("later"); }, now + kFarFuture);
  loop.post([&] { order.push_back("b2"); }, now - milliseconds(2));
  loop.post([&] { order.push_back("c"); }, now);

  EXPECT_EQ(loop.run_due(), 4u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  EXPECT_FALSE(loop.idle());
  EXPECT_EQ(loop.run_due(), 0u);
  EXPECT_EQ(order.size(), 4u);
}

TEST(RunLoopRunDue, RunsItemsPostedDueDuringTheRunButNotLaterOnes) {
  RunLoop loop;
  std::vector<std::string> order;
  loop.post([&] {
    order.push_back("first");
    // Work runs without the loop locked: posting and asking about the queue are allowed.
    EXPECT_FALSE(loop.idle());
    loop.post([&] { order.push_back("follow-up"); });
    loop.post([&] { order.push_back("much later"); }, Clock::now() + kFarFuture);
  });
  loop.post([&] { order.push_back("second"); });

  EXPECT_EQ(loop.run_due(), 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "follow-up"}));
  EXPECT_FALSE(loop.idle());
}

TEST(RunLoopRunDue, EndsEvenWhenAnItemKeepsRepostingItself) {
  RunLoop loop;
  std::size_t runs = 0;
  bool keep_going = true;
  std::function<void()> repost = [&] {
    ++runs;
    if (keep_going) loop.post(repost);
  };
  loop.post(repost);

  const std::size_t ran = loop.run_due();
  EXPECT_GT(ran, 1u);     // the reposted items that were due ran in the same call
  EXPECT_LT(ran, 1000u);  // ... a bounded number of them
  EXPECT_EQ(ran, runs);
  EXPECT_FALSE(loop.idle());  // ... but the call stopped, with one still queued

  keep_going = false;
  EXPECT_EQ(loop.run_due(), 1u);
  EXPECT_TRUE(loop.idle());
}

TEST(RunLoopRunUntilIdle, WaitsForFutureItemsAndReturnsOnceTheQueueIsEmpty) {
  RunLoop loop;
  std::vector<int> order;
  const Clock::time_point start = Clock::now();
  loop.post([&] { order.push_back(2); }, start + milliseconds(40));
  loop.post([&] { order.push_back(1); }, start + milliseconds(20));

  EXPECT_EQ(loop.run_until_idle(kLongTimeout), 2u);
  const Clock::duration elapsed = Clock::now() - start;
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(loop.idle());
  EXPECT_GE(elapsed, milliseconds(40));
  EXPECT_LT(elapsed, kWellBeforeTheTimeout);  // returned on idle, not at the timeout
}

TEST(RunLoopRunUntilIdle, ReturnsAtOnceWhenNothingIsQueued) {
  RunLoop loop;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(loop.run_until_idle(kLongTimeout), 0u);
  EXPECT_LT(Clock::now() - start, kWellBeforeTheTimeout);
}

TEST(RunLoopRunUntilIdle, StopsAtTheTimeoutLeavingLaterItemsQueued) {
  RunLoop loop;
  bool ran_late_item = false;
  loop.post([&] { ran_late_item = true; }, Clock::now() + kFarFuture);

  const Clock::time_point start = Clock::now();
  EXPECT_EQ(loop.run_until_idle(milliseconds(30)), 0u);
  const Clock::duration elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, milliseconds(30));
  EXPECT_LT(elapsed, kWellBeforeTheTimeout);  // did not wait for the late item
  EXPECT_FALSE(ran_late_item);
  EXPECT_FALSE(loop.idle());
}

TEST(RunLoopRunUntilIdle, StopsAtTheTimeoutWhenAnItemKeepsRepostingItself) {
  RunLoop loop;
  std::atomic<bool> keep_going{true};
  std::size_t runs = 0;
  std::function<void()> repost = [&] {
    ++runs;
    if (keep_going) loop.post(repost, Clock::now() + milliseconds(1));
  };
  loop.post(repost);

  // The queue never empties, so only the timeout ends the call: not before it, and not long
  // after it. (How many items run meanwhile depends on how the thread is scheduled.)
  const Clock::time_point start = Clock::now();
  const std::size_t ran = loop.run_until_idle(milliseconds(50));
  const Clock::duration elapsed = Clock::now() - start;
  EXPECT_GE(ran, 1u);
  EXPECT_EQ(ran, runs);
  EXPECT_GE(elapsed, milliseconds(50));
  EXPECT_LT(elapsed, kWellBeforeTheTimeout);
  EXPECT_FALSE(loop.idle());
  keep_going = false;
  loop.run_until_idle(kLongTimeout);
  EXPECT_TRUE(loop.idle());
}

TEST(RunLoopRunUntilIdle, WakesForItemsPostedFromAnotherThread) {
  RunLoop loop;
  std::atomic<std::thread::id> ran_on{};
  // An item far in the future keeps the loop waiting; the other thread's item drops it, so
  // the call can return only once that item has woken the loop and run.
  const int keeper = 0;
  loop.post([] {}, Clock::now() + kFarFuture, &keeper);
  std::mutex mutex;
  std::condition_variable changed;
  bool pumping = false;
  // The first item tells the other thread that the loop is being pumped.
  loop.post([&] {
    const std::lock_guard<std::mutex> lock(mutex);
    pumping = true;
    changed.notify_all();
  });
  std::thread poster([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return pumping; });
    loop.post([&] {
      ran_on = std::this_thread::get_id();
      loop.cancel(&keeper);
    });
  });

  const Clock::time_point start = Clock::now();
  EXPECT_EQ(loop.run_until_idle(kLongTimeout), 2u);
  EXPECT_LT(Clock::now() - start, kWellBeforeTheTimeout);  // woken, not at the timeout
  poster.join();
  EXPECT_EQ(ran_on.load(), std::this_thread::get_id());  // work runs on the pumping thread
  EXPECT_TRUE(loop.idle());
}

TEST(RunLoopPost, IsSafeFromManyThreadsAtOnce) {
  RunLoop loop;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  std::atomic<int> count{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) loop.post([&] { ++count; });
    });
  }
  for (std::thread& p : posters) p.join();

  EXPECT_EQ(loop.run_until_idle(kLongTimeout), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(count.load(), kThreads * kPerThread);
}

}  // namespace
