// The explorer's line at a crash (where the path that led to it is kept) is printed however the
// process dies and whatever set its own call at death before or after it: here the web engine,
// opened by a page of the screen before its other button crashes. And a main thread that never
// comes back: the watch reports it by itself, with every thread's stack, and ends the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ui/web_view.h"
#include "tests/app/explore/explorer_run.h"

// Present only where the sanitizers' runtime is loaded.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using namespace platform::ui;

// One walk, or the replay of `replay`, over the screen `home` in a process that ends in it (a
// death test's): the explorer's output joined to the error output the death is matched on. A run
// that ends by itself says so and exits 3. `output`: where the explorer's output goes instead.
[[noreturn]] void exploreToTheEnd(const std::shared_ptr<ViewController>& home, const std::string& homeClass,
                                  const std::string& dir, const std::string& replay = "", double hungSeconds = 0,
                                  int output = STDERR_FILENO) {
  ::dup2(output, STDOUT_FILENO);
  testsupport::UiHarness ui;
  auto nav = NavigationController::make(home);
  nav->setNavigationBarHidden(true, false);
  ui.show(nav);
  ExplorerOptions options;
  options.snapshotDir = dir;
  options.randomMinutes = 0;
  options.tapsPerScreen = 4;
  options.replayFile = replay;
  explore::stopRequested = false;
  explore::Ground ground{homeClass, false};
  if (hungSeconds > 0) ground.hungSeconds = hungSeconds;
  explore::Explorer(options, ground).run();
  std::fprintf(stderr, "the run ended\n");
  std::_Exit(3);
}

enum class Crash { UseAfterFree, Segv };
Crash crash = Crash::Segv;
bool pageOpened = false;

void crashNow() {
  if (crash == Crash::Segv) {
    ::raise(SIGSEGV);
    return;
  }
  int* volatile freed = new int[4]{1, 2, 3, 4};
  delete[] freed;
  std::printf("%d\n", freed[1]);
}

// Its first button opens a page (and with it the web engine), its second crashes once it has.
class ZVDyingHome : public ViewController {
  PLATFORM_CLASS(ZVDyingHome, ViewController)
 public:
  void viewDidLoad() override {
    testsupport::addButton(*this, "pageBtn", "page", 0, [this] {
      page_ = std::make_shared<WebView>(Rect(0, 300, 320, 200));
      view()->addSubview(page_);
      page_->loadHTMLString("<html><body>page</body></html>", "");
      pageOpened = true;
    });
    testsupport::addButton(*this, "boomBtn", "boom", 1, [] {
      if (pageOpened) crashNow();
    });
  }

 private:
  std::shared_ptr<WebView> page_;
};

TEST(ExploreDeathTest, TheCrashLineIsPrintedAfterTheWebEngineOpened) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying process (this program started again) takes the folder from its environment.
  if (!std::getenv("EXPLORE_DEATH_DIR"))
    ::setenv("EXPLORE_DEATH_DIR", (testing::TempDir() + "explore_death_" + std::to_string(::getpid())).c_str(), 1);
  const std::string dir = std::getenv("EXPLORE_DEATH_DIR");
  const bool sanitized = &__sanitizer_set_death_callback != nullptr;
  // The sanitizers' report of a use after free where their runtime is loaded (its call at death
  // says the line), else a fault (the fatal signal's handlers say it): a case a process, and each
  // opens the web engine, so the build's own case only.
  crash = sanitized ? Crash::UseAfterFree : Crash::Segv;
  const std::string report = sanitized ? "heap-use-after-free" : "";
  // The explorer prints to its output: joined to the error output the death is matched on.
  EXPECT_DEATH(
      {
        pageOpened = false;
        // A walk that ends without the crash: the death's output lacks its line.
        exploreToTheEnd(std::make_shared<ZVDyingHome>(), "ZVDyingHome", dir);
      },
      report + ".*the run ended in a crash; its path: " + dir + "/crash.path")
      << report;
  std::filesystem::remove_all(dir);
}

// A list that crashes as it opens the third time in a process: the crash's path holds the three
// openings (the walk went home between them), its replay in a fresh process crashes again, and a
// build without the sanitizers names the signal and gives the stack.
int listOpenings = 0;
[[gnu::noinline]] void openThirdTime() {
  if (++listOpenings == 3) {
    int* volatile none = nullptr;
    *none = 3;
  }
  asm volatile("" ::: "memory");
}

class ZVThirdList : public ViewController {
  PLATFORM_CLASS(ZVThirdList, ViewController)
 public:
  void viewDidLoad() override {
    openThirdTime();
    testsupport::addButton(*this, "backBtn", "返回", 0, [this] { navigationController()->popViewController(true); });
  }
};

class ZVThirdHome : public ViewController {
  PLATFORM_CLASS(ZVThirdHome, ViewController)
 public:
  void viewDidLoad() override {
    testsupport::addButton(*this, "listBtn", "列表", 0, [this] {
      navigationController()->pushViewController(std::make_shared<ZVThirdList>(), true);
    });
  }
};

TEST(ExploreDeathTest, ACrashOnTheThirdOpeningLeavesAPathOfAllThreeThatCrashesAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!std::getenv("EXPLORE_THIRD_DIR"))
    ::setenv("EXPLORE_THIRD_DIR", (testing::TempDir() + "explore_third_" + std::to_string(::getpid())).c_str(), 1);
  const std::string dir = std::getenv("EXPLORE_THIRD_DIR");
  const bool sanitized = &__sanitizer_set_death_callback != nullptr;
  auto run = [&](const std::string& replay) {
    listOpenings = 0;
    exploreToTheEnd(std::make_shared<ZVThirdHome>(), "ZVThirdHome", replay.empty() ? dir : dir + "/again", replay);
  };
  // The sanitizers' report gives its own stack; without them the explorer's handler does.
  const std::string died = sanitized ? "SEGV.*" : "dies of signal 11 \\(SIGSEGV.*its stack:.*openThirdTime.*";
  EXPECT_DEATH(run(""), "the run ended in a crash; its path: " + dir + "/crash.path.*" + (sanitized ? "" : died));
  explore::PathStart start;
  std::string error;
  const auto path = explore::readPathFile(dir + "/crash.path", &start, &error);
  ASSERT_TRUE(path) << error;
  EXPECT_EQ(std::count_if(path->begin(), path->end(), [](const explore::Step& s) { return s.action.find("listBtn") != std::string::npos; }),
            3)
      << explore::pathText(*path);
  EXPECT_EQ(start.rounds, 1);
  // Copied (a death test's process runs this again: the copy is there then).
  std::filesystem::copy_file(dir + "/crash.path", dir + "/third.path", std::filesystem::copy_options::overwrite_existing);
  EXPECT_DEATH(run(dir + "/third.path"), "replaying " + std::to_string(path->size()) + " steps.*the run ended in a crash");
  std::filesystem::remove_all(dir);
}

// Its button waits for good: the thread it waits for waits on the lock it holds.
std::mutex held;
[[gnu::noinline]] void takeHeld() {
  std::lock_guard again(held);
  asm volatile("" ::: "memory");
}
[[gnu::noinline]] void holdForGood() {
  std::lock_guard lock(held);
  std::thread(takeHeld).join();
  asm volatile("" ::: "memory");
}

// Or the main thread takes again the lock it holds (a plain mutex: it waits for itself).
pthread_mutex_t own = PTHREAD_MUTEX_INITIALIZER;
[[gnu::noinline]] void takeOwnAgain() {
  pthread_mutex_lock(&own);
  pthread_mutex_lock(&own);
  asm volatile("" ::: "memory");
}
bool selfLock = false;

class ZVHangingHome : public ViewController {
  PLATFORM_CLASS(ZVHangingHome, ViewController)
 public:
  void viewDidLoad() override {
    testsupport::addButton(*this, "waitBtn", "等待", 0, [] { selfLock ? takeOwnAgain() : holdForGood(); });
  }
};

// Every thread's stack shows the cycle: the main thread in the wait for the other, the other in
// the wait for the lock; the path file names the tap, and its replay says the finding came again.
TEST(ExploreDeathTest, AMainThreadThatNeverComesBackIsReportedByTheWatchWhichEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!std::getenv("EXPLORE_HANG_DIR"))
    ::setenv("EXPLORE_HANG_DIR", (testing::TempDir() + "explore_hang_" + std::to_string(::getpid())).c_str(), 1);
  const std::string dir = std::getenv("EXPLORE_HANG_DIR");
  auto run = [&](const std::string& replay) {
    exploreToTheEnd(std::make_shared<ZVHangingHome>(), "ZVHangingHome", replay.empty() ? dir : dir + "/again", replay, 3);
  };
  EXPECT_EXIT(run(""), testing::ExitedWithCode(1),
              "FINDING 1: unresponsive, waiting on another thread: the main thread did not answer for [0-9.]+ s and has "
              "not come back \\[screen ZVHangingHome\\].*path: ZVHangingHome: Button\\[waitBtn\\] \"等待\"#1.*main thread.*"
              "holdForGood.*thread [0-9]+.*takeHeld.*the run ends: its main thread does not answer");
  std::ifstream file(dir + "/finding-1.path");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("#finding\tunresponsive, waiting on another thread [screen ZVHangingHome]"), std::string::npos)
      << text.str();
  EXPECT_EXIT(run(dir + "/finding-1.path"), testing::ExitedWithCode(1),
              "the path's finding \\(unresponsive, waiting on another thread \\[screen ZVHangingHome\\]\\) came again");
  std::filesystem::remove_all(dir);
}

// A main thread that waits on the lock it holds itself is named so, not as waiting on another.
TEST(ExploreDeathTest, AMainThreadWaitingOnItsOwnLockIsNamedSo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!std::getenv("EXPLORE_SELF_DIR"))
    ::setenv("EXPLORE_SELF_DIR", (testing::TempDir() + "explore_self_" + std::to_string(::getpid())).c_str(), 1);
  const std::string dir = std::getenv("EXPLORE_SELF_DIR");
  EXPECT_EXIT(
      {
        selfLock = true;
        exploreToTheEnd(std::make_shared<ZVHangingHome>(), "ZVHangingHome", dir, "", 3);
      },
      testing::ExitedWithCode(1),
      "FINDING 1: unresponsive, waiting on a lock it holds itself: the main thread did not answer.*main thread "
      "[^\n]*\\(it waits on a lock it holds itself\\).*takeOwnAgain");
  std::filesystem::remove_all(dir);
}

// The output kept in a file of its own, as a test that reads it once the run returns keeps it: the
// run the watch ends tells its finding on the error output too.
TEST(ExploreDeathTest, AMainThreadStoppedForGoodIsToldOnTheErrorOutputWhenTheOutputIsAFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!std::getenv("EXPLORE_FILED_DIR"))
    ::setenv("EXPLORE_FILED_DIR", (testing::TempDir() + "explore_filed_" + std::to_string(::getpid())).c_str(), 1);
  const std::string dir = std::getenv("EXPLORE_FILED_DIR");
  std::filesystem::create_directories(dir);
  EXPECT_EXIT(
      {
        selfLock = false;
        const int kept = ::open((dir + "/output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        exploreToTheEnd(std::make_shared<ZVHangingHome>(), "ZVHangingHome", dir, "", 3, kept);
      },
      testing::ExitedWithCode(1),
      "FINDING 1: unresponsive, waiting on another thread: the main thread did not answer for [0-9.]+ s and has not "
      "come back \\[screen ZVHangingHome\\].*the run ends: its main thread does not answer");
  std::filesystem::remove_all(dir);
}

}  // namespace
