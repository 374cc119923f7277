// The explorer's line at a crash (where the path that led to it is kept) is printed however the
// process dies and whatever set its own call at death before or after it: here the web engine,
// opened by a page of the screen before its other button crashes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/web_view.h"
#include "tests/app/explore/explorer_run.h"

// Present only where the sanitizers' runtime is loaded.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using namespace platform::ui;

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
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        pageOpened = false;
        testsupport::UiHarness ui;
        auto nav = NavigationController::make(std::make_shared<ZVDyingHome>());
        nav->setNavigationBarHidden(true, false);
        ui.show(nav);
        ExplorerOptions options;
        options.snapshotDir = dir;
        options.randomMinutes = 0;
        options.tapsPerScreen = 4;
        explore::stopRequested = false;
        explore::Explorer(options, {"ZVDyingHome", false}).run();
        // The walk ended without the crash: the death's output lacks its line.
        std::fprintf(stderr, "no crash\n");
        std::_Exit(3);
      },
      report + ".*the run ended in a crash; its path: " + dir + "/crash.path")
      << report;
  std::filesystem::remove_all(dir);
}

}  // namespace
