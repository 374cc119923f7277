/*
 * Draws and drives five small controls built on Control and View. The setters here store a value
 * and ask for a redraw, and each drawRect paints only from stored state through GraphicsContext;
 * the segmented control's selected title also uses Cairo directly. User input arrives through
 * touchesEnded or through tapSegment and slideTo. These change the value first and send
 * ValueChanged after it, while the plain setters send nothing.
 */
#include "platform/ui/simple_controls.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

// Only the origin of the given frame is used. The size is always 51 by 31.
Switch::Switch(Rect frame) : Control(Rect(frame.origin, {51, 31})) {}

void Switch::setOn(bool on, bool) {
  on_ = on;
  setNeedsDisplay();
}

void Switch::touchesEnded(const Touches& t) {
  // Tracking is read before the base class handles the touch end, so the flip depends on the touch
  // that just ended and not on anything the base call changes.
  bool wasTracking = isTracking();
  Control::touchesEnded(t);
  if (!wasTracking) return;
  on_ = !on_;
  setNeedsDisplay();
  sendActions(ValueChanged);
}

void Switch::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  ctx.setFillColor(on_ ? onTintColor : Color::white(0.9));
  ctx.addPath(Path::roundedRect(b, b.height() / 2));
  ctx.fillPath();
  // The knob is a circle 2 points inside the track. At height 31, d is 27 and the knob's left edge
  // is at 2 when off, or 51 - 27 - 2 = 22 when on.
  double d = b.height() - 4;
  ctx.setFillColor(Color::white());
  ctx.addPath(Path::roundedRect(Rect(on_ ? b.width() - d - 2 : 2, 2, d, d), d / 2));
  ctx.fillPath();
}

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValue(double v, bool) {
  // The upper bound is never below minimumValue, which keeps std::clamp's range valid. With min 0
  // and max 1, 1.5 becomes 1. With max set below min, every value becomes minimumValue.
  value_ = std::clamp(v, minimumValue, std::max(minimumValue, maximumValue));
  setNeedsDisplay();
}

void Slider::slideTo(double v) {
  setValue(v);
  sendActions(ValueChanged);
}

void Slider::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  double span = maximumValue - minimumValue;
  // A zero or negative span puts the thumb at the left end instead of dividing by it.
  double f = span > 0 ? (value_ - minimumValue) / span : 0;
  // The thumb centre moves between 14 and width - 14, so the 28-point default knob stays inside
  // the bounds. At width 228 and value 0.5, x is 14 + 200 * 0.5 = 114.
  double x = 14 + (b.width() - 28) * f, y = b.midY();
  ctx.setFillColor(minimumTrackTintColor);
  // The track is split at the thumb centre: the minimum colour runs from 2 to x, the maximum
  // colour from x to width - 2.
  ctx.fillRect(Rect(2, y - 1, x - 2, 2));
  ctx.setFillColor(maximumTrackTintColor);
  ctx.fillRect(Rect(x, y - 1, b.width() - 2 - x, 2));
  if (thumbImage) {
    Size s = thumbImage->size();
    ctx.drawImage(*thumbImage, Rect(x - s.width / 2, y - s.height / 2, s.width, s.height));
  } else {
    ctx.setFillColor(Color::white());
    ctx.addPath(Path::roundedRect(Rect(x - 14, y - 14, 28, 28), 14));
    ctx.fillPath();
  }
}

SegmentedControl::SegmentedControl(std::vector<std::string> items, Rect frame)
    : Control(frame), items_(std::move(items)) {}

std::string SegmentedControl::titleForSegment(int i) const {
  return i >= 0 && i < numberOfSegments() ? items_[static_cast<size_t>(i)] : std::string();
}

void SegmentedControl::setTitle(const std::string& t, int i) {
  if (i >= 0 && i < numberOfSegments()) items_[static_cast<size_t>(i)] = t;
  setNeedsDisplay();
}

void SegmentedControl::insertSegment(const std::string& t, int at) {
  // An out-of-range position appends or prepends instead of failing.
  at = std::clamp(at, 0, numberOfSegments());
  items_.insert(items_.begin() + at, t);
  // The selection follows its segment. With segment 1 selected, an insert at 0 moves the selection
  // to 2, and an insert at 2 leaves it at 1. A selection of -1 stays -1.
  if (selected_ >= at) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  items_.clear();
  selected_ = -1;
  setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int i) {
  // Any index outside the segments clears the selection to -1.
  selected_ = i >= 0 && i < numberOfSegments() ? i : -1;
  setNeedsDisplay();
}

void SegmentedControl::tapSegment(int i) {
  if (!isEnabled() || i < 0 || i >= numberOfSegments()) return;
  setSelectedSegmentIndex(i);
  sendActions(ValueChanged);
}

void SegmentedControl::touchesEnded(const Touches& t) {
  bool wasTracking = isTracking();
  Control::touchesEnded(t);
  if (!wasTracking || t.empty() || numberOfSegments() == 0) return;
  Point p = t.front().locationIn(this);
  if (!pointInside(p)) return;
  // Segments share the width equally. With width 300 and 3 segments, x = 150 gives 150 / 100 = 1.
  // tapSegment still checks the range.
  tapSegment(static_cast<int>(p.x / (bounds().width() / numberOfSegments())));
}

void SegmentedControl::drawRect(GraphicsContext& ctx, const Rect&) {
  int n = numberOfSegments();
  if (n == 0) return;
  double w = bounds().width() / n;
  TextStyle style;
  style.font = Font::system(13);
  style.alignment = TextAlignment::Center;
  cairo_t* cr = ctx.cairo();
  for (int i = 0; i < n; ++i) {
    Rect r(i * w, 0, w, bounds().height());
    const std::string& title = items_[static_cast<size_t>(i)];
    if (i != selected_) {
      ctx.drawText(title, style, r, tintColor, true);
      continue;
    }
    // The selected title is cut out of the tint's fill and shows what lies behind the
    // control, so it reads whatever the tint (a white tint on a coloured bar included).
    if (cr) cairo_push_group(cr);
    ctx.setFillColor(tintColor);
    ctx.fillRect(r);
    if (cr) cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    // Under DEST_OUT only the alpha of the text counts, so the black used here never shows.
    ctx.drawText(title, style, r, Color::black(), true);
    if (cr) {
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_pop_group_to_source(cr);
      cairo_paint(cr);
    }
  }
  ctx.setStrokeColor(tintColor);
  ctx.strokeRect(bounds());
}

void PageControl::drawRect(GraphicsContext& ctx, const Rect&) {
  if (numberOfPages <= 0 || (hidesForSinglePage && numberOfPages == 1)) return;
  double spacing = 16, d = 7;
  // The dots are centred as a row 16 points apart. With 3 pages and midX 100, x0 is 84 and the dot
  // centres are at 84, 100 and 116.
  double x0 = bounds().midX() - (numberOfPages - 1) * spacing / 2;
  for (int i = 0; i < numberOfPages; ++i) {
    ctx.setFillColor(i == currentPage ? currentPageIndicatorTintColor : pageIndicatorTintColor);
    ctx.addPath(Path::roundedRect(Rect(x0 + i * spacing - d / 2, bounds().midY() - d / 2, d, d), d / 2));
    ctx.fillPath();
  }
}

ActivityIndicator::ActivityIndicator(Rect frame) : View(frame) {
  // It starts hidden and lets touches pass to the views below it.
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicator::drawRect(GraphicsContext& ctx, const Rect&) {
  Rect b = bounds();
  double r = std::min(b.width(), b.height()) / 2 - 2;
  for (int i = 0; i < 12; ++i) {
    // Twelve spokes at 30-degree steps. Their opacity rises from 0.25 on spoke 0 to 1.0 on spoke
    // 11, and each spoke runs from half the radius to the full radius.
    double a = i * M_PI / 6;
    ctx.setStrokeColor(color.withAlpha(0.25 + 0.75 * i / 11.0));
    ctx.setLineWidth(3);
    ctx.addLine({b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5},
                {b.midX() + std::cos(a) * r, b.midY() + std::sin(a) * r});
    ctx.strokePath();
  }
}

}  // namespace platform::ui
