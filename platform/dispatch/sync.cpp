/*
 * Blocking primitives that measure timeouts on the process clock. waitOnClock rechecks in slices,
 * because advancing a manual clock wakes no condition variable. Semaphore counts waiters against
 * the wakeups already promised, so signal() reports whether it woke anyone. Group counts entered
 * work and holds notifications until the count returns to zero.
 */
#include "platform/dispatch/sync.h"

#include <vector>

namespace platform::dispatch {

bool waitOnClock(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 std::optional<Nanos> deadline, const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    auto c = clock();
    if (!deadline) {
      cv.wait_for(lock, std::chrono::milliseconds(200));
      continue;
    }
    Nanos now = c->now();
    // At the deadline the condition gets one last check, so a value made ready just in time still
    // counts.
    if (now >= *deadline) return ready();
    // A manual clock moves without waking us: look again often. The system clock's
    // monotonic time is the steady clock's, so a real wait ends at the deadline.
    Nanos slice = c->isManual() ? Nanos(std::chrono::milliseconds(2))
                                : std::min<Nanos>(*deadline - now, std::chrono::milliseconds(200));
    cv.wait_for(lock, slice);
  }
}

Semaphore::Semaphore(long value) : value_(value) {}

// Returns true only for a waiter not yet promised a wakeup: with two waiters, two signals return
// true and a third returns false.
bool Semaphore::signal() {
  std::lock_guard lock(mutex_);
  ++value_;
  if (waiters_ > wakeups_) {
    ++wakeups_;
    cv_.notify_one();
    return true;
  }
  return false;
}

void Semaphore::wait() {
  std::unique_lock lock(mutex_);
  ++waiters_;
  cv_.wait(lock, [&] { return value_ > 0; });
  --waiters_;
  if (wakeups_ > 0) --wakeups_;
  --value_;
}

bool Semaphore::wait(Nanos timeout) {
  std::unique_lock lock(mutex_);
  if (value_ > 0) {
    --value_;
    return true;
  }
  ++waiters_;
  bool taken = waitOnClock(cv_, lock, addSaturating(clock()->now(), timeout), [&] { return value_ > 0; });
  --waiters_;
  if (taken) {
    --value_;
    if (wakeups_ > 0) --wakeups_;
  }
  // A timed-out waiter can leave a promised wakeup behind, for example when a fast-path caller
  // took the value first: one waiter, one signal, then wakeups 1 and waiters 0. Clamping to
  // waiters keeps later signal() results accurate.
  if (wakeups_ > waiters_) wakeups_ = waiters_;
  return taken;
}

long Semaphore::waiters() {
  std::lock_guard lock(mutex_);
  return waiters_;
}

struct Group::State {
  std::mutex mutex;
  std::condition_variable cv;
  long count = 0;
  std::vector<std::pair<Queue, Task>> notifications;
};

Group::Group() : state_(std::make_shared<State>()) {}

void Group::enter() const {
  std::lock_guard lock(state_->mutex);
  ++state_->count;
}

// Leaving more often than entering aborts instead of letting the count go negative.
void Group::leave() const {
  std::lock_guard lock(state_->mutex);
  if (state_->count == 0) fatal("a dispatch group was left more often than entered");
  if (--state_->count > 0) return;
  // Notifications are queued before waiters wake, so a waiter sees them queued.
  std::vector<std::pair<Queue, Task>> ready;
  ready.swap(state_->notifications);
  for (auto& [queue, task] : ready) queue.async(std::move(task));
  state_->cv.notify_all();
}

void Group::wait() const {
  std::unique_lock lock(state_->mutex);
  state_->cv.wait(lock, [&] { return state_->count == 0; });
}

bool Group::wait(Nanos timeout) const {
  std::unique_lock lock(state_->mutex);
  return waitOnClock(state_->cv, lock, addSaturating(clock()->now(), timeout), [&] { return state_->count == 0; });
}

void Group::notify(const Queue& queue, Task task) const {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->count > 0) {
      state_->notifications.emplace_back(queue, std::move(task));
      return;
    }
  }
  queue.async(std::move(task));
}

// enter() comes before queuing, so a wait() started right after already sees the work. The copied
// handle keeps the shared State alive until leave(), which also runs for an empty task.
void Group::async(const Queue& queue, Task task) const {
  enter();
  Group self = *this;
  queue.async([self, task = std::move(task)] {
    if (task) task();
    self.leave();
  });
}

}  // namespace platform::dispatch
