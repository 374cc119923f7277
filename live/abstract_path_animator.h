#pragma once
// The random double S-curve a like balloon rises along: from a start point up a random length,
// through a random x halfway and ending at another random x. Integer arithmetic, truncating
// toward zero, with the random numbers drawn in a fixed order from the caller's generator.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"

// A generator of non-negative numbers with its own state, so that a test can seed it and one
// view's draws do not disturb another's.
class ZVRandom {
 public:
  explicit ZVRandom(uint32_t seed) : engine_(seed) {}
  void seed(uint32_t s) { engine_.seed(s); }
  // 0 .. 2^31 - 1.
  int next() { return static_cast<int>(engine_() & 0x7fffffffu); }

 private:
  std::mt19937 engine_;
};

struct AbstractPathConfig {
  int initX = 50;
  int initY = 25;
  int animLength = 100;
  int bezierFactor = 6;
  int xPointFactor = 30;  // overwritten by each path with its end x
  static std::shared_ptr<AbstractPathConfig> defaultConfig() { return std::make_shared<AbstractPathConfig>(); }
};

class AbstractPathAnimator {
 public:
  AbstractPathAnimator() : config(AbstractPathConfig::defaultConfig()) {}
  std::shared_ptr<AbstractPathConfig> config;

  // Only the frame's min x and width are used; the width must be at least 1. `rand` gives
  // non-negative numbers; three are drawn: the middle x, the end x, then the extra length.
  platform::ui::Path createPath(int start, const platform::ui::Rect& frame, int factor, const std::function<int()>& rand);
};
