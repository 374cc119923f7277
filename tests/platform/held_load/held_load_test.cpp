// Run with the audit module (see CMakeLists.txt): loading the test's library stops inside the
// loader, its locks held, until the test removes the mark file or 4 s pass. A thread start meets
// that lock (the new thread's thread-local blocks are set up under it) and waits.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/scheduler.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::dispatch::detail::Scheduler;
using platform::dispatch::Queue;
using platform::dispatch::RunLoop;

using testsupport::waitFor;

// The timer thread fires a delayed task whose queue has no worker yet: the worker's start waits
// for the held load. The main loop, which takes the timers' lock every round, ticks on meanwhile:
// nothing that waits holds it (nor the queue's lock, which posts from the main thread take).
TEST(HeldLoadTest, TheMainLoopTicksWhileATimerFiringWaitsForAThreadStart) {
  const char* markText = std::getenv("ZV_HOLD_LOAD_MARK");
  ASSERT_TRUE(markText && *markText) << "run under the audit module (ctest sets it up)";
  const fs::path mark = markText;
  fs::create_directories(mark.parent_path());
  fs::remove(mark);
  // The timer thread exists before the hold, as in a program past its first screen.
  std::atomic<bool> warm{false};
  platform::dispatch::globalQueue().after(1ms, [&] { warm = true; });
  ASSERT_TRUE(waitFor([&] { return warm.load(); }));

  std::atomic<void*> handle{nullptr};
  std::thread loading([&] { handle = ::dlopen(ZV_HELD_LIBRARY, RTLD_NOW | RTLD_LOCAL); });
  ASSERT_TRUE(waitFor([&] { return fs::exists(mark); })) << "the audit module held no load";

  std::atomic<bool> ran{false};
  auto queue = Queue::serial("held.delayed");
  queue.after(1ms, [&] { ran = true; });
  // Fired by the timer thread, not by this one (which would wait for the start itself): the
  // main loop does not run until the entry left the timers' list.
  ASSERT_TRUE(waitFor([] { return !Scheduler::instance().nextDeadline(); }, 10s));

  int ticks = 0;
  auto timer = RunLoop::main().scheduleTimer(std::chrono::milliseconds(10), true, [&] { ++ticks; });
  const auto from = std::chrono::steady_clock::now();
  const bool ticked = RunLoop::main().runUntil([&] { return ticks >= 5; }, std::chrono::seconds(10));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
  timer.invalidate();
  EXPECT_TRUE(ticked);
  // The audit module removes the mark when its bound ends the hold: still there, the load was
  // under way all along, and the main loop did not wait for it.
  EXPECT_TRUE(fs::exists(mark)) << "the main loop waited for the held load (" << ms << " ms for 5 ticks)";
  EXPECT_FALSE(ran.load()) << "the worker started during the hold: it held nothing";
  std::printf("5 ticks of the main loop while the timer thread's start was held: %.1f ms\n", ms);

  fs::remove(mark);
  loading.join();
  EXPECT_NE(handle.load(), nullptr) << ::dlerror();
  EXPECT_TRUE(waitFor([&] { return ran.load(); })) << "the delayed task never ran";
}

}  // namespace
