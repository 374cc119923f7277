/*
 * Connects the view layer's runtime calls to the dispatch layer: the clock is read as seconds,
 * timers are main run loop timers behind the Timer interface, and async work and timed runs go to
 * the main queue and main run loop.
 */
#include "platform/ui/runtime.h"

#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"

namespace platform::ui::runtime {
namespace {

// Passes invalidate and isValid straight to the dispatch timer it owns; the shared TimerPtr holds
// this wrapper and, through it, that timer.
class RunLoopTimer final : public Timer {
 public:
  explicit RunLoopTimer(dispatch::Timer t) : timer_(std::move(t)) {}
  void invalidate() override { timer_.invalidate(); }
  bool isValid() const override { return timer_.isValid(); }

 private:
  dispatch::Timer timer_;
};

}  // namespace

// The dispatch clock's duration is counted as double seconds, so fractions of a second are kept.
double now() { return std::chrono::duration<double>(dispatch::now()).count(); }

TimerPtr scheduleTimer(double seconds, bool repeats, std::function<void()> fire) {
  return std::make_shared<RunLoopTimer>(
      dispatch::RunLoop::main().scheduleTimer(dispatch::secondsToNanos(seconds), repeats, std::move(fire)));
}

void async(std::function<void()> task) { dispatch::mainQueue().async(std::move(task)); }

void runFor(double seconds) { dispatch::RunLoop::main().runFor(dispatch::secondsToNanos(seconds)); }

}  // namespace platform::ui::runtime
