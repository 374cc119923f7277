#pragma once
// A timer that runs its handler on a queue: made suspended, given a schedule (first firing
// after a delay, then every interval), started with resume(), ended for good with cancel().
// Firings are on the process clock and stay on their grid (start + n * interval); firings a
// late thread missed, or that come while the previous one still waits on its busy queue,
// fold into one call.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/queue.h"

namespace platform::dispatch {

class TimerSource : public std::enable_shared_from_this<TimerSource> {
 public:
  static std::shared_ptr<TimerSource> create(Queue queue);
  ~TimerSource();

  void setHandler(Task handler);
  // Replaces the schedule; on a started timer the new schedule counts from now. An interval of
  // zero (or less) makes a one-shot timer.
  void setTimer(Nanos delay, Nanos interval);
  // First call starts the timer; returns false (and does nothing) when it is already running
  // or cancelled.
  bool resume();
  // Stops firing until the next resume(); returns false when not running.
  bool suspend();
  void cancel();

  bool isRunning() const;
  bool isCancelled() const;
  const Queue& queue() const { return queue_; }

 private:
  explicit TimerSource(Queue queue) : queue_(std::move(queue)) {}
  void armLocked();
  void disarmLocked();
  void deliver(uint64_t generation);

  const Queue queue_;
  mutable std::mutex mutex_;
  Task handler_;
  Nanos delay_{0};
  Nanos interval_{0};
  bool hasSchedule_ = false;
  bool running_ = false;
  bool cancelled_ = false;
  uint64_t entry_ = 0;
  // Shared with the scheduler's entry, which must not touch the timer itself.
  const std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
  // A firing waits on the queue: later firings fold into it instead of queueing up.
  const std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace platform::dispatch
