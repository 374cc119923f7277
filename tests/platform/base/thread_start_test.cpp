#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <bitset>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/thread_start.h"
#include "tests/support/wait_for.h"

namespace {

using namespace std::chrono_literals;
using platform::StartedThread;

using testsupport::waitFor;

// A thread started during static initialisation, before main() could block the quit signals for
// a watcher (the text engine's font set-up is one): it lives on.
[[maybe_unused]] const bool gStartedBeforeMain = platform::startDetachedThread([] {
  for (;;) ::pause();
});

// A gate the started work waits at until `expected` works are there at once.
struct Gate {
  explicit Gate(int expected) : expected(expected) {}
  const int expected;
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool pass() {
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    return changed.wait_for(lock, 30s, [&] { return arrived >= expected; });
  }
};

// Many starts at once, from the main thread and from another thread: each work runs once, on a
// thread of its own, and join() returns after its work.
TEST(ThreadStartTest, EveryStartRunsItsWorkOnAThreadOfItsOwnAndJoinWaitsForIt) {
  ASSERT_TRUE(platform::isStartingThread());
  for (bool fromMain : {true, false}) {
    SCOPED_TRACE(fromMain ? "from the main thread" : "from another thread");
    constexpr int kStarts = 12;
    Gate gate(kStarts);
    std::mutex mutex;
    std::vector<std::thread::id> ran;
    std::vector<StartedThread> threads;
    auto startAll = [&] {
      for (int i = 0; i < kStarts; ++i) {
        threads.emplace_back([&] {
          EXPECT_TRUE(gate.pass());
          std::lock_guard lock(mutex);
          ran.push_back(std::this_thread::get_id());
        });
      }
    };
    if (fromMain) startAll();
    else std::thread(startAll).join();
    // All pass the gate only once all wait at it at once: each has a thread of its own.
    for (auto& t : threads) {
      EXPECT_TRUE(t.joinable());
      t.join();
      EXPECT_FALSE(t.joinable());
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(ran.size(), size_t(kStarts));
    for (size_t i = 0; i < ran.size(); ++i) {
      EXPECT_NE(ran[i], std::this_thread::get_id());
      for (size_t j = i + 1; j < ran.size(); ++j) EXPECT_NE(ran[i], ran[j]);
    }
  }
}

// A thread knows itself by its id; a detached start runs without anybody joining it; a thread
// joining itself is refused instead of waiting for ever.
TEST(ThreadStartTest, IdsDetachingAndASelfJoin) {
  std::promise<std::thread::id> ranOn;
  StartedThread thread([&] { ranOn.set_value(std::this_thread::get_id()); });
  auto id = ranOn.get_future().get();
  EXPECT_EQ(thread.get_id(), id);
  thread.join();
  EXPECT_EQ(thread.get_id(), std::thread::id());

  std::atomic<bool> detachedRan{false};
  EXPECT_TRUE(platform::startDetachedThread([&] { detachedRan = true; }));
  StartedThread detached([&] {});
  detached.detach();
  EXPECT_FALSE(detached.joinable());
  EXPECT_TRUE(waitFor([&] { return detachedRan.load(); }));

  std::promise<bool> refused;
  auto self = std::make_shared<StartedThread>();
  std::promise<void> stored;
  *self = StartedThread([&, self] {
    stored.get_future().wait();
    try {
      self->join();
      refused.set_value(false);
    } catch (const std::system_error&) {
      refused.set_value(true);
    }
  });
  stored.set_value();
  EXPECT_TRUE(refused.get_future().get());
  self->join();
}

// A child made by fork() has none of the parent's threads: its starts make theirs and run.
TEST(ThreadStartTest, AForkedChildStartsThreadsItself) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool> ran{false};
    StartedThread thread([&] { ran = true; });
    thread.join();
    ::_exit(ran ? 0 : 1);
  }
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The threads made during static initialisation, before main() could block the quit signals
// for a watcher, never take them: each runs its first code with them blocked already, so a
// SIGTERM that comes before such a thread first ran (a loaded machine) still reaches the watcher
// rather than ending the process. Seen in a run of this executable that only lists its tests,
// whose every new thread a tracer stops at its system calls until it left the full block it is
// born with (the library's, until it takes the mask it runs with).
TEST(ThreadStartTest, ThreadsMadeBeforeMainRunWithTheQuitSignalsBlocked) {
  // The leak check of a sanitizer build cannot run in a traced process.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  const char* asan = getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(77);
    char name[] = "thread_start_child", list[] = "--gtest_list_tests";
    char* argv[] = {name, list, nullptr};
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  // The mask a thread of the child holds now, or nothing once it is gone.
  auto maskOf = [&](pid_t tid) -> std::optional<unsigned long long> {
    std::ifstream status("/proc/" + std::to_string(child) + "/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return std::nullopt;
  };
  auto blocks = [](unsigned long long mask, int sig) { return (mask >> (sig - 1)) & 1; };
  const auto giveUp = std::chrono::steady_clock::now() + 30s;
  // The next stop or end of any of the child's threads, within the bound.
  auto next = [&](int* status) {
    for (;;) {
      pid_t who = ::waitpid(-1, status, __WALL | WNOHANG);
      if (who != 0 || std::chrono::steady_clock::now() >= giveUp) return who;
      std::this_thread::sleep_for(1ms);
    }
  };
  int status = 0;
  ASSERT_EQ(next(&status), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tracing here";
  ASSERT_TRUE(WIFSTOPPED(status)) << status;  // at its exec
  ASSERT_EQ(::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  ASSERT_EQ(::ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
  // Each new thread's mask once it left the full block; the threads not there yet. The first
  // thread stays stopped while a new thread is not there yet: a run this short would otherwise
  // end before its other threads first ran.
  std::map<pid_t, unsigned long long> firstMask;
  std::set<pid_t> coming;
  std::optional<long> leaderHeld;
  bool ended = false;
  while (!ended) {
    pid_t who = next(&status);
    if (who <= 0) break;
    if (!WIFSTOPPED(status)) {
      ended = who == child;
      if (coming.erase(who) && coming.empty() && leaderHeld) {
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(*leaderHeld));
        leaderHeld.reset();
      }
      continue;
    }
    const int sig = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_CLONE << 8))) {
      unsigned long made = 0;
      if (::ptrace(PTRACE_GETEVENTMSG, who, nullptr, &made) == 0 && !firstMask.count(pid_t(made)))
        coming.insert(pid_t(made));
    }
    // Signals of the child's own are delivered; the tracer's stops (its exec, a clone, a system
    // call, a new thread's first stop) are not.
    const bool traceStop = sig == (SIGTRAP | 0x80) || sig == SIGTRAP || (who != child && sig == SIGSTOP);
    const long deliver = traceStop ? 0 : sig;
    if (who == child) {
      if (coming.empty()) ::ptrace(PTRACE_CONT, who, nullptr, reinterpret_cast<void*>(deliver));
      else leaderHeld = deliver;
      continue;
    }
    if (firstMask.count(who)) {
      ::ptrace(PTRACE_CONT, who, nullptr, reinterpret_cast<void*>(deliver));
      continue;
    }
    coming.insert(who);
    auto mask = maskOf(who);
    if (mask && std::bitset<64>(*mask).count() < 32) {
      firstMask[who] = *mask;
      coming.erase(who);
      ::ptrace(PTRACE_CONT, who, nullptr, reinterpret_cast<void*>(deliver));
      if (coming.empty() && leaderHeld) {
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(*leaderHeld));
        leaderHeld.reset();
      }
    } else {
      ::ptrace(PTRACE_SYSCALL, who, nullptr, reinterpret_cast<void*>(deliver));
    }
  }
  if (!ended) ::kill(child, SIGKILL);
  ASSERT_TRUE(ended) << "the child ran past the bound";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_FALSE(firstMask.empty()) << "a thread is started during static initialisation (above)";
  for (const auto& [tid, mask] : firstMask)
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      EXPECT_TRUE(blocks(mask, sig)) << "thread " << tid << " first ran with signal " << sig << " open (mask "
                                     << std::hex << mask << ")";
}

// A started thread's work runs with the signal mask of the thread that asked for it, as a thread
// made by the asker would; a start from the main thread also blocks the quit signals, which a
// thread it started during static initialisation, before main() blocked them for a watcher,
// would otherwise take (the main thread still takes them while it does not block them).
TEST(ThreadStartTest, TheWorkRunsWithTheAskersSignalMask) {
  ASSERT_TRUE(platform::isStartingThread());
  auto blockedInStartedWork = [](int sig) {
    bool blocked = false;
    StartedThread thread([&] {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      blocked = sigismember(&mask, sig) == 1;
    });
    thread.join();
    return blocked;
  };
  sigset_t usr2, before;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr2, &before), 0);
  const bool blockedWhenAskerBlocks = blockedInStartedWork(SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr), 0);
  const bool blockedWhenAskerDoesNot = blockedInStartedWork(SIGUSR2);
  const bool quitBlocked = blockedInStartedWork(SIGTERM);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, &before, &mine);
  EXPECT_TRUE(blockedWhenAskerBlocks);
  EXPECT_FALSE(blockedWhenAskerDoesNot);
  EXPECT_TRUE(quitBlocked);
  EXPECT_EQ(sigismember(&mine, SIGTERM), 0) << "the main thread's own mask is left alone";
}

// Many detached starts from the main thread: every work runs.
// Last in this file: a fork() while these threads end could inherit a lock one of them holds.
TEST(ThreadStartTest, ManyDetachedStartsFromTheMainThreadAllRun) {
  ASSERT_TRUE(platform::isStartingThread());
  constexpr int kStarts = 64;
  auto ran = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kStarts; ++i) EXPECT_TRUE(platform::startDetachedThread([ran] { ++*ran; }));
  EXPECT_TRUE(waitFor([&] { return ran->load() == kStarts; }));
}

}  // namespace
