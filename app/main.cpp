// zvlive: loads the settings, starts the application and runs the main run loop until it is
// told to stop (SIGINT, SIGTERM, --run-for, or closing the --window), then writes the key
// window's snapshot when asked and ends cleanly.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "account/account_screens.h"
#include "app/explorer.h"
#include "app/launch_options.h"
#include "app/login_driver.h"
#include "app/road_driver.h"
#include "app/signal_watcher.h"
#include "danmaku/assistant/danmaku_screens.h"
#include "foundation/shell/app_delegate.h"
#include "gifts/gifts_screens.h"
#include "live/live_screens.h"
#include "lottery/lottery_screens.h"
#include "account/account_binding_screens.h"
#include "setup/setup_screens.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/render/desktop/desktop_window.h"
#include "platform/render/render.h"
#include "platform/ui/application.h"
#include "platform/ui/finders.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

const char* frontScreenName(const ZVAppDelegate& delegate) {
  auto* top = platform::ui::frontViewController(delegate.window.get());
  return top ? top->className() : "none";
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that only the watcher ever sees these signals.
  SignalWatcher::block();
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  auto options = LaunchOptions::parse(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "zvlive: %s\n%s\n", error.c_str(), LaunchOptions::usage());
    return 2;
  }
  if (!platform::Settings::load(argc, argv, &error)) {
    std::fprintf(stderr, "zvlive: settings: %s\n", error.c_str());
    return 2;
  }

  std::optional<std::vector<RoadStep>> road;
  if (!options->roadFile.empty()) {
    road = RoadDriver::load(options->roadFile, &error);
    if (!road) {
      std::fprintf(stderr, "zvlive: --drive: %s\n", error.c_str());
      return 2;
    }
  }

  auto& loop = platform::dispatch::RunLoop::main();
  SignalWatcher watcher;
  // Queued rather than a direct stop(): a signal that comes before the loop runs still ends it.
  const bool watching = watcher.start([](int) {
    stopExplorer();
    platform::dispatch::mainQueue().async([] { platform::dispatch::RunLoop::main().stop(); });
  });
  if (!watching) std::fprintf(stderr, "zvlive: cannot watch for SIGINT/SIGTERM\n");

  registerAccountScreens();
  registerLotteryScreens();
  registerSetupScreens();
  registerLiveScreens();
  registerAccountBindingScreens();
  registerDanmakuScreens();
  registerGiftsScreens();
  auto delegate = ZVAppDelegate::launch();
  platform::dispatch::mainQueue().async([delegate, options = *options] {
    std::printf("zvlive: first screen shown: %s\n", frontScreenName(*delegate));
    std::fflush(stdout);
    if (options.explore || (options.signInName.empty() && options.signInWith.empty())) return;
    const char* password = std::getenv("ZVLIVE_PASSWORD");
    const bool driven = delegate->window && driveLoginScreen(*delegate->window, options.signInName,
                                                             password ? password : "", options.signInWith);
    std::printf("zvlive: %s\n", driven ? "signing in on the login screen" : "the login screen is not in front");
    std::fflush(stdout);
  });

  int status = 0;
  std::unique_ptr<RoadDriver> driver;
  if (road) {
    driver = std::make_unique<RoadDriver>(std::move(*road),
                                          options->snapshotDir.empty() ? "zvlive-road" : options->snapshotDir);
    driver->start([&status](int roadStatus) {
      status = roadStatus;
      platform::dispatch::RunLoop::main().stop();
    });
  }

  platform::dispatch::Timer stopTimer;
  if (options->runForSeconds) {
    stopTimer = loop.scheduleTimer(platform::dispatch::secondsToNanos(*options->runForSeconds), false,
                                   [] { platform::dispatch::RunLoop::main().stop(); });
  }
  std::unique_ptr<platform::render::desktop::DesktopWindow> desktop;
  if (options->window) {
    platform::render::desktop::DesktopWindow::Options windowOptions;
    windowOptions.scale = options->windowScale.value_or(0);
    desktop = platform::render::desktop::DesktopWindow::open(windowOptions, &error);
    if (!desktop) {
      std::fprintf(stderr, "zvlive: --window: %s\n", error.c_str());
      delegate->applicationWillTerminate();
      watcher.stop();
      ZVAppDelegate::shutdown();
      return 1;
    }
    desktop->start();
    std::printf("zvlive: window %dx%d pixels at scale %g\n", desktop->pixelWidth(), desktop->pixelHeight(),
                desktop->scale());
    std::fflush(stdout);
  }
  if (options->explore) {
    ExplorerOptions explore;
    explore.account = options->signInName;
    if (const char* password = std::getenv("ZVLIVE_PASSWORD")) explore.password = password;
    if (!options->snapshotDir.empty()) explore.snapshotDir = options->snapshotDir;
    explore.seed = options->seed.value_or(
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007);
    explore.randomMinutes = options->minutes;
    explore.tapsPerScreen = options->tapsPerScreen;
    status = runExplorer(explore);
  } else {
    loop.run();
  }
  stopTimer.invalidate();
  driver.reset();
  desktop.reset();

  if (!options->snapshotDir.empty()) {
    std::string path;
    if (auto key = platform::ui::Application::shared().keyWindow())
      path = platform::render::snapshot(*key, options->snapshotDir, "zvlive-key-window");
    if (path.empty()) {
      std::fprintf(stderr, "zvlive: cannot write the snapshot into %s\n", options->snapshotDir.c_str());
      status = 1;
    } else {
      std::printf("zvlive: snapshot %s (front screen %s)\n", path.c_str(), frontScreenName(*delegate));
    }
  }

  delegate->applicationWillTerminate();
  watcher.stop();
  if (int sig = watcher.lastSignal()) std::printf("zvlive: stopped by signal %d\n", sig);
  std::printf("zvlive: exit %d\n", status);
  std::fflush(stdout);
  ZVAppDelegate::shutdown();
  return status;
}
