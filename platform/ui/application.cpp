/*
 * Holds the process-wide application state and turns state and orientation changes into
 * notifications. Moving between active and background always passes through inactive, posting each
 * step's notification in order. The orientation follows the device only when the key window's top
 * view controller allows it, and every window is refitted before the change is posted.
 * resetForTests returns all of this, together with the keyboard and the device, to the starting
 * values.
 */
#include "platform/ui/application.h"

#include "platform/store/notification_center.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

Application& Application::shared() {
  static Application app;
  return app;
}

void Application::enterBackground() {
  // From Active both notifications are posted, will-resign first; from Inactive only
  // did-enter-background is posted; in Background nothing happens.
  if (state_ == ApplicationState::Background) return;
  auto& nc = NotificationCenter::defaultCenter();
  if (state_ == ApplicationState::Active) {
    state_ = ApplicationState::Inactive;
    nc.post(kApplicationWillResignActiveNotification, this);
  }
  state_ = ApplicationState::Background;
  nc.post(kApplicationDidEnterBackgroundNotification, this);
}

void Application::enterForeground() {
  if (state_ == ApplicationState::Active) return;
  auto& nc = NotificationCenter::defaultCenter();
  if (state_ == ApplicationState::Background) {
    state_ = ApplicationState::Inactive;
    nc.post(kApplicationWillEnterForegroundNotification, this);
  }
  state_ = ApplicationState::Active;
  nc.post(kApplicationDidBecomeActiveNotification, this);
}

void Application::setStatusBarOrientation(Orientation o, bool) {
  // An unchanged or Unknown orientation is ignored, so no notification goes out for it.
  if (o == statusBarOrientation_ || o == Orientation::Unknown) return;
  statusBarOrientation_ = o;
  // Windows are refitted before the notification, so observers see the new layout.
  for (auto& w : Window::allWindows()) w->fitToScreen();
  NotificationCenter::defaultCenter().post(kStatusBarOrientationDidChangeNotification, this);
}

unsigned Application::supportedOrientations() const {
  return supportedOrientationsForWindow ? supportedOrientationsForWindow() : orientation_mask::All;
}

void Application::deviceOrientationChanged(Orientation o) {
  auto w = keyWindow();
  ViewController* top = w ? w->topViewController() : nullptr;
  if (!top || !top->shouldAutorotate()) return;
  // The allowed set is the controller's mask intersected with the application's. For example, a
  // controller allowing portrait and landscape in an application allowing only portrait can rotate
  // to portrait only.
  unsigned allowed = top->supportedInterfaceOrientations() & supportedOrientations();
  if (allowed & maskFor(o)) setStatusBarOrientation(o);
}

void Application::attemptRotationToDeviceOrientation() {
  auto w = keyWindow();
  ViewController* top = w ? w->topViewController() : nullptr;
  if (!top) return;
  unsigned allowed = top->supportedInterfaceOrientations() & supportedOrientations();
  Orientation device = Device::current().orientation();
  if (top->shouldAutorotate() && (allowed & maskFor(device))) setStatusBarOrientation(device);
  else if (!(allowed & maskFor(statusBarOrientation_))) setStatusBarOrientation(top->preferredInterfaceOrientationForPresentation());
}

// Any non-empty string containing a colon passes: "tel:123" does, "example.com" does not.
bool Application::canOpenURL(const std::string& url) const { return !url.empty() && url.find(':') != std::string::npos; }

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  // Recorded even when the handler then returns false; with no handler, the open counts as done.
  lastURL_ = url;
  return urlHandler ? urlHandler(url) : true;
}

void Application::resetForTests() {
  state_ = ApplicationState::Active;
  idleTimerDisabled_ = false;
  statusBarHidden_ = false;
  statusBarOrientation_ = Orientation::Portrait;
  statusBarStyle_ = StatusBarStyle::Default;
  keyWindow_.reset();
  lastURL_.clear();
  urlHandler = nullptr;
  supportedOrientationsForWindow = nullptr;
  applicationIconBadgeNumber = 0;
  Keyboard::shared().resetForTests();
  Device::current().resetForTests();
}

}  // namespace platform::ui
