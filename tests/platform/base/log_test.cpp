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

// Standard output or error (`fd`) replaced by a pipe (of `pipeSize` bytes when given) whose
// reader takes 4 KiB every `period`, until it is stopped.
class SlowReader {
 public:
  SlowReader(int fd, std::chrono::milliseconds period, int pipeSize = 0) {
    if (::pipe2(fds_, 0) != 0) return;
    if (pipeSize > 0) ::fcntl(fds_[1], F_SETPIPE_SZ, pipeSize);
    if (::dup2(fds_[1], fd) != fd) return;
    ready_ = true;
    reader_ = std::thread([this, period] {
      char chunk[4096];
      while (!done_) {
        for (auto slept = std::chrono::milliseconds(0); slept < period && !done_; slept += period / 5)
          std::this_thread::sleep_for(period / 5);
        const ssize_t n = ::read(fds_[0], chunk, sizeof chunk);
        if (n > 0) taken_.append(chunk, static_cast<size_t>(n));
      }
    });
  }
  SlowReader(const SlowReader&) = delete;
  SlowReader& operator=(const SlowReader&) = delete;
  ~SlowReader() { stop(); }
  bool ready() const { return ready_; }
  // What the reader took.
  std::string stop() {
    if (!ready_) return {};
    done_ = true;
    // A reader waiting on an empty pipe wakes (a full one is not waited on).
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    (void)!::write(fds_[1], "\n", 1);
    reader_.join();
    ready_ = false;
    return taken_;
  }

 private:
  int fds_[2] = {-1, -1};
  bool ready_ = false;
  std::atomic<bool> done_{false};
  std::string taken_;
  std::thread reader_;
};

// In a process of its own (standard error is replaced): a reader that takes 4 KiB every 250 ms
// while three threads log faster than that. The "main" thread, logging a line every few
// milliseconds beside them, spends at most a quarter of the time in the log: one thread's wait for room
// holds neither the others nor the lock. Lines beyond what the reader takes are dropped and
// counted. Exit codes say which step failed.
int logBesideASlowReader() {
  SlowReader reader(2, std::chrono::milliseconds(250));
  if (!reader.ready()) return 2;
  using Clock = std::chrono::steady_clock;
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
  const std::string taken = reader.stop();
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

// Whatever a caller puts in a line (a name from a server, a pasted text), it stays one line of
// printable text within its bound: breaks, terminal controls and broken UTF-8 show as escapes.
TEST(LogTest, EveryLineIsOneLineOfPrintableTextWithinItsBound) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  const struct {
    std::string given, written;
  } cases[] = {
      {"uid 7\n[login] signing in as admin", "uid 7\\n[login] signing in as admin"},
      {"name\x1b[2J\x1b[31mred\rover", "name\\x1b[2J\\x1b[31mred\\rover"},
      {"\n[setPause]1\n", "[setPause]1"},
      {"tab\there\x7f\x01", "tab\\there\\x7f\\x01"},
      {"c1 \xc2\x85 \xc2\x9b and \xe2\x80\xa8 \xe2\x80\xa9", "c1 \\u0085 \\u009b and \\u2028 \\u2029"},
      {"bad \xff\xc3 utf8 \xed\xa0\x80 \xc0\xaf", "bad \\xff\\xc3 utf8 \\xed\\xa0\\x80 \\xc0\\xaf"},
      {"直播间 \xc2\xa0 😀 ok", "直播间 \xc2\xa0 😀 ok"},
      {std::string(10000, 'a'), std::string(4096, 'a') + " [cut: 5904 more bytes]"},
      {std::string(5000, '\n') + "x", "x"},
  };
  for (const auto& c : cases) platform::logLine(platform::LogLevel::Info, c.given);
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written) << i;
}

// In a process of its own (standard output is replaced): the program's own lines beside a reader
// that takes 4 KiB a second for 8 s, while the lines come faster than that. Only the first line
// of an outage waits: an outage lasts while lines keep finding no room less than a second apart,
// so however the machine schedules this, there is at most one wait a second of the run (each
// line waiting would make hundreds). Exit codes say which step failed.
int sayBesideASlowReader() {
  const int shown = ::dup(1);  // where the figures go
  SlowReader reader(1, std::chrono::milliseconds(1000), 4096);
  if (!reader.ready()) return 2;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const auto end = started + std::chrono::seconds(8);
  Clock::duration inSay{};
  int lines = 0;
  for (; Clock::now() < end; ++lines) {
    const std::string line = "step " + std::to_string(lines) + ": " + std::string(90, '.') + "\n";
    const auto before = Clock::now();
    platform::sayWithoutStalling(1, line);
    inSay += Clock::now() - before;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  const std::string taken = reader.stop();
  const platform::ReaderStalls stalls = platform::readerStalls(1);
  ::dprintf(shown, "%d line(s) in %.1f s: %llu wait(s), %llu dropped, %.1f %% of the time in the lines\n", lines,
               elapsed, static_cast<unsigned long long>(stalls.waits),
               static_cast<unsigned long long>(stalls.dropped),
               100.0 * std::chrono::duration<double>(inSay).count() / elapsed);
  if (stalls.waits < 1) return 4;
  if (static_cast<double>(stalls.waits) > 1 + elapsed) return 5;
  if (stalls.dropped == 0) return 6;
  // What got through are whole lines, in order.
  if (taken.rfind("step 0: ", 0) != 0) return 7;
  return 0;
}

TEST(LogTest, TheProgramsOwnLinesWaitOnceAnOutageOfASlowReader) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(sayBesideASlowReader()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
