// zvlive: loads the settings, starts the application and runs the main run loop until it is
// told to stop, then writes the key window's snapshot when asked and ends cleanly. Every end
// (closing the --window or Ctrl+Q, SIGINT, SIGTERM, SIGHUP and SIGQUIT, the road's end,
// --run-for, the explorer's end, an error) takes the same way out: the broadcast in progress is
// stopped first, wherever its screen is (closing the window asks the live screen's stop
// question, the others stop it without asking), a room left open by a broadcast that already
// ended is closed, then the danmaku link, the screens, the engine, the recordings' saves, the
// intro movie's open, the web engine's warm start and any library being loaded end before main()
// returns, so nothing the application started runs while the process's static objects go; an
// engine end or a library load still running past the bound ends the process without destroying
// them, and so does a web engine that ran, its close given a bound of its own (a page loading from
// a server that does not answer must not keep the process). No line waits for its reader without a bound.
// A signal the main thread does not answer within "app.quit_timeout_seconds", or a second
// signal, ends the process from the signal thread.

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "account/account_screens.h"
#include "app/explorer.h"
#include "app/launch_options.h"
#include "app/login_driver.h"
#include "app/road_driver.h"
#include "app/signal_watcher.h"
#include "danmaku/assistant/danmaku_screens.h"
#include "danmaku/core/danmu_manager.h"
#include "engine/capture/ag_simple_session.h"
#include "foundation/shell/app_delegate.h"
#include "foundation/shell/intro_video_view_controller.h"
#include "foundation/shell/left_open_room.h"
#include "foundation/ui/zv_toast.h"
#include "gifts/gifts_screens.h"
#include "live/base_record_view_controller.h"
#include "live/live_recordings.h"
#include "live/live_screens.h"
#include "lottery/lottery_screens.h"
#include "account/account_binding_screens.h"
#include "setup/setup_screens.h"
#include "platform/base/lazy_library.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"
#include "platform/render/desktop/desktop_window.h"
#include "platform/render/render.h"
#include "platform/services/movie_player.h"
#include "platform/store/directories.h"
#include "platform/store/preferences_store.h"
#include "platform/store/secure_store.h"
#include "platform/ui/application.h"
#include "platform/ui/finders.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view_engine.h"
#include "platform/ui/window.h"

namespace {

platform::ui::ViewController* frontScreen(const ZVAppDelegate& delegate) {
  return platform::ui::frontViewController(delegate.window.get());
}

// Every line the program prints, from the launch to the quit's report: no stdio stream (another
// thread may hold its lock while blocked in a write to a full pipe, a terminal's output may be
// held) and a bounded wait for room, once per stall of its reader. The main thread never stops
// for a reader that does not read: --run-for and the quit still come.
void sayWithoutBlocking(int fd, const char* text) { platform::sayWithoutStalling(fd, text); }
void sayf(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sayf(int fd, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  sayWithoutBlocking(fd, line);
}

// Quitting ends the broadcast in progress first, wherever its screen is, as its stop button
// would: asked (the window closed, the screen on it) or at once (a signal, or a screen no
// longer on the window). The run loop stops once the broadcast has stopped, or at the bound.
void quit(bool ask) {
  auto stopLoop = [] { platform::dispatch::RunLoop::main().stop(); };
  // While a stop is under way: another signal quits at once, another close waits for it.
  static bool stopping = false;
  if (stopping) {
    if (!ask) stopLoop();
    return;
  }
  auto live = BaseRecordViewController::broadcastInProgress();
  const bool waiting = live && live->stopForQuit(ask && live->isOnWindow(), [stopLoop](const std::string& unfinished) {
    stopping = false;
    if (unfinished.empty()) {
      sayWithoutBlocking(1, "zvlive: the broadcast stopped\n");
    } else {
      sayf(1, "zvlive: quitting before the broadcast stopped: %s\n", unfinished.c_str());
      platform::logf("[zvlive] quitting unfinished: %s", unfinished.c_str());
    }
    stopLoop();
  });
  if (!waiting) stopLoop();
  // A question on screen is no stop yet: "取消" keeps the broadcast.
  else if (!ask) stopping = true;
}

std::chrono::milliseconds secondsSetting(const char* key, double fallback) {
  return std::chrono::milliseconds(static_cast<int64_t>(1000 * platform::Settings::number(key, fallback)));
}

std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
}

// After the run loop, whatever ended it: the danmaku link first (its threads read the settings and
// call into the screens), then the screens go (a live screen's engine ends its push and closes its
// recording, which goes to the keeper), then the engine's teardowns, the keeper's saves and the
// intro movie's and the web engine's opens end; last, no library is loaded for the first time
// any more and a load under way is waited for (its constructors must not run while main
// returns). The main queue runs meanwhile, so the engine's last reports still find it. One bound
// covers all, but the web engine's open: mapping its libraries holds the loader's lock for as long
// as they take, so it gets the short bound of the web engine's close and the process then ends
// without it. False when a library load, or the web engine's open, is still under way: main()
// must then not return (the exit's own end of the libraries waits for the loader's lock).
bool endWhatRuns(ZVAppDelegate& delegate) {
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = now + secondsSetting("app.quit_recordings_wait_seconds", 10.0);
  const auto webDeadline = std::min(deadline, now + secondsSetting("app.quit_web_wait_seconds", 1.0));
  auto danmakuEnded = std::make_shared<std::atomic<bool>>(false);
  // A broadcast the quit did not stop (it was still connecting) ends before its screen goes.
  BaseRecordViewController::stopBroadcastInProgress("the application is ending");
  // A room the platform still shows open, its broadcast already over (an error's alert or the
  // summary still up), is closed as their buttons would.
  BaseRecordViewController::closeRoomLeftOpen();
  auto danmaku = ZVDanmuManager::sharedInstance();
  danmaku->stop();
  // The stop's disconnect joins the library's threads; the queue runs this after it.
  danmaku->workQueue()->execute([danmakuEnded] { danmakuEnded->store(true); });
  if (delegate.window) {
    if (auto root = delegate.window->rootViewController(); root && root->presentedViewController())
      root->dismissViewController(false);
    delegate.window->setRootViewController(nullptr);
  }
  auto keeper = delegate.recordingsKeeper;
  auto ended = [&] {
    return danmakuEnded->load() && !BaseRecordViewController::broadcastInProgress() &&
           AGSimpleSession::pendingTeardowns() == 0 &&
           (!keeper || keeper->pendingSaves() == 0) && platform::services::MoviePlayer::opensUnderWay() == 0 &&
           (platform::ui::web::warmUpsUnderWay() == 0 || std::chrono::steady_clock::now() >= webDeadline) &&
           BaseRecordViewController::roomClosesUnderWay() == 0;
  };
  auto& loop = platform::dispatch::RunLoop::main();
  // (Its lines below wait a bounded time for standard error: a full pipe there must not keep
  // the process from ending.)
  while (!ended() && std::chrono::steady_clock::now() < deadline) loop.runFor(std::chrono::milliseconds(20));
  if (BaseRecordViewController::broadcastInProgress()) {
    sayWithoutBlocking(2, "zvlive: the broadcast did not report its end; quitting without waiting longer\n");
    // Its screen goes now, and with it the engine, whose end runs on its own queue.
    BaseRecordViewController::releaseBroadcastInProgress();
    loop.runFor(std::chrono::milliseconds(0));
    AGSimpleSession::waitForTeardowns(std::max(leftUntil(deadline), std::chrono::milliseconds(500)));
  }
  if (!danmakuEnded->load())
    sayWithoutBlocking(2, "zvlive: the danmaku link is still closing; quitting without waiting longer\n");
  if (AGSimpleSession::pendingTeardowns() != 0)
    sayWithoutBlocking(2, "zvlive: the engine is still ending a broadcast; quitting without waiting longer\n");
  if (keeper && keeper->pendingSaves() != 0)
    sayWithoutBlocking(2, "zvlive: a recording is still being saved; it stays in the documents folder\n");
  if (platform::services::MoviePlayer::opensUnderWay() != 0)
    sayWithoutBlocking(2, "zvlive: a movie is still being opened; quitting without waiting longer\n");
  const bool webOpening = platform::ui::web::warmUpsUnderWay() != 0;
  if (webOpening) sayWithoutBlocking(2, "zvlive: the web engine is still being opened; ending without it\n");
  if (BaseRecordViewController::roomClosesUnderWay() != 0)
    sayWithoutBlocking(2, "zvlive: the room's close was not answered; quitting without waiting longer\n");
  // A first load beside the web engine's open waits for the same lock: it gets no longer.
  const auto loadsBound = webOpening ? std::chrono::milliseconds(100)
                                     : std::max(leftUntil(deadline), std::chrono::milliseconds(100));
  if (!platform::LazyLibrary::endLoading(loadsBound)) {
    sayWithoutBlocking(2, "zvlive: a library is still being loaded; quitting without waiting longer\n");
    return false;
  }
  return !webOpening;
}

// What the end without the main thread needs, read before any signal comes: it then reads no
// setting (their lock is taken by other threads).
struct LateEnd {
  double quitTimeoutSeconds = 10;
  std::chrono::milliseconds savesWait{10000};
  std::shared_ptr<ZVRecordingsKeeper> keeper;
  std::shared_ptr<platform::PreferencesStore> preferences;
  // The application's and the device's secure items.
  std::vector<std::shared_ptr<platform::SecureStore>> secureStores;
};

// On the signal thread, when the main thread has not answered a signal's quit in time, or a
// second signal insists: what runs on other threads may still be saved (an engine teardown
// closing a recording, a save to the photo library); a recording still being written stays in the
// documents folder, where the keeper finishes and saves it at the next start. Then the process
// ends without the main thread. It takes no lock another thread may hold for ever (the log's, a
// stdio stream's); its own waits are bounded, and a timer's alarm ends the process should even
// they not finish. Insisted, the whole end takes a fraction of a second.
[[noreturn]] void endWithoutTheMainThread(int sig, bool insisted, const LateEnd& end) {
  const auto savesWait = insisted ? std::chrono::milliseconds(300) : end.savesWait;
  const auto waits = insisted ? std::chrono::milliseconds(900) : savesWait + std::chrono::seconds(10);
  itimerval alarmAfter{};
  alarmAfter.it_value.tv_sec = waits.count() / 1000;
  alarmAfter.it_value.tv_usec = (waits.count() % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &alarmAfter, nullptr);
  // Insisted, no line waits for its reader.
  if (insisted) platform::stopWaitingForReaders();
  char line[512];
  if (insisted)
    std::snprintf(line, sizeof line, "zvlive: signal %d again; ending without waiting for the quit\n", sig);
  else
    std::snprintf(line, sizeof line,
                  "zvlive: the main thread did not answer signal %d within %g s; ending without it\n", sig,
                  end.quitTimeoutSeconds);
  sayWithoutBlocking(1, line);
  sayWithoutBlocking(2, "[zvlive] the main thread did not answer the quit; ending without it\n");
  const auto deadline = std::chrono::steady_clock::now() + savesWait;
  if (!AGSimpleSession::waitForTeardowns(leftUntil(deadline)))
    sayWithoutBlocking(2, "zvlive: the engine is still ending a broadcast; quitting without waiting longer\n");
  if (end.keeper && !end.keeper->waitForSaves(leftUntil(deadline)))
    sayWithoutBlocking(2, "zvlive: a recording is still being saved; it stays in the documents folder\n");
  // The stores' writers work without the main thread: what they were asked to write goes out.
  if (end.preferences && !end.preferences->flush(std::chrono::duration<double>(leftUntil(deadline)).count()))
    sayWithoutBlocking(2, "zvlive: the last settings are not stored yet; quitting without waiting longer\n");
  bool secureStored = true;
  for (const auto& store : end.secureStores)
    secureStored = store->flush(std::chrono::duration<double>(leftUntil(deadline)).count()) && secureStored;
  if (!secureStored)
    sayWithoutBlocking(2, "zvlive: the last secure items are not stored yet; quitting without waiting longer\n");
  size_t left = 0;
  std::error_code ec;
  if (end.keeper)
    for (std::filesystem::directory_iterator it(end.keeper->folder(), ec), stop; !ec && it != stop; it.increment(ec))
      left += it->path().extension() == ".mp4";
  if (left > 0) {
    std::snprintf(line, sizeof line, "zvlive: %zu recording(s) left in %s; the next start finishes and saves them\n",
                  left, end.keeper->folder().c_str());
    sayWithoutBlocking(1, line);
  }
  sayWithoutBlocking(1, "zvlive: exit 1\n");
  platform::ui::web::endHelperProcesses();
  _exit(1);
}

const char* frontScreenName(const ZVAppDelegate& delegate) {
  auto* top = frontScreen(delegate);
  return top ? top->className() : "none";
}

// The process's resident memory in kB as the kernel counts it, -1 when it cannot be read.
long residentKilobytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[128];
  long kilobytes = -1;
  while (kilobytes < 0 && std::fgets(line, sizeof line, status)) std::sscanf(line, "VmRSS: %ld", &kilobytes);
  std::fclose(status);
  return kilobytes;
}

// The screen is shown when it is drawable: laid out (a window's frame lays it out as it draws
// it). Its resident memory is read here, as what runs next (the intro's movie) grows it.
void announceFirstScreen(const ZVAppDelegate& delegate) {
  if (delegate.window) delegate.window->layoutIfNeeded();
  sayf(1, "zvlive: first screen shown: %s (resident %ld kB)\n", frontScreenName(delegate), residentKilobytes());
  // Text is first measured here, while the launch's loads on other threads are still held: the
  // loader's lock it takes is never waited for behind another thread's load.
  sayf(1, "zvlive: text ready in %.0f ms\n", platform::ui::prepareText());
  platform::LazyLibrary::releaseLoads();
}

// Closes the web engine on a thread of its own; false when it has not finished within `bound`
// (the thread is left to the process's end).
bool closeWebEngineWithin(std::chrono::milliseconds bound) {
  struct Closing {
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
  };
  auto closing = std::make_shared<Closing>();
  std::thread([closing] {
    platform::ui::web::shutdown();
    std::lock_guard lock(closing->mutex);
    closing->closed = true;
    closing->done.notify_all();
  }).detach();
  std::unique_lock lock(closing->mutex);
  return closing->done.wait_for(lock, bound, [&] { return closing->closed; });
}

// The last step, after the last line: the signal thread (a second signal, the late end) watches
// until here. An engine end the bound left running (a push, a recorder, the microphone or the
// camera being let go) or a library load under way (its constructors, a TLS stack's set-up, the
// web engine's open) still uses the process's objects: they are not destroyed under it, and
// main() does not return.
int endTheProcess(SignalWatcher& watcher, int status, bool loadsEnded) {
  ZVAppDelegate::shutdown();
  watcher.stop();
  // The web engine's close (its pages, its helper processes, its thread) can wait seconds for a
  // server that does not answer, and the statics' end would wait for it again: it gets a bound,
  // then its helpers are ended and the process goes without the statics. An engine still being
  // opened is not closed (its open would be waited for): its helpers, if any started, are ended.
  const bool webOpening = platform::ui::web::warmUpsUnderWay() != 0;
  if (platform::ui::web::running() || webOpening) {
    if (!webOpening && !closeWebEngineWithin(secondsSetting("app.quit_web_wait_seconds", 1.0)))
      sayWithoutBlocking(2, "zvlive: the web engine is still closing; quitting without waiting longer\n");
    platform::ui::web::endHelperProcesses();
    std::fflush(nullptr);
    _exit(status);
  }
  if (!loadsEnded || AGSimpleSession::pendingTeardowns() != 0) {
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that only the watcher ever sees these signals.
  SignalWatcher::block();
  std::signal(SIGPIPE, SIG_IGN);

  int answered = 0;
  auto options = LaunchOptions::parseOrAnswer(argc, argv, &answered);
  if (!options) return answered;
  std::string error;
  if (!platform::Settings::load(argc, argv, &error)) {
    sayf(2, "zvlive: settings: %s\n", error.c_str());
    return 2;
  }
  // A data or secure folder of another user, or one others may write to, is never used: a
  // streamer learns it now rather than from a recording or a sign-in that was not saved.
  if (!platform::AppDirectories::ownFolders(&error)) {
    sayf(2, "zvlive: %s\n", error.c_str());
    return 2;
  }

  std::optional<std::vector<RoadStep>> road;
  if (!options->roadFile.empty()) {
    road = RoadDriver::load(options->roadFile, &error);
    if (!road) {
      sayf(2, "zvlive: --drive: %s\n", error.c_str());
      return 2;
    }
  }

  auto& loop = platform::dispatch::RunLoop::main();
  SignalWatcher watcher;
  registerAccountScreens();
  registerLotteryScreens();
  registerSetupScreens();
  registerLiveScreens();
  registerAccountBindingScreens();
  registerDanmakuScreens();
  registerGiftsScreens();
  // A paste cut or a key refused at an editor's bound is said at once, one toast at a time.
  platform::ui::setEditorLimitHandler([](platform::ui::View&, size_t most) {
    static std::weak_ptr<ZVToast> shown;
    if (!shown.expired()) return;
    shown = ZVToast::showWithText("最多 " + std::to_string(most) + " 字", 1.5);
  });
  // A quit signal that comes meanwhile (blocked, so pending until the watcher reads it) ends the
  // wait: the quit then meets the loads still under way and ends without them.
  platform::ui::loadLibrariesAhead(std::chrono::seconds(20), [] {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return false;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      if (::sigismember(&pending, sig) == 1) return true;
    return false;
  });
  zvlive::finishCutRecordingsWithTheEngine();
  // The requests the launch sends load the HTTP library on their worker: after the first screen,
  // so that its drawing shares the cores with nothing it does not need.
  platform::LazyLibrary::holdLoads(std::chrono::seconds(10));
  auto delegate = ZVAppDelegate::launch();
  ZVLeftOpenRoom::closeWhenSignedIn();
  // Queued rather than a direct stop(): a signal that comes before the loop runs still ends it.
  // A broadcast on screen is stopped first, without a question. The main thread's answer moves
  // the signal's deadline past the quit's own bounds.
  const auto quitTimeout = secondsSetting("app.quit_timeout_seconds", 10.0);
  const auto wholeQuit = quitTimeout + secondsSetting("app.quit_recordings_wait_seconds", 10.0) + std::chrono::seconds(5);
  const bool watching = watcher.start(
      [&watcher, wholeQuit](int) {
        stopExplorer();
        platform::dispatch::mainQueue().async([&watcher, wholeQuit] {
          watcher.postpone(wholeQuit);
          quit(false);
        });
      },
      quitTimeout, [late = LateEnd{platform::Settings::number("app.quit_timeout_seconds", 10.0),
                                   secondsSetting("app.quit_recordings_wait_seconds", 10.0),
                                   delegate->recordingsKeeper, platform::PreferencesStore::standard(),
                                   {platform::SecureStore::application(), platform::SecureStore::persistent()}}](
                         int sig, bool insisted) {
        endWithoutTheMainThread(sig, insisted, late);
      });
  if (!watching) sayWithoutBlocking(2, "zvlive: cannot watch for the quit signals\n");
  platform::dispatch::mainQueue().async([delegate, options = *options] {
    // In a window the screen is shown once its first frame is presented (below).
    if (!options.window) announceFirstScreen(*delegate);
    if (options.explore || (options.signInName.empty() && options.signInWith.empty())) return;
    const char* password = std::getenv("ZVLIVE_PASSWORD");
    const bool driven = delegate->window && driveLoginScreen(*delegate->window, options.signInName,
                                                             password ? password : "", options.signInWith);
    sayf(1, "zvlive: %s\n", driven ? "signing in on the login screen" : "the login screen is not in front");
  });

  int status = 0;
  std::unique_ptr<RoadDriver> driver;
  if (road) {
    driver = std::make_unique<RoadDriver>(
        std::move(*road), options->snapshotDir.empty() ? "zvlive-road" : options->snapshotDir, [delegate] {
          auto* intro = dynamic_cast<ZVIntroVideoViewController*>(frontScreen(*delegate));
          return intro && intro->movieLoading();
        });
    driver->start([&status](int roadStatus) {
      status = roadStatus;
      quit(false);
    });
  }

  platform::dispatch::Timer stopTimer;
  if (options->runForSeconds) {
    stopTimer = loop.scheduleTimer(platform::dispatch::secondsToNanos(*options->runForSeconds), false,
                                   [] {
                                     stopExplorer();
                                     quit(false);
                                   });
  }
  std::unique_ptr<platform::render::desktop::DesktopWindow> desktop;
  if (options->window) {
    platform::render::desktop::DesktopWindow::Options windowOptions;
    windowOptions.scale = options->windowScale.value_or(0);
    windowOptions.title = "岚舟直播伴侣";
    windowOptions.onClose = [] { quit(true); };
    windowOptions.onFrame = [delegate, shown = false](const auto&) mutable {
      if (!std::exchange(shown, true)) announceFirstScreen(*delegate);
    };
    desktop = platform::render::desktop::DesktopWindow::open(windowOptions, &error);
    if (!desktop) {
      sayf(2, "zvlive: --window: %s\n", error.c_str());
      delegate->applicationWillTerminate();
      return endTheProcess(watcher, 1, endWhatRuns(*delegate));
    }
    desktop->start();
    sayf(1, "zvlive: window %dx%d pixels at scale %g\n", desktop->pixelWidth(), desktop->pixelHeight(),
         desktop->scale());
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
    explore.replayFile = options->replayFile;
    explore.region = options->region;
    status = runExplorer(explore);
    // The explorer's end takes the common way out: a broadcast it left on screen stops first.
    platform::dispatch::mainQueue().async([] { quit(false); });
    loop.run();
  } else {
    loop.run();
  }
  // From here on no write waits for a reader without a bound: what stdio still holds or is
  // given (a library's line, the flush at exit) is dropped rather than waited for.
  platform::stopStandardStreamsBlocking();
  std::fflush(stdout);
  stopTimer.invalidate();
  driver.reset();
  desktop.reset();

  if (!options->snapshotDir.empty()) {
    std::string path;
    if (auto key = platform::ui::Application::shared().keyWindow())
      path = platform::render::snapshot(*key, options->snapshotDir, "zvlive-key-window");
    if (path.empty()) {
      sayf(2, "zvlive: cannot write the snapshot into %s\n", options->snapshotDir.c_str());
      status = 1;
    } else {
      sayf(1, "zvlive: snapshot %s (front screen %s)\n", path.c_str(), frontScreenName(*delegate));
    }
  }

  delegate->applicationWillTerminate();
  const bool loadsEnded = endWhatRuns(*delegate);
  if (int sig = watcher.lastSignal()) sayf(1, "zvlive: stopped by signal %d\n", sig);
  sayf(1, "zvlive: exit %d\n", status);
  return endTheProcess(watcher, status, loadsEnded);
}
