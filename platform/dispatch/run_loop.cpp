/*
 * Drives the main thread: each run call fires the scheduler's due entries, drains the main queue,
 * then waits on the main queue for more. With a ManualClock, runFor and runUntil go through
 * settle(), which also waits, within 10 s of real time per call, for background tasks the
 * scheduler posted and for held ExternalWork before virtual time moves to the next deadline. A
 * timer is a TimerSource on the main queue whose State sits in a global set until invalidated, so
 * dropping the Timer handle never stops it.
 */
#include "platform/dispatch/run_loop.h"

#include <mutex>
#include <set>

#include "platform/dispatch/scheduler.h"

namespace platform::dispatch {

using detail::Scheduler;

namespace {

// Background tasks and outside work get this much real time per run call to finish before
// virtual time moves on without them.
constexpr auto kBackgroundSettle = std::chrono::seconds(10);
// runUntil with a manual clock: how long to look out for main-queue work from other threads
// before stepping virtual time.
constexpr auto kStepGrace = std::chrono::milliseconds(5);

std::mutex gTimersMutex;
// Allocated once and never freed. The set's strong references keep every scheduled timer alive
// without any handle.
std::set<std::shared_ptr<Timer::State>>& liveTimers() {
  static auto* timers = new std::set<std::shared_ptr<Timer::State>>();
  return *timers;
}

}  // namespace

struct Timer::State {
  std::shared_ptr<TimerSource> source;
  std::atomic<bool> valid{true};
};

// valid is cleared before cancelling, so a firing already queued on the main queue stops at the
// handler's valid check instead of calling fn.
void Timer::invalidate() const {
  if (!state_) return;
  state_->valid = false;
  state_->source->cancel();
  std::lock_guard lock(gTimersMutex);
  liveTimers().erase(state_);
}

bool Timer::isValid() const { return state_ && state_->valid.load(); }

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();
  return *loop;
}

void RunLoop::requireMainThread(const char* what) const {
  if (!isMainThread()) {
    std::string message = std::string("RunLoop::") + what + " called off the main thread";
    fatal(message.c_str());
  }
}

// Pops until the queue is empty, so tasks posted by the tasks run here also run in this call. Each
// runs in a CurrentScope, so currentState() reports the main queue, and its captures are released
// before that scope ends.
size_t RunLoop::drainMain() {
  const auto& state = detail::mainState();
  size_t count = 0;
  Task task;
  while (state->popMain(&task)) {
    detail::CurrentScope scope(state.get());
    task();
    task = nullptr;
    ++count;
  }
  return count;
}

size_t RunLoop::runPending() {
  requireMainThread("runPending");
  Scheduler::instance().fireDue();
  return drainMain();
}

// stopped_ is cleared on entry, so a stop() made before run() is lost, and again on exit, so the
// next run starts fresh. With a manual clock the wait is short, because only another thread's
// advance() makes new work due.
void RunLoop::run() {
  requireMainThread("run");
  stopped_ = false;
  while (!stopped_) {
    Scheduler::instance().fireDue();
    drainMain();
    if (stopped_) break;
    detail::mainState()->waitMain(std::chrono::milliseconds(clock()->isManual() ? 5 : 100));
  }
  stopped_ = false;
}

void RunLoop::stop() {
  stopped_ = true;
  detail::mainState()->wakeMain();
}

namespace {

// One pass at the current time: fire what is due, run the main queue, let the background
// tasks of the pass and outside work finish (running main-queue work they post meanwhile).
// Returns early once `stop()` holds.
template <class Drain>
void settle(Drain&& drain, std::chrono::steady_clock::time_point realDeadline,
            const std::function<bool()>& stop = nullptr) {
  auto& scheduler = Scheduler::instance();
  auto stopped = [&] { return stop && stop(); };
  // The loop repeats because a drain or a background task can schedule entries already due now (a
  // zero delay). It ends only when nothing is due by the current time and the work is idle or out
  // of real time. Draining inside waitIdle lets a background task that waits on main-queue work
  // finish.
  for (;;) {
    scheduler.fireDue();
    drain();
    if (stopped()) return;
    scheduler.waitIdle(realDeadline, [&] {
      drain();
      return stopped();
    });
    drain();
    if (stopped()) return;
    auto next = scheduler.nextDeadline();
    // The last drain may have started work (an answer handed on to a decoder): wait for it too
    // before the caller moves the clock.
    bool settled = scheduler.isIdle() || std::chrono::steady_clock::now() >= realDeadline;
    if ((!next || *next > clock()->now()) && settled) break;
  }
}

}  // namespace

ExternalWork::ExternalWork() { Scheduler::instance().externalBegan(); }

ExternalWork::~ExternalWork() { end(); }

ExternalWork::ExternalWork(ExternalWork&& other) noexcept : active_(other.active_) { other.active_ = false; }

ExternalWork& ExternalWork::operator=(ExternalWork&& other) noexcept {
  if (this != &other) {
    end();
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

// active_ makes ending happen once, so the destructor after an explicit end() or a move does not
// decrement twice. The wake lets a run loop in waitMain see the count drop.
void ExternalWork::end() {
  if (!active_) return;
  active_ = false;
  Scheduler::instance().externalEnded();
  detail::mainState()->wakeMain();
}

// Negative durations count as zero; addSaturating keeps now plus a huge duration from overflowing.
// With a manual clock at 0, 3 s and timers at 1 s and 3 s: settle at 0, advance to 1 s, settle,
// advance to 3 s (a deadline equal to end still fires), settle, then stop once the next deadline
// lies past 3 s.
void RunLoop::runFor(Nanos duration) {
  requireMainThread("runFor");
  auto c = clock();
  auto manual = std::dynamic_pointer_cast<ManualClock>(c);
  Nanos end = addSaturating(c->now(), duration < Nanos::zero() ? Nanos::zero() : duration);
  if (manual) {
    auto& scheduler = Scheduler::instance();
    auto realDeadline = std::chrono::steady_clock::now() + kBackgroundSettle;
    for (;;) {
      settle([&] { drainMain(); }, realDeadline);
      auto next = scheduler.nextDeadline();
      if (!next || *next > end) break;
      manual->advanceTo(*next);
    }
    manual->advanceTo(end);
    settle([&] { drainMain(); }, realDeadline);
    return;
  }
  for (;;) {
    Scheduler::instance().fireDue();
    drainMain();
    Nanos now = c->now();
    if (now >= end) break;
    Nanos wait = end - now;
    if (auto next = Scheduler::instance().nextDeadline(); next && *next > now) {
      wait = std::min(wait, *next - now);
    }
    detail::mainState()->waitMain(std::min<Nanos>(wait, std::chrono::milliseconds(100)));
  }
}

// done() is checked before anything runs; drainChecking checks it after every task and stops
// popping once it holds, leaving later tasks queued.
bool RunLoop::runUntil(const std::function<bool()>& done, Nanos timeout) {
  requireMainThread("runUntil");
  auto c = clock();
  auto manual = std::dynamic_pointer_cast<ManualClock>(c);
  Nanos end = addSaturating(c->now(), timeout < Nanos::zero() ? Nanos::zero() : timeout);
  bool finished = false;
  auto drainChecking = [&] {
    const auto& state = detail::mainState();
    Task task;
    while (!finished && state->popMain(&task)) {
      {
        detail::CurrentScope scope(state.get());
        task();
        task = nullptr;
      }
      finished = done();
    }
  };
  finished = done();
  if (finished) return true;
  if (manual) {
    auto realEnd = std::chrono::steady_clock::now() + std::min<Nanos>(timeout, std::chrono::hours(1));
    auto realDeadline = std::chrono::steady_clock::now() + kBackgroundSettle;
    auto& scheduler = Scheduler::instance();
    for (;;) {
      settle(drainChecking, realDeadline, [&] { return finished; });
      if (finished || (finished = done())) return true;
      // A short real-time grace before stepping lets work another thread is about to post land at
      // the current virtual time.
      detail::mainState()->waitMain(kStepGrace);
      drainChecking();
      if (finished || (finished = done())) return true;
      auto next = scheduler.nextDeadline();
      if (next && *next <= end) {
        manual->advanceTo(*next);
        continue;
      }
      // Nothing due before the end: wait in real time for work from other threads.
      if (std::chrono::steady_clock::now() < realEnd) {
        detail::mainState()->waitMain(std::chrono::milliseconds(20));
        continue;
      }
      manual->advanceTo(end);
      settle(drainChecking, realDeadline, [&] { return finished; });
      return finished || done();
    }
  }
  for (;;) {
    Scheduler::instance().fireDue();
    drainChecking();
    if (finished || (finished = done())) return true;
    Nanos now = c->now();
    if (now >= end) return false;
    detail::mainState()->waitMain(std::min<Nanos>(end - now, std::chrono::milliseconds(20)));
  }
}

Timer RunLoop::scheduleTimer(Nanos interval, bool repeats, Task fn) {
  return scheduleOwnedTimer(interval, repeats, std::weak_ptr<const void>(), std::move(fn));
}

Timer RunLoop::scheduleOwnedTimer(Nanos interval, bool repeats, std::weak_ptr<const void> owner, Task fn) {
  auto state = std::make_shared<Timer::State>();
  state->source = TimerSource::create(mainQueue());
  // An empty weak pointer means no owner; an expired one an owner already gone.
  const std::weak_ptr<const void> none;
  // Two weak pointers share an owner only when neither orders before the other, which against the
  // empty none means owner is empty. An expired owner still differs, so its timer invalidates
  // itself at its first firing without calling fn.
  bool owned = owner.owner_before(none) || none.owner_before(owner);
  std::weak_ptr<Timer::State> weakState = state;
  state->source->setHandler([weakState, owner, owned, repeats, fn = std::move(fn)] {
    auto self = weakState.lock();
    if (!self || !self->valid) return;
    Timer timer(self);
    std::shared_ptr<const void> keep;
    if (owned) {
      keep = owner.lock();
      if (!keep) {
        timer.invalidate();
        return;
      }
    }
    // A one-shot invalidates itself before fn runs, so inside fn it already reads as invalid.
    if (!repeats) timer.invalidate();
    if (fn) fn();
  });
  // A repeating timer needs a positive interval; 0.1 ms stands in for none.
  if (interval <= Nanos::zero()) interval = repeats ? Nanos(std::chrono::microseconds(100)) : Nanos::zero();
  state->source->setTimer(interval, repeats ? interval : Nanos::zero());
  {
    std::lock_guard lock(gTimersMutex);
    // Inserted before resume(), so a one-shot that fires at once finds itself in the set to erase;
    // in the other order it would stay there.
    liveTimers().insert(state);
  }
  state->source->resume();
  return Timer(state);
}

void RunLoop::resetForTests() {
  Scheduler::instance().clearForTests();
  detail::mainState()->clearForTests();
  // Sources are cancelled only after the set has been swapped out and the lock released.
  std::set<std::shared_ptr<Timer::State>> timers;
  {
    std::lock_guard lock(gTimersMutex);
    timers.swap(liveTimers());
  }
  for (auto& t : timers) {
    t->valid = false;
    t->source->cancel();
  }
}

}  // namespace platform::dispatch
