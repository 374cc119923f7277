#pragma once
// The application object: life-cycle state, idle timer, status bar and interface orientation,
// opening URLs, and the key window.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

class Window;

inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ui.app.did_enter_background";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ui.app.will_enter_foreground";
inline constexpr const char* kApplicationWillResignActiveNotification = "ui.app.will_resign_active";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ui.app.did_become_active";
inline constexpr const char* kStatusBarOrientationDidChangeNotification = "ui.app.status_bar_orientation_changed";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
enum class StatusBarStyle { Default = 0, LightContent = 1 };

class Application {
 public:
  static Application& shared();

  ApplicationState state() const { return state_; }
  // Moves through the life cycle, posting the notifications of each step.
  void enterBackground();
  void enterForeground();

  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

  Orientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(Orientation o, bool animated = false);
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle s) { statusBarStyle_ = s; }
  int applicationIconBadgeNumber = 0;

  // The orientations the application allows at all (its delegate's answer).
  std::function<unsigned()> supportedOrientationsForWindow;
  unsigned supportedOrientations() const;
  // The device turned: the interface follows when the screen in front and the application
  // allow the orientation.
  void deviceOrientationChanged(Orientation o);
  // Asks the screen in front again (after it changed what it allows).
  void attemptRotationToDeviceOrientation();

  // URLs: a handler that the services install; tests read the last one asked for.
  std::function<bool(const std::string&)> urlHandler;
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  const std::string& lastOpenedURL() const { return lastURL_; }

  std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
  void setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }

  void resetForTests();

 private:
  ApplicationState state_ = ApplicationState::Active;
  bool idleTimerDisabled_ = false, statusBarHidden_ = false;
  // Read by the camera thread to turn its pictures; written on the main thread.
  std::atomic<Orientation> statusBarOrientation_{Orientation::Portrait};
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  std::weak_ptr<Window> keyWindow_;
  std::string lastURL_;
};

}  // namespace platform::ui
