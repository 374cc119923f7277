#pragma once
// An RGBA colour with components 0..1; `isNull` stands for "no colour" (a clear, unset value).

#include <cstdint>

namespace platform::ui {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  bool set = false;
  // Non-zero: the colour tiles a picture (see pattern_color.h); r, g, b, a are its plain stand-in.
  uint32_t pattern = 0;

  constexpr Color() = default;
  constexpr Color(double red, double green, double blue, double alpha = 1.0)
      : r(red), g(green), b(blue), a(alpha), set(true) {}

  static constexpr Color rgb255(int red, int green, int blue, double alpha = 1.0) {
    return Color(red / 255.0, green / 255.0, blue / 255.0, alpha);
  }
  static constexpr Color white(double w = 1.0, double alpha = 1.0) { return Color(w, w, w, alpha); }
  static constexpr Color black() { return Color(0, 0, 0, 1); }
  static constexpr Color clear() { return Color(0, 0, 0, 0); }
  static constexpr Color gray() { return Color(0.5, 0.5, 0.5, 1); }
  static constexpr Color lightGray() { return Color(2 / 3.0, 2 / 3.0, 2 / 3.0, 1); }
  static constexpr Color darkGray() { return Color(1 / 3.0, 1 / 3.0, 1 / 3.0, 1); }
  static constexpr Color red() { return Color(1, 0, 0, 1); }

  bool isNull() const { return !set; }
  bool isVisible() const { return set && a > 0; }
  Color withAlpha(double alpha) const { Color c = *this; c.a = alpha; c.set = true; return c; }
  bool operator==(const Color& o) const {
    if (set != o.set || pattern != o.pattern) return false;
    return !set || (r == o.r && g == o.g && b == o.b && a == o.a);
  }
  // 0xRRGGBBAA, rounded, for tests and logs.
  uint32_t rgba32() const;
};

inline uint32_t Color::rgba32() const {
  auto c = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 1 ? 255 : v * 255 + 0.5); };
  return c(r) << 24 | c(g) << 16 | c(b) << 8 | c(a);
}

}  // namespace platform::ui
