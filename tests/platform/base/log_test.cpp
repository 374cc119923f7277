// The log's writes to standard error: a reader that stops reading never holds up the threads
// that log; and a line logged while the process ends still goes where lines go.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/log.h"

namespace {

// A thread that ends late (an engine's end) logs while the process's statics are being
// destroyed: this one is made before every ordinary static and so goes after them all, the
// log's own included. Only the test's child process arms it.
std::atomic<bool> gLogWhileEnding{false};
struct LateThread {
  ~LateThread() {
    if (gLogWhileEnding) std::thread([] { platform::logf("a line logged while the process ends"); }).join();
  }
};
[[gnu::init_priority(101)]] LateThread gLateThread;

// In a process of its own (standard error is replaced): a full pipe nobody reads takes no line,
// the lines are counted and dropped without blocking, and once the reader drains it the count
// comes first, then the next line. Exit codes say which step failed.
int logIntoAFullPipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK) != 0) return 2;
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  char junk[4096];
  std::memset(junk, 'x', sizeof junk);
  while (::write(fds[1], junk, sizeof junk) > 0) {
  }
  ::fcntl(fds[1], F_SETFL, 0);  // blocking, as an inherited standard error is
  if (::dup2(fds[1], 2) != 2) return 3;

  std::atomic<bool> logged{false};
  std::thread logger([&] {
    for (int i = 0; i < 5; ++i) platform::logf("line %d", i);
    logged = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!logged && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!logged) _exit(4);  // blocked in a write: the thread cannot be joined
  logger.join();
  if (platform::droppedLogLines() != 5) return 5;

  while (::read(fds[0], junk, sizeof junk) > 0) {
  }
  platform::logf("after");
  std::string read;
  for (ssize_t n; (n = ::read(fds[0], junk, sizeof junk)) > 0;) read.append(junk, static_cast<size_t>(n));
  if (read != "[log] standard error took no lines for a while: 5 line(s) dropped\nafter\n") return 6;
  return platform::droppedLogLines() == 5 ? 0 : 7;
}

TEST(LogTest, AFullStandardErrorDropsAndCountsLinesInsteadOfBlocking) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(logIntoAFullPipe()), ::testing::ExitedWithCode(0), "");
}

// In a process of its own (standard error is replaced): a reader that takes 4 KiB every 250 ms
// while three threads log faster than that. The "main" thread, logging a line every few
// milliseconds beside them, spends at most a quarter of the time in the log: one thread's wait for room
// holds neither the others nor the lock. Lines beyond what the reader takes are dropped and
// counted. Exit codes say which step failed.
int logBesideASlowReader() {
  int fds[2];
  if (::pipe2(fds, 0) != 0) return 2;
  if (::dup2(fds[1], 2) != 2) return 3;
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> done{false};
  std::string taken;
  std::thread reader([&] {
    char chunk[4096];
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
      if (n > 0) taken.append(chunk, static_cast<size_t>(n));
    }
  });
  const auto end = Clock::now() + std::chrono::seconds(8);
  std::vector<std::thread> busy;
  for (int t = 0; t < 3; ++t)
    busy.emplace_back([&, t] {
      for (int i = 0; Clock::now() < end; ++i) {
        platform::logf("busy thread %d line %d: %s", t, i, std::string(100, 'x').c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  Clock::duration inLog{};
  const auto started = Clock::now();
  for (int i = 0; Clock::now() < end; ++i) {
    const auto before = Clock::now();
    platform::logf("main line %d", i);
    inLog += Clock::now() - before;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto elapsed = Clock::now() - started;
  for (auto& b : busy) b.join();
  done = true;
  // A reader waiting on an empty pipe wakes (a full one is not waited on).
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  (void)!::write(fds[1], "\n", 1);
  reader.join();
  std::printf("the main thread was in the log %.1f %% of %.1f s; %llu line(s) dropped\n",
              100.0 * std::chrono::duration<double>(inLog).count() / std::chrono::duration<double>(elapsed).count(),
              std::chrono::duration<double>(elapsed).count(),
              static_cast<unsigned long long>(platform::droppedLogLines()));
  std::fflush(stdout);
  // Blocked on the reader, the main thread spends most of its time in the log (79 % on a
  // blocking writer); formatting alone, under the sanitizers on a loaded machine, a few per cent.
  if (inLog * 4 > elapsed) return 4;
  if (platform::droppedLogLines() == 0) return 5;
  if (taken.find(" line(s) dropped\n") == std::string::npos) return 6;
  return 0;
}

TEST(LogTest, ASlowReaderOfStandardErrorHoldsNoThreadThatLogsForLong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(logBesideASlowReader()), ::testing::ExitedWithCode(0), "");
}

TEST(LogTest, ALineLoggedWhileTheProcessEndsStillReachesTheSink) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The sink's state lives on the heap, so a destination already destroyed shows.
        platform::setLogSink([prefix = std::string("written through the installed sink: ")](
                                 platform::LogLevel, std::string_view line) {
          const std::string text = prefix + std::string(line) + "\n";
          (void)!::write(2, text.data(), text.size());
        });
        gLogWhileEnding = true;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "written through the installed sink: a line logged while the process ends");
}

}  // namespace
