/*
 * Tests the queue, timer, group and semaphore wrappers against a run loop driven by a ManualClock,
 * so delays and intervals land on exact virtual times. Each test starts with a reset run loop and
 * a fresh clock installed, and TearDown removes both. Main-queue work runs only when a test drives
 * RunLoop::main() for a virtual duration. Threads blocked in timed waits are released by
 * stepUntil, which pushes the clock forward.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/dispatch/gcd_timer.h"
#include "foundation/dispatch/zv_dispatch_group.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "platform/dispatch/run_loop.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::ManualClock;
using platform::dispatch::RunLoop;

class DispatchWrappersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::resetForTests();
    clock_ = std::make_shared<ManualClock>();
    platform::dispatch::setClock(clock_);
  }
  void TearDown() override {
    RunLoop::resetForTests();
    platform::dispatch::setClock(nullptr);
  }
  // Moves virtual time in small steps until a waiting thread is done.
  bool stepUntil(const std::function<bool()>& done) {
    // A real-time limit of 10 s bounds the loop. Each step adds 100 ms of virtual time and sleeps
    // 1 ms so the waiting thread can see it. A 2 s wait ends after about 20 steps.
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) {
      clock_->advance(100ms);
      std::this_thread::sleep_for(1ms);
    }
    return done();
  }
  double elapsed() const { return std::chrono::duration<double>(clock_->now() - start_).count(); }

  std::shared_ptr<ManualClock> clock_;
  // Assumes every new ManualClock starts at the same instant as clock_, so elapsed() counts from
  // the clock's start until a test moves start_.
  platform::dispatch::Nanos start_ = ManualClock().now();
};

TEST_F(DispatchWrappersTest, ExecuteOnMainQueueRunsInlineOnTheMainThreadAndQueuesFromOthers) {
  std::vector<std::string> log;
  ZVDispatchQueue::executeOnMainQueue([&] { log.push_back("inline"); });
  log.push_back("returned");
  std::atomic<bool> returned{false};
  std::thread t([&] {
    // Had the block run synchronously on thread t, returned would still be false and "too early"
    // would be logged.
    ZVDispatchQueue::executeOnMainQueue([&] { log.push_back(returned ? "later, on main" : "too early"); });
    returned = true;
  });
  t.join();
  RunLoop::main().runFor(0s);
  EXPECT_EQ(log, (std::vector<std::string>{"inline", "returned", "later, on main"}));
}

TEST_F(DispatchWrappersTest, MainQueueDelayOfZeroRunsOnTheNextPassNeverInside) {
  bool ran = false;
  ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds([&] { ran = true; }, 0.0);
  EXPECT_FALSE(ran);
  RunLoop::main().runFor(0s);
  EXPECT_TRUE(ran);
}

TEST_F(DispatchWrappersTest, DelaysFireAtTheirVirtualTime) {
  std::vector<std::pair<std::string, double>> log;
  std::mutex m;
  auto note = [&](std::string what) {
    std::lock_guard lock(m);
    log.emplace_back(what, elapsed());
  };
  ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds([&] { note("main"); }, 1.5);
  ZVDispatchQueue::executeOnGlobalQueueAfterDelaySeconds([&] { note("global"); }, 2.0);
  auto serial = ZVDispatchQueue::initSerialWithLabel("com.test.serial");
  // 2'500'000'000 ns is 2.5 s.
  serial->executeAfterDelay([&] { note("ns"); }, 2'500'000'000);
  serial->executeAfterDelaySeconds([&] { note("float"); }, 3.0f);
  RunLoop::main().runFor(10s);
  EXPECT_EQ(log, (std::vector<std::pair<std::string, double>>{{"main", 1.5}, {"global", 2.0}, {"ns", 2.5}, {"float", 3.0}}));
}

TEST_F(DispatchWrappersTest, TimerWithFifteenSecondDelayAndIntervalFiresAtFifteenThirtyFortyFive) {
  auto queue = ZVDispatchQueue::initSerialWithLabel("com.test.timer");
  GCDTimer timer(*queue);
  std::vector<double> fired;
  std::mutex m;
  timer.eventTimeIntervalWithSecsDelaySecs(
      [&] {
        std::lock_guard lock(m);
        fired.push_back(elapsed());
      },
      15.0f, 15.0f);
  RunLoop::main().runFor(20s);
  EXPECT_TRUE(fired.empty()) << "made suspended";
  // The 20 s that passed without firing show the timer was created suspended; intervals are
  // measured from start() instead.
  start_ = clock_->now();
  EXPECT_TRUE(timer.start());
  EXPECT_FALSE(timer.start()) << "a second start is refused";
  RunLoop::main().runFor(50s);
  // Seconds become nanoseconds in single precision: 15 s is 15.000000512 s.
  ASSERT_EQ(fired.size(), 3u);
  // 15.0f seconds becomes 15.000000512 s, and the error adds up over three firings to about 1.5e-6
  // s. That stays inside the 2e-6 tolerance.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fired[i], 15.0 * (i + 1), 2e-6);
  // After destroy, another 60 s adds no firings and start() is refused.
  timer.destroy();
  RunLoop::main().runFor(60s);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_FALSE(timer.start());
}

TEST_F(DispatchWrappersTest, TimerFiresAtOnceThenEveryIntervalAndTakesANewEventWhileRunning) {
  GCDTimer timer(*ZVDispatchQueue::mainQueue());
  std::vector<std::string> fired;
  // The 2 s interval fires at 0, 2 and 4. Replacing the event at 4 fires b at once, then at 7 and
  // 10.
  timer.event([&] { fired.push_back("a@" + std::to_string(int(elapsed()))); }, 2'000'000'000);
  timer.start();
  RunLoop::main().runFor(4s);
  timer.eventTimeIntervalWithSecs([&] { fired.push_back("b@" + std::to_string(int(elapsed()))); }, 3.0f);
  RunLoop::main().runFor(6s);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@0", "a@2", "a@4", "b@4", "b@7", "b@10"}));
}

TEST_F(DispatchWrappersTest, ResumeOfAQueueThatIsNotSuspendedIsRefused) {
  auto queue = ZVDispatchQueue::initSerial();
  EXPECT_FALSE(queue->resume());
  std::atomic<int> ran{0};
  queue->suspend();
  queue->execute([&] { ++ran; });
  EXPECT_TRUE(queue->resume());
  // The empty block on the serial queue returns only after the block queued while suspended has
  // run.
  queue->executeAndWait([] {});
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(queue->resume());
}

TEST_F(DispatchWrappersTest, SharedInstancesAndBarriers) {
  EXPECT_EQ(ZVDispatchQueue::mainQueue(), ZVDispatchQueue::mainQueue());
  EXPECT_TRUE(ZVDispatchQueue::mainQueue()->dispatchQueue.isMain());
  EXPECT_EQ(ZVDispatchQueue::highPriorityQueue()->dispatchQueue, platform::dispatch::globalQueue(2));
  EXPECT_EQ(ZVDispatchQueue::backgroundQueue()->dispatchQueue, platform::dispatch::globalQueue(-32768L));
  EXPECT_EQ(ZVDispatchQueue::lowPriorityQueue()->dispatchQueue, platform::dispatch::globalQueue(-2));
  auto concurrent = ZVDispatchQueue::initConcurrentWithLabel("com.test.concurrent");
  std::atomic<int> before{0};
  int seen = -1;
  for (int i = 0; i < 8; ++i) concurrent->execute([&] { std::this_thread::sleep_for(5ms); ++before; });
  // Each of the 8 blocks sleeps 5 ms, so seen reaches 8 only if the barrier waits for all earlier
  // work.
  concurrent->barrierExecuteAndWait([&] { seen = before.load(); });
  EXPECT_EQ(seen, 8);
}

TEST_F(DispatchWrappersTest, GroupNotifiesOnItsQueueAndTimesOut) {
  ZVDispatchGroup group;
  auto queue = ZVDispatchQueue::initConcurrent();
  std::atomic<int> done{0};
  for (int i = 0; i < 5; ++i) queue->executeInGroup([&] { ++done; }, group);
  bool notified = false;
  ZVDispatchQueue::mainQueue()->notify([&] { notified = done.load() == 5; }, group);
  // Once wait() returns, the notify block is queued on main, and runFor(0s) runs it.
  group.wait();
  RunLoop::main().runFor(0s);
  EXPECT_TRUE(notified);

  // The unmatched enter keeps the group busy, so the 2 s wait must time out as stepUntil advances
  // the clock.
  group.enter();
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = group.wait(2'000'000'000) ? 1 : 0; });
  ASSERT_TRUE(stepUntil([&] { return result.load() != -1; }));
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  group.leave();
  // After leave() the group is empty, so a zero timeout succeeds.
  EXPECT_TRUE(group.wait(0));
}

TEST_F(DispatchWrappersTest, SemaphoreWithCountZeroTimesOutWithoutSignal) {
  ZVDispatchSemaphore semaphore;
  std::atomic<int> result{-1};
  // A default semaphore has no count to take, so the wait ends only after 1 s of virtual time.
  std::thread waiter([&] { result = semaphore.wait(1'000'000'000) ? 1 : 0; });
  ASSERT_TRUE(stepUntil([&] { return result.load() != -1; }));
  waiter.join();
  EXPECT_GE(elapsed(), 1.0);
  EXPECT_EQ(result.load(), 0);
  // A starting count of 2 allows two immediate waits; the third finds none left.
  auto counted = ZVDispatchSemaphore::initWithValue(2);
  EXPECT_TRUE(counted.wait(0));
  EXPECT_TRUE(counted.wait(0));
  EXPECT_FALSE(counted.wait(0));
}

}  // namespace
