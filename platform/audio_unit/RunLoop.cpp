#include "platform/audio_unit/RunLoop.h"

#include <algorithm>
#include <memory>
#include <utility>

// The queue is a plain vector kept in posting order; the next item to run is found by a
// scan for the smallest (due time, sequence). Queues hold a handful of items (one per
// pending parameter of each listener), so a scan is cheaper than keeping a heap in order.
//
// Work always runs with the mutex released, so an item may post to this loop (or any
// other), ask whether the loop is idle, or dispose of the listener that posted it.

namespace {

// One run_due call runs at most this many items per item that was due when it started.
// Items posted while running that are already due run in the same call, but an item that
// keeps reposting itself for "now" cannot keep the call going for ever: what is left over
// runs at the next call.
constexpr std::size_t kRunsPerDueItem = 8;

// Timeouts beyond this are treated as this long, so that `now + timeout` cannot overflow.
constexpr RunLoop::Clock::duration kLongestWait = std::chrono::hours(24 * 365);

bool runs_before(RunLoop::Clock::time_point when_a, std::size_t seq_a,
                 RunLoop::Clock::time_point when_b, std::size_t seq_b) {
  if (when_a != when_b) return when_a < when_b;
  return seq_a < seq_b;
}

}  // namespace

RunLoop* RunLoop::current() {
  // A loop outlives its thread: a listener made on a host thread that has since ended may
  // still be posted to (a plug-in host can instantiate on one thread and reset on another).
  // Its work then simply waits, never runs on freed memory. Hosts make few threads, so the
  // loops are kept for the life of the process.
  static std::mutex registry_mutex;
  static std::vector<std::unique_ptr<RunLoop>> registry;
  thread_local RunLoop* loop = [] {
    const std::lock_guard<std::mutex> lock(registry_mutex);
    registry.push_back(std::make_unique<RunLoop>());
    return registry.back().get();
  }();
  return loop;
}

void RunLoop::post(std::function<void()> work, Clock::time_point when, const void* owner) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    items.push_back(Item{when, next_sequence++, std::move(work), owner});
  }
  wake.notify_all();
}

std::size_t RunLoop::cancel(const void* owner) {
  if (owner == nullptr) return 0;
  std::vector<Item> dropped;  // destroyed after the lock is released: work may own anything
  {
    std::lock_guard<std::mutex> lock(mutex);
    const auto first = std::stable_partition(items.begin(), items.end(),
                                             [owner](const Item& item) { return item.owner != owner; });
    dropped.assign(std::make_move_iterator(first), std::make_move_iterator(items.end()));
    items.erase(first, items.end());
  }
  // A loop waiting in run_until_idle sees at once when nothing is left.
  if (!dropped.empty()) wake.notify_all();
  return dropped.size();
}

std::size_t RunLoop::run_due() {
  std::unique_lock<std::mutex> lock(mutex);
  const Clock::time_point start = Clock::now();
  const std::size_t first_posted = next_sequence;  // items from here on were posted during the call

  std::size_t due_at_start = 0;
  for (const Item& item : items) {
    if (item.when <= start) ++due_at_start;
  }
  if (due_at_start == 0) return 0;
  const std::size_t limit = due_at_start * kRunsPerDueItem;

  std::size_t ran = 0;
  while (ran < limit) {
    // Eligible: queued before the call and due at its start, or posted during the call and
    // due by now. Among those, the earliest due time runs first, then the earliest posted.
    const Clock::time_point now = Clock::now();
    auto next = items.end();
    for (auto it = items.begin(); it != items.end(); ++it) {
      const bool eligible =
          it->sequence < first_posted ? it->when <= start : it->when <= now;
      if (!eligible) continue;
      if (next == items.end() || runs_before(it->when, it->sequence, next->when, next->sequence)) {
        next = it;
      }
    }
    if (next == items.end()) break;

    std::function<void()> work = std::move(next->work);
    items.erase(next);
    lock.unlock();
    ++ran;
    work();
    lock.lock();
  }
  return ran;
}

std::size_t RunLoop::run_until_idle(Clock::duration timeout) {
  const Clock::duration wait = std::clamp(timeout, Clock::duration::zero(), kLongestWait);
  const Clock::time_point deadline = Clock::now() + wait;

  std::size_t ran = 0;
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (items.empty()) return ran;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return ran;

    auto next = items.begin();
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (runs_before(it->when, it->sequence, next->when, next->sequence)) next = it;
    }

    if (next->when <= now) {
      std::function<void()> work = std::move(next->work);
      items.erase(next);
      lock.unlock();
      ++ran;
      work();
      lock.lock();
      continue;
    }

    // Nothing due yet: sleep until the earliest item falls due or the deadline passes; a post
    // from another thread wakes us early, and the queue is examined afresh.
    // A copy, not a reference into the queue: a post while we wait may move the items.
    const Clock::time_point until = std::min(next->when, deadline);
    wake.wait_until(lock, until);
  }
}

bool RunLoop::idle() const {
  std::lock_guard<std::mutex> lock(mutex);
  return items.empty();
}
