#pragma once
// The process-wide list of deadlines: delayed tasks and timer firings on the process clock.
// A background thread fires them in real time; with a manual clock the run loop fires them
// as it steps virtual time (and the thread fires what a direct advance made due).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/dispatch/queue_state.h"

namespace platform::dispatch::detail {

class Scheduler {
 public:
  static Scheduler& instance();

  // Called under the scheduler's lock when the deadline is reached; returns the next
  // deadline to re-arm at, or nothing. It must not call back into the scheduler; the workers
  // its posts start are started after the lock (see DeferredWorkerStarts).
  using Fire = std::function<std::optional<Nanos>(Nanos now)>;

  uint64_t schedule(Nanos deadline, Fire fire);
  // A delayed task: posted to the queue at the deadline.
  uint64_t scheduleTask(Nanos deadline, std::shared_ptr<QueueState> queue, Task task);
  void cancel(uint64_t id);

  // Fires every entry due at the process clock's now, in deadline order. Returns the count.
  size_t fireDue();
  std::optional<Nanos> nextDeadline();
  void wake();
  void clearForTests();

  // Background work the scheduler posted that has not finished yet (the run loop waits for
  // it between virtual-time steps so that steps stay in order).
  void taskPosted() { inFlight_.fetch_add(1); }
  void taskDone();
  // Outside work that will post to the main queue (see ExternalWork).
  void externalBegan() { external_.fetch_add(1); }
  void externalEnded();
  // No queued task running and no outside work marked.
  bool isIdle() const { return inFlight_.load() == 0 && external_.load() == 0; }
  // Waits until no such work is left, the real-time deadline passes, or `whileWaiting`
  // (called in between) returns true.
  bool waitIdle(std::chrono::steady_clock::time_point realDeadline, const std::function<bool()>& whileWaiting);

  // Posts a task that the scheduler fired (counted as in flight unless it goes to the main
  // queue).
  void postFired(const std::shared_ptr<QueueState>& queue, Task task);

 private:
  Scheduler();
  // Starts the thread that fires in real time, once (again after the system refused it).
  void startThread();
  void threadLoop();
  enum class ThreadState { None, Starting, Started };
  std::atomic<ThreadState> thread_{ThreadState::None};
  struct Impl;
  Impl* impl_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> external_{0};
};

}  // namespace platform::dispatch::detail
