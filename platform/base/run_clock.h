#pragma once
// The time a thread had to run: the steady clock less the gaps between its looks at the clock
// that are far longer than it ever leaves them while running. A process stopped and continued,
// a machine that slept or a thread the load kept off the processor is not a peer that took too
// long: a deadline judged on this clock counts only the time the waiting thread could have seen
// its peer act. Of each such gap the clock keeps the longest ordinary one, so it always moves on
// and a deadline always comes, however often the thread is held up.
//
// Every bounded write of the program (and its wait for room) judges its bound so: the recorder's
// and the push's writer, the danmaku sockets, the log's and the programs' lines to a reader, the
// stores' lock, the HTTP client's exchanges.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

struct RunClock {
  // Longest a running thread leaves between two looks (the write loop wakes at least every
  // 200 ms, blocking I/O polls every 100 ms), and the gap that is taken as time it did not run.
  static constexpr int64_t kLookMs = 200;
  static constexpr int64_t kGapMs = 1000;

  // Looks at the clock at `steadyMs` and answers the run time then. Any thread may look; a look
  // that comes in after a later one (two threads read the steady clock, then look in the other
  // order) measures no gap and leaves the latest look in place.
  int64_t look(int64_t steadyMs) {
    int64_t last = lastLookMs.load();
    while (steadyMs > last && !lastLookMs.compare_exchange_weak(last, steadyMs)) {
    }
    if (last != 0 && steadyMs - last > kGapMs) pausedMs.fetch_add(steadyMs - last - kLookMs);
    return steadyMs - pausedMs.load();
  }
  // Before a wait that is no stall (a thread sleeping until something comes): the next look
  // counts no gap.
  void forgetLooks() { lastLookMs.store(0); }

  std::atomic<int64_t> lastLookMs{0}, pausedMs{0};
};

// Milliseconds of the steady clock.
inline int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The bound of one wait, on a RunClock of its own: the waiting thread asks how long it may wait
// before it looks again (never longer than a look's gap, so a stop shows as one gap), and the
// bound has passed once its thread could run that long.
class RunDeadline {
 public:
  using Source = int64_t (*)();
  // Where waits read the steady clock; a test sets its own, to step the time of every wait in the
  // process and to stop the process in virtual time (nullptr: the steady clock again).
  static void setSource(Source source) { sourceSlot().store(source ? source : &steadyMs); }

  explicit RunDeadline(std::chrono::milliseconds bound) : endMs_(look() + bound.count()) {}

  // Milliseconds to wait before looking again: what is left of the bound, at most RunClock::kLookMs;
  // 0 once it has passed.
  int64_t nextWaitMs() {
    const int64_t left = endMs_ - look();
    return left <= 0 ? 0 : left < RunClock::kLookMs ? left : RunClock::kLookMs;
  }
  bool passed() { return nextWaitMs() == 0; }

 private:
  static std::atomic<Source>& sourceSlot() {
    static std::atomic<Source> source{&steadyMs};
    return source;
  }
  int64_t look() { return clock_.look(sourceSlot().load()()); }

  RunClock clock_;
  int64_t endMs_;
};

}  // namespace platform
