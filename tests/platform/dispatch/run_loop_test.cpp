/*
 * Tests the main run loop and its timers under the manual clock from VirtualTimeTest. Work on the
 * main queue runs only while the test thread runs the loop with runPending, runFor or runUntil.
 * Delayed tasks and timers fire in deadline order as runFor and runUntil move virtual time. A
 * timer stops when it is invalidated, when its owner is released, or after its one shot.
 * Background work can hold virtual time until its result is posted. The last test drops the manual
 * clock and runs the same calls in real time.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/scheduler.h"
#include "tests/platform/dispatch/dispatch_fixture.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;
using testing::VirtualTimeTest;

using MainQueueTest = VirtualTimeTest;

TEST_F(MainQueueTest, AsyncFromMainThreadRunsOnTheNextPassNotInsideTheCall) {
  bool ran = false;
  // Posting from the main thread never runs the block inside async; runPending runs it and answers
  // how many tasks it ran.
  mainQueue().async([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(RunLoop::main().runPending(), 1u);
  EXPECT_TRUE(ran);
  // Outside any task, the test thread is still seen as the main queue, under the label "main".
  EXPECT_TRUE(mainQueue().isCurrent());
  EXPECT_EQ(Queue::currentLabel(), "main");
}

TEST_F(MainQueueTest, WorkFromOtherThreadsArrivesInOrderOnTheMainThread) {
  std::vector<int> seen;
  std::atomic<int> offMain{0};
  // Each poster sends 500 values from its own base; values below 1000 come from thread a, the
  // others from b.
  auto poster = [&](int base) {
    for (int i = 0; i < 500; ++i) {
      mainQueue().async([&, v = base + i] {
        if (!isMainThread()) ++offMain;
        seen.push_back(v);
      });
    }
  };
  std::thread a(poster, 0), b(poster, 1000);
  a.join();
  b.join();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen.size() == 1000; }, 5s));
  EXPECT_EQ(offMain.load(), 0);
  // The two threads may interleave freely, but each one's values must follow one another: lastA
  // starts at -1 so its first value is 0, lastB at 999 so its first is 1000.
  int lastA = -1, lastB = 999;
  for (int v : seen) {
    int& last = v < 1000 ? lastA : lastB;
    EXPECT_EQ(v, last + 1);
    last = v;
  }
}

TEST_F(MainQueueTest, ZeroDelayNeverRunsInsideTheCall) {
  int ran = 0;
  // A zero or negative delay is due at once but still waits for the loop; runFor(0s) runs both and
  // leaves virtual time at zero.
  mainQueue().after(0s, [&] { ++ran; });
  mainQueue().after(-1s, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  RunLoop::main().runFor(0s);
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(elapsed(), Nanos::zero());
}

TEST_F(MainQueueTest, SyncFromAnotherThreadWaitsForTheMainThread) {
  std::atomic<bool> done{false};
  bool onMain = false;
  std::thread t([&] {
    // This sync returns only after runUntil on the test thread has run the block, so onMain
    // records the main thread.
    mainQueue().sync([&] { onMain = isMainThread(); });
    done = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 5s));
  t.join();
  EXPECT_TRUE(onMain);
}

using VirtualTimerTest = VirtualTimeTest;

TEST_F(VirtualTimerTest, RepeatingTimerFiresExactlyOnItsGrid) {
  std::vector<double> fired;
  // A 15 s repeating timer over 50 s fires at exactly 15, 30 and 45 with no drift, and runFor ends
  // with the clock at 50 s, not at the next deadline.
  Timer timer = RunLoop::main().scheduleTimer(15s, true, [&] { fired.push_back(elapsedSeconds()); });
  RunLoop::main().runFor(50s);
  EXPECT_EQ(fired, (std::vector<double>{15, 30, 45}));
  EXPECT_EQ(elapsed(), Nanos(50s));
  timer.invalidate();
  EXPECT_FALSE(timer.isValid());
  // After invalidate nothing more fires, even across 60 more seconds.
  RunLoop::main().runFor(60s);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(VirtualTimerTest, DeadlinesFireInTimeOrderWithMainWorkDrainedBetween) {
  std::vector<std::string> log;
  mainQueue().after(3s, [&] { log.push_back("after3@" + std::to_string(int(elapsedSeconds()))); });
  mainQueue().after(1s, [&] {
    log.push_back("after1@" + std::to_string(int(elapsedSeconds())));
    mainQueue().async([&] { log.push_back("posted@" + std::to_string(int(elapsedSeconds()))); });
  });
  Timer t = RunLoop::main().scheduleTimer(2s, true, [&] { log.push_back("timer@" + std::to_string(int(elapsedSeconds()))); });
  RunLoop::main().runFor(4s);
  // Trace: after1 fires at 1 s and posts a task that runs before time moves on, then the timer at
  // 2 s, after3 at 3 s, and the timer again at 4 s, the end of runFor included.
  EXPECT_EQ(log, (std::vector<std::string>{"after1@1", "posted@1", "timer@2", "after3@3", "timer@4"}));
  t.invalidate();
}

TEST_F(VirtualTimerTest, OneShotTimerFiresOnceAndBecomesInvalid) {
  int fired = 0;
  Timer t = RunLoop::main().scheduleTimer(1500ms, false, [&] { ++fired; });
  RunLoop::main().runFor(1499ms);
  EXPECT_EQ(fired, 0);
  // Not due at 1499 ms, the one-shot timer fires once in the next 10 s and its handle turns
  // invalid.
  RunLoop::main().runFor(10s);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(t.isValid());
}

TEST_F(VirtualTimerTest, TimerIsRemovedWithItsOwner) {
  auto owner = std::make_shared<int>(7);
  int fired = 0;
  // This overload ties the timer to owner: it fires at 1 s and 2 s, and once the last reference is
  // released it fires no more and its handle reads invalid.
  Timer t = RunLoop::main().scheduleTimer(1s, true, owner, [&] { ++fired; });
  RunLoop::main().runFor(2s);
  EXPECT_EQ(fired, 2);
  owner.reset();
  RunLoop::main().runFor(5s);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(t.isValid());
}

TEST_F(VirtualTimerTest, TimerKeepsRunningWithoutItsHandleUntilInvalidated) {
  int fired = 0;
  // The returned Timer is discarded at once, yet the timer keeps firing each second: dropping the
  // handle does not invalidate it.
  RunLoop::main().scheduleTimer(1s, true, [&] { ++fired; });
  RunLoop::main().runFor(3s);
  EXPECT_EQ(fired, 3);
}

TEST_F(VirtualTimerTest, TimerInvalidatedFromItsOwnHandlerStops) {
  int fired = 0;
  Timer t;
  // The handler captures t by reference, and t is assigned long before the first firing at 1 s;
  // invalidating from inside the handler stops it after the second firing.
  t = RunLoop::main().scheduleTimer(1s, true, [&] {
    if (++fired == 2) t.invalidate();
  });
  RunLoop::main().runFor(10s);
  EXPECT_EQ(fired, 2);
}

TEST_F(VirtualTimerTest, BackgroundTimerSourceFiresEveryStepBeforeTimeMovesOn) {
  auto queue = Queue::serial("test.timer");
  auto source = TimerSource::create(queue);
  std::atomic<int> fired{0};
  std::vector<double> at;
  std::mutex m;
  source->setHandler([&] {
    std::lock_guard lock(m);
    at.push_back(elapsedSeconds());
    ++fired;
  });
  source->setTimer(500ms, 1s);
  RunLoop::main().runFor(10s);
  // A timer source starts suspended, so setTimer alone fires nothing in ten seconds.
  EXPECT_EQ(fired.load(), 0) << "a timer source is made suspended";
  EXPECT_TRUE(source->resume());
  // The first resume balances the start and answers true; an unmatched second resume answers
  // false.
  EXPECT_FALSE(source->resume());
  RunLoop::main().runFor(3s);
  // Resumed at 10 s, with a first firing 500 ms in and a 1 s interval: 10.5, 11.5 and 12.5 fall
  // within the 3 s run, each handler running on the background queue at its own virtual time.
  EXPECT_EQ(at, (std::vector<double>{10.5, 11.5, 12.5}));
  source->cancel();
  RunLoop::main().runFor(3s);
  EXPECT_EQ(fired.load(), 3);
  // A cancelled source fires no more and refuses resume.
  EXPECT_FALSE(source->resume());
}

TEST_F(VirtualTimerTest, RunUntilStopsAtTheConditionOrTheVirtualTimeout) {
  int ticks = 0;
  Timer t = RunLoop::main().scheduleTimer(1s, true, [&] { ++ticks; });
  // runUntil stops as soon as the third tick makes the condition true, at 3 s, well short of its
  // 10 s limit.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return ticks == 3; }, 10s));
  EXPECT_EQ(elapsed(), Nanos(3s));
  t.invalidate();
  // With a condition that never holds it runs out its 2 s and answers false, so the total comes to
  // 5 s.
  EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 2s));
  EXPECT_EQ(elapsed(), Nanos(5s));
}

TEST_F(VirtualTimerTest, WallTimeMovesWithVirtualTime) {
  double before = wallNow();
  RunLoop::main().runFor(90s);
  // wallNow follows the manual clock, so 90 s of virtual time moves it by exactly 90 s.
  EXPECT_DOUBLE_EQ(wallNow() - before, 90.0);
}

TEST_F(VirtualTimerTest, OutsideWorkInFlightHoldsVirtualTimeUntilItsAnswerIsPosted) {
  std::vector<std::string> log;
  Timer t = RunLoop::main().scheduleTimer(1s, false, [&] { log.push_back("timer@" + std::to_string(int(elapsedSeconds()))); });
  // While this ExternalWork is alive, virtual time stays put: runFor cannot reach the 1 s timer
  // until the thread has posted its answer and called end, so the answer is logged at 0 s and the
  // timer after it.
  ExternalWork request;
  std::thread network([&, work = std::move(request)]() mutable {
    std::this_thread::sleep_for(50ms);
    mainQueue().async([&] { log.push_back("answer@" + std::to_string(int(elapsedSeconds()))); });
    work.end();
  });
  RunLoop::main().runFor(5s);
  network.join();
  EXPECT_EQ(log, (std::vector<std::string>{"answer@0", "timer@1"}));
}

TEST_F(VirtualTimerTest, FiringsWhileTheQueueIsBusyFoldIntoOneCall) {
  int fired = 0;
  Timer t = RunLoop::main().scheduleTimer(1s, true, [&] { ++fired; });
  // Five firings, one second apart, while nobody runs the main queue.
  for (int i = 0; i < 5; ++i) {
    clock_->advance(1s);
    // Each step waits until the scheduler's next deadline is again later than now, so each of the
    // five firings has been taken in before the clock moves again.
    ASSERT_TRUE(testing::eventually([] { return *detail::Scheduler::instance().nextDeadline() > clock()->now(); }));
  }
  RunLoop::main().runPending();
  // The five firings that came while nothing ran the main queue give one handler call.
  EXPECT_EQ(fired, 1);
  RunLoop::main().runFor(2s);
  // Two more seconds add one call each, three in all.
  EXPECT_EQ(fired, 3);
  t.invalidate();
}

TEST(RealTimeRunLoopTest, DelayedTaskAndStopRunInRealTime) {
  // Real time: resetting and setClock(nullptr) drop the manual clock, so run blocks until the
  // delayed task calls stop, no sooner than 30 ms later.
  RunLoop::resetForTests();
  setClock(nullptr);
  auto start = std::chrono::steady_clock::now();
  bool fired = false;
  mainQueue().after(30ms, [&] {
    fired = true;
    RunLoop::main().stop();
  });
  RunLoop::main().run();
  EXPECT_TRUE(fired);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  int ticks = 0;
  Timer t = RunLoop::main().scheduleTimer(20ms, true, [&] { ++ticks; });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return ticks >= 3; }, 10s));
  t.invalidate();
}

}  // namespace
}  // namespace platform::dispatch
