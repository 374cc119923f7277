/*
 * Reads the screen's size and scale and the device's version, model and idiom from settings each
 * time they are asked, with fallbacks when a setting is absent, and takes the interface
 * orientation from the application. Screen and Device are each a single function-local static.
 * Only the device's physical orientation is held in memory; changing it notifies observers and
 * then the application.
 */
#include "platform/ui/screen.h"

#include <cstdlib>

#include "platform/base/settings.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"

namespace platform::ui {

double mainScreenScale() { return Screen::main().scale(); }

Screen& Screen::main() {
  static Screen s;
  return s;
}

Size Screen::portraitSize() const {
  return {Settings::number("ui.screen_width", 375), Settings::number("ui.screen_height", 667)};
}

double Screen::scale() const { return Settings::number("ui.screen_scale", 2.0); }

Orientation Screen::orientation() const { return Application::shared().statusBarOrientation(); }

// Landscape swaps the portrait size: with the 375 by 667 fallback, bounds are 667 wide and 375
// tall in landscape.
Rect Screen::bounds() const {
  Size s = portraitSize();
  if (isLandscape(orientation())) return Rect(0, 0, s.height, s.width);
  return Rect(0, 0, s.width, s.height);
}

// strtod reads the longest leading number and stops at the second dot, so "10.0.2" gives 10.0;
// text with no leading number gives 0.
double versionNumber(const std::string& version) { return std::strtod(version.c_str(), nullptr); }

Device& Device::current() {
  static Device d;
  return d;
}

std::string Device::systemVersion() const { return Settings::string("app.system_version", "9.3"); }
double Device::systemVersionNumber() const { return versionNumber(systemVersion()); }
std::string Device::model() const { return Settings::string("app.device_model", "iPhone7,2"); }

Idiom Device::idiom() const {
  // Any idiom text other than "pad" or "phone" is Unspecified.
  std::string i = Settings::string("app.idiom", "phone");
  if (i == "pad") return Idiom::Pad;
  if (i == "phone") return Idiom::Phone;
  return Idiom::Unspecified;
}

void Device::setOrientation(Orientation o) {
  // An unchanged orientation posts nothing; otherwise the field is set first, so both the
  // notification's observers and the application already read the new value.
  if (o == orientation_) return;
  orientation_ = o;
  NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
  Application::shared().deviceOrientationChanged(o);
}

}  // namespace platform::ui
