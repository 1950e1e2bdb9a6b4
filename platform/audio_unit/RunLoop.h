// Run loops: a queue of work per thread that the thread itself drains. The event services
// deliver a listener's events on the run loop the listener was made on, so callbacks run on
// the thread that pumps that loop (a host's main thread, the renderer's thread), never on the
// render thread. Posting is thread-safe; running happens on the owning thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

class RunLoop {
 public:
  using Clock = std::chrono::steady_clock;

  /// The calling thread's run loop, created on first use; it lives as long as the process,
  /// so work posted to it after its thread ended waits harmlessly.
  static RunLoop* current();

  /// Queues `work` to run on this loop at or after `when`. Callable from any thread.
  /// `owner`, when not null, tags the item for cancel().
  void post(std::function<void()> work, Clock::time_point when = Clock::now(),
            const void* owner = nullptr);

  /// Drops every queued item posted with `owner` (not null) and returns how many; an item
  /// already running finishes. Callable from any thread, also from inside an item.
  std::size_t cancel(const void* owner);

  /// Runs every item that is due now, in the order of their due times (then of posting);
  /// returns how many ran. Items posted while running that are already due run too.
  std::size_t run_due();

  /// Runs items as they fall due until nothing is queued or `timeout` has passed; returns
  /// how many ran. The renderer uses this to let posted events arrive before rendering.
  std::size_t run_until_idle(Clock::duration timeout);

  /// True when nothing is queued.
  bool idle() const;

  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

 private:
  struct Item {
    Clock::time_point when;
    std::size_t sequence;
    std::function<void()> work;
    const void* owner;
  };
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<Item> items;
  std::size_t next_sequence = 0;
};

using CFRunLoopRef = RunLoop*;
using CFStringRef = const char*;
inline constexpr CFStringRef kCFRunLoopDefaultMode = "kCFRunLoopDefaultMode";
inline CFRunLoopRef CFRunLoopGetCurrent() { return RunLoop::current(); }
