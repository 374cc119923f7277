/*
 * Reads and writes a view's frame one component at a time: each setter rebuilds the frame from the
 * current one with a single field changed and calls setFrame once. The second family forwards to
 * the first, so both behave identically; moveBy, scaleBy and fitInSize adjust the frame as a
 * whole.
 */
#include "foundation/ui/view_geometry.h"

namespace zv {

namespace {
// Builds the Rect for the single-field setters below.
void setFrame(View& v, double x, double y, double w, double h) { v.setFrame(Rect(x, y, w, h)); }
}  // namespace

Point frameOrigin(const View& v) { return v.frame().origin; }
void setFrameOrigin(View& v, Point p) { v.setFrame(Rect(p, v.frame().size)); }
Size frameSize(const View& v) { return v.frame().size; }
void setFrameSize(View& v, Size s) { v.setFrame(Rect(v.frame().origin, s)); }
double frameX(const View& v) { return v.frame().x(); }
void setFrameX(View& v, double x) { Rect f = v.frame(); setFrame(v, x, f.y(), f.width(), f.height()); }
double frameY(const View& v) { return v.frame().y(); }
void setFrameY(View& v, double y) { Rect f = v.frame(); setFrame(v, f.x(), y, f.width(), f.height()); }
double frameRight(const View& v) { return v.frame().x() + v.frame().width(); }
// Example: width 80 and right 300 put x at 220; the width is unchanged.
void setFrameRight(View& v, double r) { Rect f = v.frame(); setFrame(v, r - f.width(), f.y(), f.width(), f.height()); }
double frameBottom(const View& v) { return v.frame().y() + v.frame().height(); }
void setFrameBottom(View& v, double b) { Rect f = v.frame(); setFrame(v, f.x(), b - f.height(), f.width(), f.height()); }
double frameWidth(const View& v) { return v.frame().width(); }
void setFrameWidth(View& v, double w) { Rect f = v.frame(); setFrame(v, f.x(), f.y(), w, f.height()); }
double frameHeight(const View& v) { return v.frame().height(); }
void setFrameHeight(View& v, double h) { Rect f = v.frame(); setFrame(v, f.x(), f.y(), f.width(), h); }

// Compares by address; grandchildren are not searched.
bool containsSubView(const View& v, const View* subview) {
  for (auto& s : v.subviews())
    if (s.get() == subview) return true;
  return false;
}

bool containsSubViewOfClassType(const View& v, std::string_view className) {
  for (auto& s : v.subviews())
    if (s->isMemberOf(className)) return true;
  return false;
}

// Each forwards to its counterpart in the first family, so a change to either family's behaviour
// reaches both.
Point oorigin(const View& v) { return frameOrigin(v); }
void setOorigin(View& v, Point p) { setFrameOrigin(v, p); }
Size ssize(const View& v) { return frameSize(v); }
void setSsize(View& v, Size s) { setFrameSize(v, s); }
double ttop(const View& v) { return frameY(v); }
void setTtop(View& v, double y) { setFrameY(v, y); }
double lleft(const View& v) { return frameX(v); }
void setLleft(View& v, double x) { setFrameX(v, x); }
double hheight(const View& v) { return frameHeight(v); }
void setHheight(View& v, double h) { setFrameHeight(v, h); }
double wwidth(const View& v) { return frameWidth(v); }
void setWwidth(View& v, double w) { setFrameWidth(v, w); }
double bbottom(const View& v) { return frameBottom(v); }
void setBbottom(View& v, double b) { setFrameBottom(v, b); }
double rright(const View& v) { return frameRight(v); }
void setRright(View& v, double r) { setFrameRight(v, r); }
Point bbottomRight(const View& v) { return {frameRight(v), frameBottom(v)}; }
Point bbottomLeft(const View& v) { return {frameX(v), frameBottom(v)}; }
Point ttopRight(const View& v) { return {frameRight(v), frameY(v)}; }

// Moving the centre keeps the size, so the origin shifts by the same offsets.
void moveBy(View& v, Point d) { v.setCenter({v.center().x + d.x, v.center().y + d.y}); }

// Example: 100 by 40 at (10, 10) scaled by 1.5 becomes 150 by 60 at (10, 10), growing right and
// down.
void scaleBy(View& v, double k) {
  Rect f = v.frame();
  setFrame(v, f.x(), f.y(), f.width() * k, f.height() * k);
}

// Height is fitted first, then width, each keeping the aspect ratio; a zero side skips its step.
// Example: 200 by 100 into 100 by 100 keeps the height, then scales by 100/200 to 100 by 50. A
// width equal to the target passes through with factor 1.
void fitInSize(View& v, Size target) {
  Rect f = v.frame();
  double w = f.width(), h = f.height();
  if (h != 0 && h > target.height) {
    w *= target.height / h;
    h = target.height;
  }
  if (w != 0 && w >= target.width) {
    h *= target.width / w;
    w = target.width;
  }
  setFrame(v, f.x(), f.y(), w, h);
}

}  // namespace zv
