// The watch's measure of the main thread's silence, over looks at the main thread as the kernel
// tells them (state, processor time, accounted wait on a run queue): a loaded machine's wait for a
// processor is no silence of the application's, whether or not the kernel has accounted it yet,
// and a main thread that blocks or computes is silent for all of that time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/explore/watchdog.h"

namespace {

using explore::SilenceMeter;
using explore::ThreadLook;

constexpr int64_t kMs = 1000000;  // ns

struct SilenceCase {
  const char* name;
  // The first look is the moment the main thread begins to owe a beat; the silence is read at
  // each later one, as the watch reads it every 50 ms.
  std::vector<ThreadLook> looks;
  int64_t atLeastMs, atMostMs;  // the silence at the last look
};

// Looks every `stepMs` from `fromMs` to `toMs` (both included) in `state`, the processor time
// growing by `cpuPerStepMs` and the accounted wait standing at `queuedMs`.
std::vector<ThreadLook> looks(int64_t fromMs, int64_t toMs, char state, int64_t cpuFromMs, int64_t cpuPerStepMs,
                              int64_t queuedMs, int64_t stepMs = 50) {
  std::vector<ThreadLook> out;
  for (int64_t t = fromMs, cpu = cpuFromMs; t <= toMs; t += stepMs, cpu += cpuPerStepMs)
    out.push_back({t, state, cpu * kMs, queuedMs * kMs});
  return out;
}

std::vector<ThreadLook> operator+(std::vector<ThreadLook> a, const std::vector<ThreadLook>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SilenceMeterTest, CountsTheApplicationsTimeOnlyNotTheMachinesLoad) {
  const std::vector<SilenceCase> cases = {
      // Asleep in a wait on another thread (a join, a lock): every moment of it.
      {"blocked on another thread", looks(0, 3000, 'S', 100, 0, 500), 3000, 3000},
      // Computing on the main thread: every moment of it.
      {"busy on the main thread", looks(0, 3000, 'R', 100, 50, 500), 3000, 3000},
      // Runnable, on a run queue the whole time, which the kernel accounts only when it runs
      // again: the loaded machine's, not the application's (the first look's own moment aside).
      {"waiting for a processor, not yet accounted", looks(0, 3000, 'R', 100, 0, 500), 0, 50},
      // The same wait once the thread ran and the kernel accounted it: counted once, not twice
      // (the wait read as load before, and again from the kernel's account after).
      {"waiting for a processor, then accounted",
       looks(0, 3000, 'R', 100, 0, 500) + std::vector<ThreadLook>{{3050, 'R', 101 * kMs, 3500 * kMs}}, 40, 60},
      // Woken from an idle wait (the beat asked), then standing on a run queue: its wait is load
      // from the first look that sees it runnable.
      {"woken, then waiting for a processor", looks(0, 1000, 'S', 100, 0, 500) + looks(1050, 4000, 'R', 100, 0, 500),
       1050, 1100},
      // Computing while the machine is loaded: the time it ran and the time it waited alternate,
      // the waits accounted at each switch; the time it ran is silence all the same.
      {"busy on a loaded machine",
       std::vector<ThreadLook>{{0, 'R', 0, 0},
                               {500, 'R', 250 * kMs, 250 * kMs},
                               {1000, 'R', 500 * kMs, 500 * kMs},
                               {1500, 'R', 750 * kMs, 750 * kMs},
                               {2000, 'R', 1000 * kMs, 1000 * kMs},
                               {2500, 'R', 1250 * kMs, 1250 * kMs},
                               {3000, 'R', 1500 * kMs, 1500 * kMs},
                               {3500, 'R', 1750 * kMs, 1750 * kMs},
                               {4000, 'R', 2000 * kMs, 2000 * kMs},
                               {4500, 'R', 2250 * kMs, 2250 * kMs}},
       2250, 2250},
  };
  for (const auto& c : cases) {
    SilenceMeter meter;
    meter.owesFrom(c.looks.front());
    int64_t silence = -1;
    for (size_t i = 1; i < c.looks.size(); ++i) silence = meter.silenceAt(c.looks[i]);
    EXPECT_GE(silence, c.atLeastMs) << c.name;
    EXPECT_LE(silence, c.atMostMs) << c.name;
  }
}

// A beat answered starts the count again: the time before it, in which the main thread owed
// nothing, is no silence.
TEST(SilenceMeterTest, CountsFromTheBeatOwed) {
  SilenceMeter meter;
  meter.owesFrom({0, 'S', 100 * kMs, 0});
  EXPECT_EQ(meter.silenceAt({2500, 'S', 100 * kMs, 0}), 2500);
  meter.owesFrom({2500, 'S', 100 * kMs, 0});
  EXPECT_EQ(meter.silenceAt({2520, 'R', 100 * kMs, 0}), 20);
}

// A late asking (the watch starved while the main thread owed nothing it had been asked): an idle
// main thread that answers at once was never silent; one that does not answer within the grace
// has been silent since its last answer, so a block that began before the asking keeps its length.
TEST(SilenceMeterTest, ALateAskingCountsFromTheLastAnswerOnceTheGraceIsOver) {
  SilenceMeter idle;
  idle.owesFrom({0, 'S', 100 * kMs, 0});
  idle.owesFromLateAsking({2000, 'S', 100 * kMs, 0}, 500);
  EXPECT_EQ(idle.silenceAt({2300, 'S', 100 * kMs, 0}), 300);
  idle.owesFrom({2310, 'S', 101 * kMs, 0});
  EXPECT_EQ(idle.silenceAt({2400, 'S', 101 * kMs, 0}), 90);

  SilenceMeter blocked;
  blocked.owesFrom({0, 'S', 100 * kMs, 0});
  blocked.owesFromLateAsking({2000, 'S', 100 * kMs, 0}, 500);
  EXPECT_EQ(blocked.silenceAt({2400, 'S', 100 * kMs, 0}), 400);
  EXPECT_EQ(blocked.silenceAt({3000, 'S', 100 * kMs, 0}), 3000);
  // Its wait on a run queue is the machine's still.
  EXPECT_EQ(blocked.silenceAt({3200, 'S', 100 * kMs, 150 * kMs}), 3050);
}

}  // namespace
