#pragma once
// The few services of the dispatch layer the view layer uses: the run loop's clock, one-shot
// and repeating timers on the main run loop, and work for the next turn of the main queue.

#include <functional>
#include <memory>

namespace platform::ui {

// A timer on the main run loop; invalidating (or dropping every handle to) it stops it.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
};
using TimerPtr = std::shared_ptr<Timer>;

namespace runtime {
// Seconds on the process clock (monotonic).
double now();
// Fires once after `seconds` (or every `seconds` when repeats) on the main run loop.
TimerPtr scheduleTimer(double seconds, bool repeats, std::function<void()> fire);
// Runs on the next turn of the main queue.
void async(std::function<void()> task);
// Runs the main run loop for `seconds` of clock time (tests and modal waits).
void runFor(double seconds);
}  // namespace runtime

}  // namespace platform::ui
