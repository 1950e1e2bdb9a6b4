#include "platform/audio_unit/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = RunLoop::Clock;
using std::chrono::milliseconds;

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
  loop.post([&] { order.push_back("later"); }, now + std::chrono::seconds(30));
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
    loop.post([&] { order.push_back("much later"); }, Clock::now() + std::chrono::seconds(30));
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

  EXPECT_EQ(loop.run_until_idle(std::chrono::seconds(5)), 2u);
  const Clock::duration elapsed = Clock::now() - start;
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(loop.idle());
  EXPECT_GE(elapsed, milliseconds(40));
  EXPECT_LT(elapsed, std::chrono::seconds(4));  // returned on idle, not at the timeout
}

TEST(RunLoopRunUntilIdle, ReturnsAtOnceWhenNothingIsQueued) {
  RunLoop loop;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(loop.run_until_idle(std::chrono::seconds(5)), 0u);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

TEST(RunLoopRunUntilIdle, StopsAtTheTimeoutLeavingLaterItemsQueued) {
  RunLoop loop;
  bool ran_late_item = false;
  loop.post([&] { ran_late_item = true; }, Clock::now() + std::chrono::seconds(30));

  const Clock::time_point start = Clock::now();
  EXPECT_EQ(loop.run_until_idle(milliseconds(30)), 0u);
  const Clock::duration elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, milliseconds(30));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_FALSE(ran_late_item);
  EXPECT_FALSE(loop.idle());
}

TEST(RunLoopRunUntilIdle, StopsAtTheTimeoutWhenAnItemKeepsRepostingItself) {
  RunLoop loop;
  std::atomic<bool> keep_going{true};
  std::function<void()> repost = [&] {
    if (keep_going) loop.post(repost, Clock::now() + milliseconds(1));
  };
  loop.post(repost);

  const Clock::time_point start = Clock::now();
  EXPECT_GT(loop.run_until_idle(milliseconds(50)), 1u);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  keep_going = false;
  loop.run_until_idle(std::chrono::seconds(5));
  EXPECT_TRUE(loop.idle());
}

TEST(RunLoopRunUntilIdle, WakesForItemsPostedFromAnotherThread) {
  RunLoop loop;
  std::atomic<std::thread::id> ran_on{};
  // Keeps the loop waiting long enough for the other thread's item to arrive.
  loop.post([] {}, Clock::now() + milliseconds(200));
  std::thread poster([&] {
    std::this_thread::sleep_for(milliseconds(20));
    loop.post([&] { ran_on = std::this_thread::get_id(); });
  });

  EXPECT_EQ(loop.run_until_idle(std::chrono::seconds(5)), 2u);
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

  EXPECT_EQ(loop.run_until_idle(std::chrono::seconds(5)),
            static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(count.load(), kThreads * kPerThread);
}

}  // namespace
