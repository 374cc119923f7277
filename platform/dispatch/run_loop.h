#pragma once
// The main thread's run loop: it runs the main queue's tasks in order and fires the timers
// and delayed tasks of the process clock. With a ManualClock installed, runFor() steps
// virtual time from deadline to deadline, firing each in order and draining the main queue
// (and waiting for the background tasks those firings started) before the next step, so
// hours of timers run in milliseconds. With the system clock it runs in real time.
// Every run* call belongs on the main thread; elsewhere it aborts.

#include <functional>
#include <memory>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/sync.h"
#include "platform/dispatch/timer_source.h"

namespace platform::dispatch {

// A timer of the run loop. The run loop keeps it until it is invalidated (or, for a one-shot
// timer, has fired), whether or not anyone keeps the handle.
class Timer {
 public:
  Timer() = default;
  void invalidate() const;
  bool isValid() const;
  explicit operator bool() const { return state_ != nullptr; }

  struct State;
  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

// Marks work running outside the dispatch layer whose result will be posted to the main
// queue, such as an HTTP request in flight: hold one from the start of the work until its
// completion has been posted. With a manual clock the run loop does not step virtual time
// while any is held (for at most 10 s of real time per run call), so an answer lands at the
// virtual moment it was asked for instead of after every later timer.
class ExternalWork {
 public:
  ExternalWork();
  ~ExternalWork();
  ExternalWork(ExternalWork&& other) noexcept;
  ExternalWork& operator=(ExternalWork&& other) noexcept;
  ExternalWork(const ExternalWork&) = delete;
  ExternalWork& operator=(const ExternalWork&) = delete;
  // Ends the mark early (once).
  void end();

 private:
  bool active_ = true;
};

class RunLoop {
 public:
  static RunLoop& main();

  // Runs until stop() (from any thread, or from a task). It never moves a manual clock:
  // with one installed it runs what is queued and what others' advance() makes due.
  void run();
  void stop();
  // Runs for `duration` on the process clock. A zero duration runs what is due now.
  void runFor(Nanos duration);
  template <class Rep, class Period>
  void runFor(std::chrono::duration<Rep, Period> d) { runFor(toNanos(d)); }
  // Runs until `done()` is true (checked after each task) or `timeout` passed on the process
  // clock. With a manual clock, virtual time is only stepped while the main queue is idle
  // and nothing is due: main-queue work from other threads is awaited up to `timeout` in
  // real time before virtual time jumps to the end.
  bool runUntil(const std::function<bool()>& done, Nanos timeout);
  template <class Rep, class Period>
  bool runUntil(const std::function<bool()>& done, std::chrono::duration<Rep, Period> timeout) {
    return runUntil(done, toNanos(timeout));
  }
  // Runs what is due and queued now without waiting or moving the clock; returns the number
  // of main-queue tasks run.
  size_t runPending();

  // A timer firing `fn` on the main thread after `interval`, and every `interval` after that
  // when `repeats`.
  Timer scheduleTimer(Nanos interval, bool repeats, Task fn);
  template <class Rep, class Period>
  Timer scheduleTimer(std::chrono::duration<Rep, Period> interval, bool repeats, Task fn) {
    return scheduleTimer(toNanos(interval), repeats, std::move(fn));
  }
  // The same, tied to an owner: once the owner is gone the timer invalidates itself without
  // calling `fn`.
  template <class Owner, class Rep, class Period>
  Timer scheduleTimer(std::chrono::duration<Rep, Period> interval, bool repeats,
                      const std::shared_ptr<Owner>& owner, Task fn) {
    return scheduleOwnedTimer(toNanos(interval), repeats, std::weak_ptr<const void>(owner), std::move(fn));
  }
  Timer scheduleOwnedTimer(Nanos interval, bool repeats, std::weak_ptr<const void> owner, Task fn);

  // Tests: drops every pending timer, delayed task and main-queue task.
  static void resetForTests();

 private:
  RunLoop() = default;
  void requireMainThread(const char* what) const;
  size_t drainMain();
  std::atomic<bool> stopped_{false};
};

}  // namespace platform::dispatch
