/*
 * Value types for points, sizes, insets and rectangles, plus interface orientations whose mask bit
 * sits at the orientation's own number.
 */
#pragma once
// Plain geometry in points: the coordinates of every view, image and text measurement.

#include <algorithm>
#include <cmath>

namespace platform::ui {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct Insets {
  double top = 0, left = 0, bottom = 0, right = 0;
  bool operator==(const Insets&) const = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
  Rect(Point o, Size s) : origin(o), size(s) {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // The min and max edges take the smaller and larger of origin and origin plus size, so a
  // negative width still gives ordered edges: x 10 with width -4 gives minX 6 and maxX 10.
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

  // Half-open: a point on a max edge is outside, so two rectangles sharing an edge never both
  // contain it.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  // Nothing clamps the result: insets larger than the size give a negative width or height, which
  // isEmpty reports as empty.
  Rect inset(const Insets& i) const {
    return {origin.x + i.left, origin.y + i.top, size.width - i.left - i.right,
            size.height - i.top - i.bottom};
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Touching or disjoint rectangles give the default empty rectangle at the origin; (0,0,10,10)
  // with (5,5,10,10) gives (5,5,5,5).
  Rect intersection(const Rect& o) const {
    double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
    double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
  }
  bool intersects(const Rect& o) const { return !intersection(o).isEmpty(); }
  bool operator==(const Rect&) const = default;
};

// Interface orientations and their masks, numbered as the screens' answers are.
enum class Orientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };
namespace orientation_mask {
constexpr unsigned Portrait = 1u << 1;
constexpr unsigned PortraitUpsideDown = 1u << 2;
constexpr unsigned LandscapeLeft = 1u << 4;
constexpr unsigned LandscapeRight = 1u << 3;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
}  // namespace orientation_mask
// The shift by the orientation's number lines up with orientation_mask: LandscapeRight is 3, so 1
// << 3 = 8, the same as orientation_mask::LandscapeRight. Unknown gives bit 0, which no named mask
// contains.
inline unsigned maskFor(Orientation o) { return 1u << static_cast<unsigned>(o); }
inline bool isLandscape(Orientation o) { return o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight; }

}  // namespace platform::ui
