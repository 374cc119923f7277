/*
 * Drives a TimerSource through the process-wide detail::Scheduler. resume() and setTimer() arm a
 * scheduler entry whose callback posts deliver() to the timer's queue, and suspend(), cancel() and
 * the destructor disarm it. A shared generation counter, bumped on every arm and disarm, lets both
 * the scheduler callback and deliver() drop firings from a schedule that was since replaced or
 * stopped. A shared pending flag folds firings that come while a posted delivery still waits into
 * that one delivery. Other fields are touched only under mutex_.
 */
#include "platform/dispatch/timer_source.h"

#include "platform/dispatch/scheduler.h"

namespace platform::dispatch {

std::shared_ptr<TimerSource> TimerSource::create(Queue queue) {
  if (!queue) queue = globalQueue();
  // Built with new because the constructor is private, out of make_shared's reach; it must be
  // owned by a shared_ptr for weak_from_this() in armLocked() to work.
  return std::shared_ptr<TimerSource>(new TimerSource(std::move(queue)));
}

TimerSource::~TimerSource() {
  // Bumping the generation makes any firing still in the scheduler or posted to the queue find a
  // stale value and do nothing.
  ++*generation_;
  if (entry_) detail::Scheduler::instance().cancel(entry_);
}

void TimerSource::setHandler(Task handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void TimerSource::setTimer(Nanos delay, Nanos interval) {
  std::lock_guard lock(mutex_);
  // A negative delay is clamped, so the first firing is never before now (delay -5 ms fires as
  // delay 0).
  delay_ = delay < Nanos::zero() ? Nanos::zero() : delay;
  interval_ = interval;
  hasSchedule_ = true;
  // A suspended timer keeps the new schedule and arms it at its next resume().
  if (running_) {
    disarmLocked();
    armLocked();
  }
}

bool TimerSource::resume() {
  std::lock_guard lock(mutex_);
  if (running_ || cancelled_) return false;
  running_ = true;
  // Without a schedule armLocked() does nothing, yet running_ stays set, so a later setTimer()
  // arms the timer.
  armLocked();
  return true;
}

bool TimerSource::suspend() {
  std::lock_guard lock(mutex_);
  if (!running_) return false;
  running_ = false;
  disarmLocked();
  return true;
}

void TimerSource::cancel() {
  // The handler is moved out under the lock and destroyed when dropped leaves scope, after the
  // lock is released, so whatever it captured is destroyed without mutex_ held.
  Task dropped;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    running_ = false;
    disarmLocked();
    dropped = std::move(handler_);
  }
}

bool TimerSource::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool TimerSource::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void TimerSource::disarmLocked() {
  ++*generation_;
  if (entry_) {
    detail::Scheduler::instance().cancel(entry_);
    entry_ = 0;
  }
}

void TimerSource::armLocked() {
  if (!hasSchedule_) return;
  uint64_t generation = ++*generation_;
  auto current = generation_;
  auto pending = pending_;
  // Cleared so a delivery still pending from an earlier schedule does not swallow this schedule's
  // first firing.
  pending->store(false);
  std::weak_ptr<TimerSource> weak = weak_from_this();
  auto queueState = queue_.state();
  Nanos interval = interval_;
  // Runs under the scheduler's lock: only atomics and the queue are touched here.
  auto fire = [weak, current, pending, queueState, generation, interval](Nanos deadline) -> std::optional<Nanos> {
    // A stale generation returns no next deadline, ending this entry.
    if (current->load() != generation) return std::nullopt;
    if (!pending->exchange(true)) {
      detail::Scheduler::instance().postFired(queueState, [weak, pending, generation] {
        pending->store(false);
        // deliver() checks the generation again under the timer's lock, as the schedule may change
        // between posting and running.
        if (auto timer = weak.lock()) timer->deliver(generation);
      });
    }
    if (interval <= Nanos::zero()) return std::nullopt;
    Nanos next = addSaturating(deadline, interval);
    Nanos now = clock()->now();
    // Catches up on the grid: deadline 100, interval 10, now 135 gives next 110, already past;
    // (135 - 110) / 10 + 1 = 3 intervals makes it 140, the first grid point after now, and the
    // firings in between are skipped.
    if (next <= now) next = addSaturating(next, ((now - next) / interval + 1) * interval);
    return next;
  };
  // Saturating add keeps a huge delay from overflowing; entry_ is what disarmLocked() cancels.
  entry_ = detail::Scheduler::instance().schedule(addSaturating(clock()->now(), delay_), std::move(fire));
}

void TimerSource::deliver(uint64_t generation) {
  Task handler;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || !running_ || generation_->load() != generation) return;
    handler = handler_;
  }
  // Runs a copy outside the lock, so the handler may call setTimer(), suspend() or cancel() on
  // this timer without deadlock.
  if (handler) handler();
}

}  // namespace platform::dispatch
