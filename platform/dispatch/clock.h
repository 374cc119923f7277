#pragma once
// The process clock. Every timer, delay and time-out of the dispatch layer and every wall
// time stamp of the application reads it, so tests install a ManualClock and step virtual
// time exactly (RunLoop::runFor) instead of sleeping.

#include <chrono>
#include <memory>
#include <mutex>
#include <type_traits>

namespace platform::dispatch {

using Nanos = std::chrono::nanoseconds;

// Any duration to nanoseconds; floating durations are rounded, not truncated (0.1 s is
// 100'000'000 ns, not 99'999'999).
template <class Rep, class Period>
constexpr Nanos toNanos(std::chrono::duration<Rep, Period> d) {
  if constexpr (std::is_floating_point_v<Rep>) {
    return std::chrono::round<Nanos>(d);
  } else {
    return std::chrono::duration_cast<Nanos>(d);
  }
}
// a + b without overflow (a deadline "never" stays at the far end).
constexpr Nanos addSaturating(Nanos a, Nanos b) {
  if (b > Nanos::zero() && a > Nanos::max() - b) return Nanos::max();
  if (b < Nanos::zero() && a < Nanos::min() - b) return Nanos::min();
  return a + b;
}
inline Nanos secondsToNanos(double seconds) { return toNanos(std::chrono::duration<double>(seconds)); }

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin; never goes back.
  virtual Nanos now() const = 0;
  // Wall-clock time: seconds since 1970 (UTC).
  virtual double wallNow() const = 0;
  // True for a clock that only moves when told to (waits poll it instead of sleeping until
  // a deadline).
  virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
 public:
  // The monotonic time is the steady clock's, so deadlines map onto real condition waits.
  Nanos now() const override;
  double wallNow() const override;
};

class ManualClock final : public Clock {
 public:
  // Starts at a fixed monotonic origin and the given wall time (default 2026-01-01 12:00:00
  // UTC, a Thursday).
  explicit ManualClock(double wallSeconds = 1767268800.0);
  Nanos now() const override;
  double wallNow() const override;
  bool isManual() const override { return true; }

  // Moves both times forward (a negative step is ignored). Timers do not fire here: the run
  // loop fires them in order when it steps (RunLoop::runFor); background waits see it at once.
  void advance(Nanos step);
  template <class Rep, class Period>
  void advance(std::chrono::duration<Rep, Period> step) { advance(toNanos(step)); }
  // Moves the monotonic time to `t` when it is later than now.
  void advanceTo(Nanos t);
  // Sets the wall time without moving the monotonic time.
  void setWallTime(double wallSeconds);

 private:
  mutable std::mutex mutex_;
  Nanos now_;
  Nanos wallOffset_;  // wall time = now_ + wallOffset_
};

// The process clock (a SystemClock until one is installed). Install a clock before
// scheduling work on it; work scheduled on a previous clock keeps its old deadlines.
std::shared_ptr<Clock> clock();
void setClock(std::shared_ptr<Clock> clock);  // nullptr: back to the system clock

// Convenience readings of the process clock.
inline Nanos now() { return clock()->now(); }
inline double wallNow() { return clock()->wallNow(); }

namespace detail {
// Wakes every wait on the process clock (called when a manual clock moves or the clock is
// replaced).
void clockMoved();
}  // namespace detail

}  // namespace platform::dispatch
