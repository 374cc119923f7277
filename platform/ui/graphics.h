#pragma once
// The drawing context handed to a view's drawRect: paths, strokes and fills on cairo, with a
// record of what was stroked and filled so tests can check custom drawing exactly.

#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace platform::ui {

// A path of straight segments, cubic curves and rectangles.
class Path {
 public:
  struct Element {
    enum Kind { Move, Line, Rectangle, RoundedRect, Close, Curve } kind;
    Point p;  // Move, Line, Curve: the end point
    Rect rect;
    double radius = 0;
    Point c1, c2;  // Curve: the control points
  };
  static Path line(Point from, Point to);
  static Path rect(const Rect& r);
  static Path roundedRect(const Rect& r, double radius);
  void moveTo(Point p) { elements_.push_back({Element::Move, p, {}, 0}); }
  void lineTo(Point p) { elements_.push_back({Element::Line, p, {}, 0}); }
  void close() { elements_.push_back({Element::Close, {}, {}, 0}); }
  // A cubic curve from the current point to `to`.
  void curveTo(Point to, Point c1, Point c2) { elements_.push_back({Element::Curve, to, {}, 0, c1, c2}); }
  // The path's points in order for a key-frame flight along it: every move and line end, and
  // each curve sampled at `stepsPerCurve` even parameter steps (its end included). Rectangles
  // add nothing.
  std::vector<Point> sampledPoints(int stepsPerCurve = 16) const;
  void append(const Path& o) { elements_.insert(elements_.end(), o.elements_.begin(), o.elements_.end()); }
  const std::vector<Element>& elements() const { return elements_; }
  bool empty() const { return elements_.empty(); }

 private:
  std::vector<Element> elements_;
};

struct DrawOp {
  enum Kind { StrokeLine, StrokeRect, FillRect, FillPath, DrawImage, DrawText } kind;
  Point from, to;
  Rect rect;
  Color color;
  double lineWidth = 0;
  std::string text;
};

class GraphicsContext {
 public:
  // cr may be null: then only the record is kept (layout and display passes without a target).
  explicit GraphicsContext(cairo_t* cr) : cr_(cr) {}

  void setStrokeColor(Color c) { stroke_ = c; }
  void setFillColor(Color c) { fill_ = c; }
  void setLineWidth(double w) { lineWidth_ = w; }
  Color strokeColor() const { return stroke_; }

  void addPath(const Path& p);
  void addLine(Point from, Point to) { addPath(Path::line(from, to)); }
  void strokePath();  // strokes and clears the current path
  void fillPath();
  void fillRect(const Rect& r);
  void strokeRect(const Rect& r);
  void drawImage(const Image& image, const Rect& r, double alpha = 1.0);
  void drawText(const std::string& text, const TextStyle& style, const Rect& r, Color color, bool centerVertically);

  cairo_t* cairo() const { return cr_; }
  const std::vector<DrawOp>& ops() const { return ops_; }

 private:
  cairo_t* cr_;
  Color stroke_ = Color::black();
  Color fill_ = Color::black();
  double lineWidth_ = 1.0;
  Path current_;
  std::vector<DrawOp> ops_;
};

}  // namespace platform::ui
