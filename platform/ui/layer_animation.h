#pragma once
// Explicit animations of a view's layer, by key: key-frame paths of the centre and key frames
// of opacity, scale and rotation, with key times, per-segment timing, repeats, holding the end
// value, and a stop callback that tells whether the animation ran to its end. They change only
// what is on screen (presentation values), never the view's own properties.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

enum class AnimatedProperty { Position, Opacity, Scale, Rotation };
enum class TimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut };

struct KeyframeAnimation {
  AnimatedProperty property = AnimatedProperty::Opacity;
  std::vector<Point> points;    // Position: centres in the superview's coordinates
  std::vector<double> values;   // Opacity, Scale (both axes), Rotation (radians)
  std::vector<double> keyTimes;  // 0..1 per key frame; empty: evenly spaced
  // One per segment, or one for all segments; empty: linear.
  std::vector<TimingFunction> timingFunctions;
  double duration = 0.25;
  double beginDelay = 0;
  double repeatCount = 1;  // kForever: until removed
  bool autoreverses = false;
  // Keep showing the end value after the end (instead of going back to the model value).
  bool holdsEnd = false;
  // Called on the main run loop when the animation ends (true) or is removed early (false).
  std::function<void(bool finished)> didStop;

  static constexpr double kForever = std::numeric_limits<double>::infinity();
  static KeyframeAnimation basic(AnimatedProperty p, double from, double to, double duration);
  // The value at a fraction 0..1 of one cycle.
  double valueAt(double t) const;
  Point pointAt(double t) const;
  double totalDuration() const;
};

}  // namespace platform::ui
