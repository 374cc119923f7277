#pragma once
// Virtual time for the waits bounded by platform::RunDeadline, and the process stopped in it: while
// a SteppedRunTime lives, every such wait of the process reads its clock, which moves only when the
// test moves it. A wait looks at its clock at least every RunClock::kLookMs of real time, so the test
// knows it is waiting by its looks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/run_clock.h"
#include "tests/support/wait_for.h"

namespace testsupport {

class SteppedRunTime {
 public:
  SteppedRunTime() {
    now() = 1'000'000;
    platform::RunDeadline::setSource(&read);
  }
  ~SteppedRunTime() { platform::RunDeadline::setSource(nullptr); }

  void advance(int64_t ms) { now() += ms; }
  // Waits (a bound of real seconds) until the waits under way have looked `count` more times.
  bool waitForLooks(int count = 2) {
    const int64_t target = looks() + count;
    return waitFor([&] { return looks() >= target; });
  }

  // Runs `wait` on a thread of its own while its peer takes nothing; once it waits, the process is
  // stopped `stoppedMs` (one jump of the clock between two looks; as long in real time too, so
  // that a bound on the steady clock shorter than the stop runs out), then `release` lets the
  // peer act. What `wait` returned, or nothing when it did not return within a bound of seconds.
  template <class Wait, class Release>
  auto acrossAStop(Wait wait, Release release, int64_t stoppedMs) -> std::optional<decltype(wait())> {
    auto result = std::async(std::launch::async, wait);
    if (waitForLooks()) {
      advance(stoppedMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(stoppedMs));
      waitForLooks();
    }
    release();
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return result.get();
  }

  // Runs `wait` while its peer takes nothing and moves the clock `stepMs` at each of its looks
  // until it gives up: the steps that took, or nothing when it did not give up within `maxSteps`
  // (the waits then go back to the steady clock, so that it ends on real time).
  template <class Wait>
  std::optional<int> stepsUntilItGivesUp(Wait wait, int64_t stepMs, int maxSteps) {
    auto result = std::async(std::launch::async, wait);
    const auto ended = [&] { return result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; };
    for (int steps = 0; steps <= maxSteps; ++steps) {
      const int64_t seen = looks();
      if (!waitFor([&] { return ended() || looks() > seen; })) break;
      if (ended()) return steps;
      advance(stepMs);
    }
    platform::RunDeadline::setSource(nullptr);
    return std::nullopt;
  }

 private:
  static std::atomic<int64_t>& now() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static std::atomic<int64_t>& looks() {
    static std::atomic<int64_t> value{0};
    return value;
  }
  static int64_t read() {
    ++looks();
    return now().load();
  }
};

}  // namespace testsupport
