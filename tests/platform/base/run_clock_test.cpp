// The clock every bounded write judges its bound on (the time its thread could run), and the
// writes of the base layer across a stop of the process: in virtual time, and once for real.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/run_clock.h"
#include "tests/support/stopped_process.h"

namespace {

using namespace std::chrono_literals;

// The clock of the program's write deadlines, in virtual time: a gap between two looks far longer than a
// running thread leaves (the process stopped and continued) counts as one ordinary gap; gaps up to
// the bound count whole, as does a wait the thread chose; the clock always moves on.
TEST(RunClock, CountsTheTimeTheThreadCouldRunNotTheTimeItWasStopped) {
  struct Case {
    const char* name;
    std::vector<int64_t> looks;  // steady times; 0 stands for forgetLooks
    int64_t runFromFirstToLast;
  } cases[] = {
      {"looks every half second", {1000, 1500, 2000, 2500, 3000, 3500}, 2500},
      {"a gap of the bound itself", {1000, 2000, 2100}, 1100},
      {"stopped 8 s", {1000, 1100, 9100, 9200}, 100 + platform::RunClock::kLookMs + 100},
      {"stopped 20 s twice", {1000, 21000, 41000}, 2 * platform::RunClock::kLookMs},
      {"asleep by choice until something came", {1000, 0, 6000, 6100}, 5100},
      {"two threads' looks arriving out of order", {1000, 1900, 1100, 2300}, 1300},
  };
  for (const Case& c : cases) {
    platform::RunClock clock;
    int64_t first = INT64_MIN, last = 0;
    for (int64_t at : c.looks) {
      if (at == 0) {
        clock.forgetLooks();
        continue;
      }
      last = clock.look(at);
      if (first == INT64_MIN) first = last;
    }
    EXPECT_EQ(last - first, c.runFromFirstToLast) << c.name;
  }
  // However often the thread is held up, a 2.5 s deadline comes after a bounded number of looks.
  platform::RunClock held;
  const int64_t deadline = held.look(1000) + 2500;
  int looks = 0;
  for (int64_t at = 1000; held.look(at) <= deadline; at += 30000) ++looks;
  EXPECT_EQ(looks, 2500 / platform::RunClock::kLookMs + 1);
}

// A pipe whose reader has stopped: full, its writing end not blocking (as the log's own is).
struct FullPipe {
  int fds[2] = {-1, -1};
  FullPipe() {
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const std::string junk(4096, '.');
    while (::write(fds[1], junk.data(), junk.size()) > 0) {
    }
  }
  ~FullPipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  // The reader takes everything there is.
  void drain() const {
    char chunk[4096];
    while (::read(fds[0], chunk, sizeof chunk) > 0) {
    }
  }
};

// A line for a reader that stopped, bounded at 2 s, in virtual time: the process stopped 3 s in
// the wait goes on waiting and writes the line once the reader takes again; a reader that stays
// away has the line given up after the bound (4 steps of 500 ms), never sooner.
TEST(RunClock, ALineForAStoppedReaderCountsNoTimeTheProcessWasStopped) {
  testsupport::SteppedRunTime time;
  {
    FullPipe pipe;
    const auto written = time.acrossAStop([&] { return platform::writeWithoutBlocking(pipe.fds[1], "line\n", 2s); },
                                          [&] { pipe.drain(); }, 3000);
    ASSERT_TRUE(written.has_value()) << "the write never ended";
    EXPECT_TRUE(*written) << "given up after a stop of the process";
  }
  FullPipe pipe;
  bool written = true;
  const auto steps = time.stepsUntilItGivesUp(
      [&] { written = platform::writeWithoutBlocking(pipe.fds[1], "line\n", 2s); }, 500, 10);
  ASSERT_TRUE(steps.has_value()) << "not given up at its bound";
  EXPECT_FALSE(written);
  EXPECT_GE(*steps, 4);
  EXPECT_LE(*steps, 5);
}

// Where a process is in the kernel: the number of the system call it waits in, or -1.
long systemCallOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  in >> number;
  return in ? number : -1;
}

// For real: a child process writing a line to a full pipe with a bound of 4 s is stopped
// (SIGSTOP) in its wait for 6 s, continued, and its reader drains the pipe a second later: the
// write goes on and the line arrives. Judged on the steady clock, the bound ran out while the
// process was stopped and the write was given up as soon as it ran again.
TEST(RunClock, AProcessStoppedMidWriteLongerThanTheBoundGoesOnWithoutATimeOut) {
  FullPipe pipe;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(platform::writeWithoutBlocking(pipe.fds[1], "the line\n", 4s) ? 0 : 1);
  // Stopped once the child waits for room (poll, or ppoll where the library calls that).
  const bool waiting = testsupport::waitFor([&] {
    const long call = systemCallOf(child);
    return call == 7 || call == 271;
  });
  ::kill(child, SIGSTOP);
  std::this_thread::sleep_for(6s);  // the stop itself
  ::kill(child, SIGCONT);
  std::this_thread::sleep_for(1s);  // the reader comes back a little later
  char taken[8192];
  std::string read;
  for (ssize_t n; (n = ::read(pipe.fds[0], taken, sizeof taken)) > 0;) read.append(taken, static_cast<size_t>(n));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(waiting) << "the child never waited for room";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was given up after the stop";
  // The line may come after the drain above, once the child had room again.
  for (ssize_t n; (n = ::read(pipe.fds[0], taken, sizeof taken)) > 0;) read.append(taken, static_cast<size_t>(n));
  EXPECT_NE(read.find("the line\n"), std::string::npos);
}

}  // namespace
