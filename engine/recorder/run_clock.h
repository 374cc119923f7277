#pragma once
// The time a thread had to run: the steady clock less the gaps between its looks at the clock
// that are far longer than it ever leaves them while running. A process stopped and continued,
// a machine that slept or a thread the load kept off the processor is not a peer that took too
// long: a deadline judged on this clock counts only the time the waiting thread could have seen
// its peer act. Of each such gap the clock keeps the longest ordinary one, so it always moves on
// and a deadline always comes, however often the thread is held up.

#include <atomic>
#include <cstdint>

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
