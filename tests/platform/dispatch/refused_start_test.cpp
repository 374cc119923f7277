// A thread start the system refuses (no more threads for the user: RLIMIT_NPROC) fails that
// start alone: the caller hears of it and the process goes on. Run in a child of its own, which
// takes the limit; as root the child first becomes an ordinary user, as the limit binds no root.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/thread_start.h"
#include "protocol/danma_thread.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "tests/support/wait_for.h"

namespace platform::dispatch {
namespace {

using namespace std::chrono_literals;

constexpr char kChildMark[] = "ZV_REFUSED_START_CHILD";
constexpr int kSkipped = 77;

// In the child: every start refused while the limit holds (StartedThread throws EAGAIN as
// std::thread does, startDetachedThread answers false, a queue keeps its task and a delayed task
// its entry), and each runs once threads can be made again.
void refusedStartsInTheChild() {
  if (::geteuid() == 0) {
    const gid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
        ::setresuid(nobody, nobody, nobody) != 0)
      ::_exit(kSkipped);
  }
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &before), 0);
  rlimit none = before;
  none.rlim_cur = 1;  // this process alone: no thread more
  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);

  try {
    StartedThread refused([] {});
    refused.join();
    ADD_FAILURE() << "the start was not refused: the limit does not bind here";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::resource_unavailable_try_again) << error.what();
  }
  std::atomic<bool> detachedRan{false};
  errno = 0;
  EXPECT_FALSE(startDetachedThread([&] { detachedRan = true; }));
  EXPECT_EQ(errno, EAGAIN);
  // The danmaku links' threads: the protocol's start answers the error to its caller.
  DanmaThread link;
  EXPECT_EQ(danma_thread_create(&link, [](void*) -> void* { return nullptr; }, nullptr), EAGAIN);
  EXPECT_FALSE(link.running);

  std::atomic<bool> queuedRan{false}, delayedRan{false};
  auto queue = Queue::serial("refused.serial");
  queue.async([&] { queuedRan = true; });
  globalQueue().after(1ms, [&] { delayedRan = true; });
  // The main loop goes on without them.
  RunLoop::main().runFor(50ms);
  EXPECT_FALSE(queuedRan.load());

  ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &before), 0);
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return queuedRan.load() && delayedRan.load(); }, 20s))
      << "queued " << queuedRan.load() << ", delayed " << delayedRan.load();
  EXPECT_FALSE(detachedRan.load()) << "a refused start ran its work after all";
}

TEST(RefusedThreadStartTest, TheCallerHearsOfItAndTheProcessGoesOn) {
  if (std::getenv(kChildMark)) {
    refusedStartsInTheChild();
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
  // The leak check's own thread is refused too, and as another user the child could not trace.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  env.push_back(std::string(kChildMark) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=RefusedThreadStartTest.*";
  char name[] = "refused_start_child";
  char* argv[] = {name, filter.data(), nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  const bool ended = testsupport::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 60s);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the child did not end";
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "cannot become an ordinary user here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child " << (WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                              : "exited with " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace
}  // namespace platform::dispatch
