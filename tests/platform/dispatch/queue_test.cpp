/*
 * Tests the dispatch queues: serial and concurrent queues, barriers, counted suspension, nested
 * sync, the global priority queues, groups and semaphores, and the misuses that must end the
 * process. Most tests use real worker threads and finish with an empty sync or barrierSync, so
 * every task queued before it has run before the checks read shared results. The VirtualQueueTest
 * cases use the manual clock installed by VirtualTimeTest. Their delays and timeouts pass only
 * when the test advances that clock, or when it runs the main loop for a span of virtual time.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "tests/platform/dispatch/dispatch_fixture.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;
using testing::VirtualTimeTest;

TEST(QueueTest, SerialQueueRunsInOrderOnOneThreadWithItsLabel) {
  auto q = Queue::serial("test.serial");
  std::vector<int> order;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 200; ++i) {
    q.async([&, i] {
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
      EXPECT_EQ(Queue::currentLabel(), "test.serial");
      EXPECT_TRUE(q.isCurrent());
    });
  }
  // The empty sync returns only after all 200 earlier tasks, so order and threads can be read here
  // without a lock; the tasks write them unlocked because a serial queue runs one task at a time.
  q.sync([] {});
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
  // The tasks ran on a worker and not on the calling thread, so isCurrent is false out here.
  EXPECT_NE(threads.count(std::this_thread::get_id()), 1u);
  EXPECT_FALSE(q.isCurrent());
}

TEST(QueueTest, ConcurrentQueueRunsTasksSideBySideAndBarriersAlone) {
  auto q = Queue::concurrent("test.concurrent");
  std::atomic<int> running{0}, maxRunning{0}, barrierOverlap{0};
  std::vector<int> log;
  std::mutex m;
  // Each task raises running and lifts maxRunning to the highest count seen; compare_exchange_weak
  // reloads prev on failure, so the loop ends once maxRunning is at least now.
  auto work = [&] {
    int now = ++running;
    int prev = maxRunning.load();
    while (now > prev && !maxRunning.compare_exchange_weak(prev, now)) {}
    // Stays busy until a second task runs beside it, so a loaded machine cannot serialise them.
    testing::eventually([&] { return maxRunning.load() >= 2; });
    --running;
  };
  for (int i = 0; i < 4; ++i) q.async(work);
  // The barrier may start only after the four tasks before it have ended and before the four after
  // it begin; running is nonzero here only if an earlier task still overlaps it.
  q.barrierAsync([&] {
    if (running.load() != 0) ++barrierOverlap;
    std::lock_guard lock(m);
    log.push_back(1);
  });
  for (int i = 0; i < 4; ++i) q.async([&] {
    std::lock_guard lock(m);
    log.push_back(2);
  });
  // barrierSync waits for everything queued before it, so all five entries are in log, and the
  // barrier's 1 is first because the later tasks start only after it.
  q.barrierSync([] {});
  EXPECT_GE(maxRunning.load(), 2);
  EXPECT_EQ(barrierOverlap.load(), 0);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], 1);
}

TEST(QueueTest, SuspendHoldsTasksUntilResumeAndResumeIsCounted) {
  auto q = Queue::serial("test.suspend");
  std::atomic<int> ran{0};
  // A fresh queue is not suspended, so resume refuses and answers false.
  EXPECT_FALSE(q.resume()) << "resume of a queue that is not suspended";
  // Suspensions are counted: two suspends need two resumes, and the task is still held after the
  // first resume.
  q.suspend();
  q.suspend();
  q.async([&] { ++ran; });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(q.resume());
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(q.resume());
  // After the second resume the task may run; the sync drains it so ran can be checked at once.
  q.sync([] {});
  EXPECT_EQ(ran.load(), 1);
  EXPECT_FALSE(q.isSuspended());
}

TEST(QueueTest, RunSyncRunsInlineOnItsOwnQueue) {
  auto q = Queue::serial("test.context");
  bool inner = false;
  q.sync([&] {
    // runSync from a task already running on this queue runs the block inline rather than queueing
    // it behind the running task.
    q.runSync([&] { inner = q.isCurrent(); });
  });
  EXPECT_TRUE(inner);
}

TEST(QueueTest, PlainSyncOnOwnConcurrentQueueRunsInline) {
  auto q = Queue::concurrent("test.reentrant");
  bool inner = false;
  // On a concurrent queue even a plain nested sync runs inline; the same call on a serial queue
  // ends the process, as the death test below shows.
  q.sync([&] { q.sync([&] { inner = true; }); });
  EXPECT_TRUE(inner);
}

TEST(QueueTest, GlobalQueuesByPriority) {
  // globalQueue takes a Priority or a raw number; these checks tie High to 2 and Background to
  // -32768.
  EXPECT_EQ(globalQueue(Priority::High), globalQueue(2));
  EXPECT_EQ(globalQueue(Priority::Background), globalQueue(-32768L));
  EXPECT_NE(globalQueue(Priority::Low), globalQueue(Priority::Default));
  EXPECT_TRUE(globalQueue().isGlobal());
  std::atomic<int> n{0};
  Group g;
  // The group counts each of the fifty tasks, and wait returns once every one has left.
  for (int i = 0; i < 50; ++i) g.async(globalQueue(Priority::Low), [&] { ++n; });
  g.wait();
  EXPECT_EQ(n.load(), 50);
}

// Dropping the handle with two tasks pending must not drop the work: the second still runs, polled
// here for up to 500 tries of 10 ms.
TEST(QueueTest, QueueOutlivesItsHandleWhilePendingWorkRuns) {
  std::atomic<bool> ran{false};
  {
    auto q = Queue::serial("test.short");
    q.async([] { std::this_thread::sleep_for(20ms); });
    q.async([&] { ran = true; });
  }
  for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ran.load());
}

using QueueDeathTest = ::testing::Test;

TEST_F(QueueDeathTest, SyncOnItsOwnSerialQueueFailsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A nested sync on the same serial queue would wait on itself; the expected message names the
  // queue by its label.
  EXPECT_DEATH(
      {
        auto q = Queue::serial("test.self");
        q.sync([&] { q.sync([] {}); });
      },
      "sync on the queue \"test.self\"");
}

TEST_F(QueueDeathTest, SyncOnTheMainQueueFromTheMainThreadFailsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The test thread is the main thread, so a sync onto the main queue would block the very loop
  // that must run it.
  EXPECT_DEATH(mainQueue().sync([] {}), "sync on the queue \"main\"");
}

TEST_F(QueueDeathTest, UnbalancedGroupLeaveFailsLoudly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A leave without a matching enter ends the process with this message.
  EXPECT_DEATH(Group().leave(), "left more often than entered");
}

using VirtualQueueTest = VirtualTimeTest;

TEST_F(VirtualQueueTest, DelayedTaskOnABackgroundQueueRunsWhenVirtualTimeReachesIt) {
  std::atomic<bool> ran{false};
  auto q = Queue::serial("test.delayed");
  // Virtual time decides the delay: 1999 ms is not enough, and the next 1 ms brings the clock to
  // exactly 2 s, when the task runs.
  q.after(2s, [&] { ran = true; });
  RunLoop::main().runFor(1999ms);
  EXPECT_FALSE(ran.load());
  RunLoop::main().runFor(1ms);
  EXPECT_TRUE(ran.load());
}

TEST_F(VirtualQueueTest, SemaphoreWaitTimesOutInVirtualTime) {
  Semaphore sem;
  std::atomic<int> result{-1};
  std::atomic<int64_t> waitedNs{0};
  std::thread waiter([&] {
    Nanos started = clock_->now();
    result = sem.wait(5s) ? 1 : 0;
    waitedNs = (clock_->now() - started).count();
  });
  // The clock moves only once the waiter is blocked, so the 4 s step counts against its 5 s
  // timeout.
  ASSERT_TRUE(testing::eventually([&] { return sem.waiters() == 1; }));
  clock_->advance(4s);
  // The real 30 ms sleep gives the waiter time to return early if it wrongly took 4 s as enough.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(result.load(), -1) << "still waiting at 4 s";
  // Steps of 100 ms until the waiter returns; it must report a timeout and have seen at least the
  // full 5 s pass.
  ASSERT_TRUE(testing::stepUntil(*clock_, [&] { return result.load() != -1; }, 100ms));
  waiter.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_GE(waitedNs.load(), Nanos(5s).count());

  std::thread taker([&] { result = sem.wait(5s) ? 1 : 0; });
  ASSERT_TRUE(testing::eventually([&] { return sem.waiters() == 1; }));
  // signal answers whether it woke a waiter.
  EXPECT_TRUE(sem.signal()) << "a waiter was woken";
  taker.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_FALSE(sem.signal()) << "nobody waits";
  // With nobody waiting, the signal above is kept as a count, which the zero timeout wait takes at
  // once.
  EXPECT_TRUE(sem.wait(0s)) << "the count taken without waiting";
}

TEST_F(VirtualQueueTest, GroupWaitTimesOutAndNotifiesWhenEmpty) {
  Group g;
  g.enter();
  std::atomic<int> waited{-1};
  std::atomic<int64_t> waitedNs{0};
  std::thread t([&] {
    Nanos started = clock_->now();
    // The group entered once never empties, so this wait can only time out, after at least 3 s of
    // virtual time.
    waited = g.wait(3s) ? 1 : 0;
    waitedNs = (clock_->now() - started).count();
  });
  ASSERT_TRUE(testing::stepUntil(*clock_, [&] { return waited.load() != -1; }, 100ms));
  t.join();
  EXPECT_EQ(waited.load(), 0);
  EXPECT_GE(waitedNs.load(), Nanos(3s).count());

  bool notified = false;
  // The block is posted to the main queue only when the group is empty; runFor(0s) runs what is
  // due now without moving time, so it does not run before leave.
  g.notify(mainQueue(), [&] { notified = true; });
  RunLoop::main().runFor(0s);
  EXPECT_FALSE(notified);
  g.leave();
  RunLoop::main().runFor(0s);
  EXPECT_TRUE(notified);
  EXPECT_TRUE(g.wait(0s));
}

}  // namespace
}  // namespace platform::dispatch
