#pragma once
// The main screen and the device: size and scale from the "ui" settings, the system version
// ("app.system_version") and idiom ("app.idiom") from the application settings, and the
// device's physical orientation.

#include <string>

#include "platform/ui/geometry.h"

namespace platform::ui {

inline constexpr const char* kDeviceOrientationDidChangeNotification = "ui.device.orientation_did_change";

class Screen {
 public:
  static Screen& main();
  // Points, in the current interface orientation (landscape swaps width and height).
  Rect bounds() const;
  Size portraitSize() const;
  double scale() const;
  Orientation orientation() const;  // the application's interface orientation
  void resetForTests() {}
};

enum class Idiom { Unspecified = -1, Phone = 0, Pad = 1 };

class Device {
 public:
  static Device& current();
  std::string systemVersion() const;  // "9.3"
  // The version read as a floating-point number ("7.1" -> 7.1, "10.0.2" -> 10.0).
  double systemVersionNumber() const;
  std::string model() const;
  Idiom idiom() const;
  // The physical orientation; setting it posts kDeviceOrientationDidChangeNotification and lets
  // the application turn its interface when the screen on top allows it.
  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation o);
  void resetForTests() { orientation_ = Orientation::Portrait; }

 private:
  Orientation orientation_ = Orientation::Portrait;
};

// The floating value of a version text as the platform reads it.
double versionNumber(const std::string& version);

}  // namespace platform::ui
