/*
 * Builds paths as lists of elements and draws them through a GraphicsContext. For each stroke,
 * fill, image or text the context records a DrawOp and, when it has a cairo target, also paints
 * it. addPath accumulates into the current path, and strokePath or fillPath consume it and clear
 * it afterwards.
 */
#include "platform/ui/graphics.h"

#include <cairo.h>

#include <algorithm>

namespace platform::ui {

Path Path::line(Point from, Point to) {
  Path p;
  p.moveTo(from);
  p.lineTo(to);
  return p;
}
Path Path::rect(const Rect& r) {
  Path p;
  p.elements_.push_back({Element::Rectangle, {}, r, 0});
  return p;
}
Path Path::roundedRect(const Rect& r, double radius) {
  Path p;
  p.elements_.push_back({Element::RoundedRect, {}, r, radius});
  return p;
}

std::vector<Point> Path::sampledPoints(int stepsPerCurve) const {
  std::vector<Point> out;
  Point last{};
  const int steps = std::max(1, stepsPerCurve);
  for (const auto& e : elements_) {
    if (e.kind == Element::Move || e.kind == Element::Line) {
      // A move to where the path already is adds no second point.
      if (out.empty() || !(out.back() == e.p)) out.push_back(e.p);
      last = e.p;
    } else if (e.kind == Element::Curve) {
      if (out.empty()) out.push_back(last);
      for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        // These are the cubic's weights for last, c1, c2 and p. At t = 0.5 they are 0.125, 0.375,
        // 0.375 and 0.125, giving the curve's midpoint.
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * last.x + b * e.c1.x + c * e.c2.x + d * e.p.x, a * last.y + b * e.c1.y + c * e.c2.y + d * e.p.y});
      }
      last = e.p;
    }
  }
  return out;
}

void GraphicsContext::addPath(const Path& p) {
  current_.append(p);
}

namespace {
void emit(cairo_t* cr, const Path& path) {
  for (const auto& e : path.elements()) {
    switch (e.kind) {
      case Path::Element::Move: cairo_move_to(cr, e.p.x, e.p.y); break;
      case Path::Element::Line: cairo_line_to(cr, e.p.x, e.p.y); break;
      case Path::Element::Rectangle: cairo_rectangle(cr, e.rect.x(), e.rect.y(), e.rect.width(), e.rect.height()); break;
      case Path::Element::RoundedRect: addRoundedRect(cr, e.rect, e.radius); break;
      case Path::Element::Close: cairo_close_path(cr); break;
      case Path::Element::Curve: cairo_curve_to(cr, e.c1.x, e.c1.y, e.c2.x, e.c2.y, e.p.x, e.p.y); break;
    }
  }
}
}  // namespace

void GraphicsContext::strokePath() {
  Point last{};
  for (const auto& e : current_.elements()) {
    if (e.kind == Path::Element::Move) last = e.p;
    // The record turns each line or curve into one straight StrokeLine from the previous end, so a
    // curve is recorded by its end points only. Close adds nothing to the record.
    if (e.kind == Path::Element::Line || e.kind == Path::Element::Curve) {
      ops_.push_back({DrawOp::StrokeLine, last, e.p, {}, stroke_, lineWidth_, {}});
      last = e.p;
    }
    if (e.kind == Path::Element::Rectangle || e.kind == Path::Element::RoundedRect)
      ops_.push_back({DrawOp::StrokeRect, {}, {}, e.rect, stroke_, lineWidth_, {}});
  }
  if (cr_) {
    // Save and restore keep the stroke colour and width from leaking into later drawing on the
    // same cairo context.
    cairo_save(cr_);
    cairo_new_path(cr_);
    emit(cr_, current_);
    setColor(cr_, stroke_);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_stroke(cr_);
    cairo_restore(cr_);
  }
  current_ = Path();
}

void GraphicsContext::fillPath() {
  // The fill is recorded by its colour only, not its shape.
  ops_.push_back({DrawOp::FillPath, {}, {}, {}, fill_, 0, {}});
  if (cr_) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    emit(cr_, current_);
    setColor(cr_, fill_);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }
  current_ = Path();
}

void GraphicsContext::fillRect(const Rect& r) {
  ops_.push_back({DrawOp::FillRect, {}, {}, r, fill_, 0, {}});
  if (cr_) {
    cairo_save(cr_);
    setColor(cr_, fill_);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
  }
}

void GraphicsContext::strokeRect(const Rect& r) {
  // Any path already added is stroked along with the rectangle, and the current path is cleared;
  // the record gets one StrokeRect.
  addPath(Path::rect(r));
  strokePath();
}

void GraphicsContext::drawImage(const Image& image, const Rect& r, double alpha) {
  ops_.push_back({DrawOp::DrawImage, {}, {}, r, {}, 0, {}});
  if (cr_) image.drawIn(cr_, r, alpha);
}

void GraphicsContext::drawText(const std::string& text, const TextStyle& style, const Rect& r, Color color,
                               bool centerVertically) {
  ops_.push_back({DrawOp::DrawText, {}, {}, r, color, 0, text});
  // The free text function below is named with its namespace because, unqualified, lookup would
  // find this member drawText instead.
  if (cr_) {
    cairo_save(cr_);
    setColor(cr_, color);
    ::platform::ui::drawText(cr_, text, style, r, centerVertically);
    cairo_restore(cr_);
  }
}

}  // namespace platform::ui
