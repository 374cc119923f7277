/*
 * Two clocks share one interface, and a process-wide slot holds the current one, guarded by its
 * own mutex. Every change to a manual clock or to the slot ends in detail::clockMoved, so waits
 * recheck their deadlines.
 */
#include "platform/dispatch/clock.h"

#include <atomic>

namespace platform::dispatch {

Nanos SystemClock::now() const {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

double SystemClock::wallNow() const {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double wallSeconds)
    : now_(std::chrono::seconds(1'000'000)), wallOffset_(secondsToNanos(wallSeconds) - now_) {}

Nanos ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

double ManualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return std::chrono::duration<double>(now_ + wallOffset_).count();
}

void ManualClock::advance(Nanos step) {
  if (step <= Nanos::zero()) return;
  {
    std::lock_guard lock(mutex_);
    now_ += step;
  }
  // The wake comes after the lock is released.
  detail::clockMoved();
}

void ManualClock::advanceTo(Nanos t) {
  {
    std::lock_guard lock(mutex_);
    if (t <= now_) return;
    now_ = t;
  }
  detail::clockMoved();
}

void ManualClock::setWallTime(double wallSeconds) {
  {
    std::lock_guard lock(mutex_);
    wallOffset_ = secondsToNanos(wallSeconds) - now_;
  }
  detail::clockMoved();
}

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock>& clockSlot() {
  static std::shared_ptr<Clock>* slot = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
  return *slot;
}
}  // namespace

std::shared_ptr<Clock> clock() {
  std::lock_guard lock(gClockMutex);
  // Returns a copy of the pointer, so a clock a caller holds stays alive after setClock replaces
  // it.
  return clockSlot();
}

void setClock(std::shared_ptr<Clock> c) {
  {
    std::lock_guard lock(gClockMutex);
    clockSlot() = c ? std::move(c) : std::make_shared<SystemClock>();
  }
  detail::clockMoved();
}

}  // namespace platform::dispatch
