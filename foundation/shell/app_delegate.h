#pragma once
// The application delegate: the launch sequence that prepares every process-wide service,
// the orientations the application allows, incoming URLs for the share service, the
// background flag that the chat view and the live screens read, and the announcement that
// the application became active. Main thread only, except isBackGround(), which the chat
// view reads on the danmaku dispatcher thread.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "foundation/api/api_result.h"
#include "foundation/shell/recordings_keeper.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/window.h"

inline constexpr const char* kZVApplicationDidBecomeActiveNotification = "applicationDidBecomeActive";
inline constexpr const char* kZVMainStoryboard = "Main";

class ZVAppDelegate : public std::enable_shared_from_this<ZVAppDelegate> {
 public:
  // What the application loop does at start: makes the delegate the application's, creates
  // the window with the initial screen of "Main", runs the launch sequence, shows the window
  // and lets the application become active.
  static std::shared_ptr<ZVAppDelegate> launch();
  // The application's delegate (null before launch()).
  static std::shared_ptr<ZVAppDelegate> shared();

  bool didFinishLaunchingWithOptions();
  // 26: portrait and both landscapes, never upside down.
  unsigned supportedInterfaceOrientationsForWindow(const platform::ui::Window* window) const;
  // Both hand-back entries; a URL whose scheme is not one of "services.url_schemes" is refused
  // before it reaches the share service.
  bool handleOpenURL(const std::string& url);
  bool openURL(const std::string& url, const std::string& sourceApplication);

  void applicationWillResignActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground() {}
  void applicationDidBecomeActive();
  void applicationWillTerminate() {}
  void didReceiveLocalNotification() {}

  void initSDKConfiguration();
  void initClickeTimer();

  std::shared_ptr<platform::ui::Window> window;
  // The broadcasts' recordings, kept past every screen; installed as the shared keeper.
  std::shared_ptr<ZVRecordingsKeeper> recordingsKeeper;
  bool isBackGround() const { return isBackGround_.load(std::memory_order_relaxed); }
  const platform::dispatch::Timer& clickTimer() const { return clickTimer_; }
  // The task of the background bracket, 0 when none runs.
  unsigned backgroundTaskIdentifier() const { return backgroundTask_; }

  // The avatar base address of a version-check answer: only an object whose "data" is an
  // object holding a non-empty "avatar_url" text gives one.
  static std::optional<std::string> avatarBaseFromVersionAnswer(const ZVAPIData& answer);

  // Forgets the shared delegate, its observers and its timer (end of the process, tests).
  static void shutdown();

 private:
  void attachToApplication();
  void detach();
  void checkVersion();
  void requestPermissions();
  void showFirstScreen();
  void endBackgroundTask(unsigned task);

  std::atomic<bool> isBackGround_{false};
  platform::dispatch::Timer clickTimer_;
  unsigned backgroundTask_ = 0;
};
