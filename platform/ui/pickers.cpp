/*
 * Draws turning wheels of text rows and converts touches and mouse-wheel notches into row changes.
 * PickerView keeps a row count and a selected row per component, filled from its data source, and
 * asks its delegate for titles and row heights. WheelTouch is shared by both pickers: it tracks
 * one finger, separates drags from taps, and reports the fractional rows moved. DatePicker uses
 * the same wheel, with each row one step of time from the current date. Both pickers commit a
 * change only when the finger lifts, through spinTo().
 */
#include "platform/ui/pickers.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/clock.h"

namespace platform::ui {

namespace {
// A finger that moves less than this is tapping, not dragging.
constexpr double kTapSlop = 4;
constexpr double kDateRowHeight = 32;
}  // namespace

void WheelTouch::move(Point p) {
  y_ = p.y;
  // Once the finger strays more than kTapSlop on either axis, the touch stays a drag even if it
  // comes back.
  if (std::abs(p.y - startY_) > kTapSlop || std::abs(p.x - startX_) > kTapSlop) dragged_ = true;
}

// The wheel's rows pass under its edges.
PickerView::PickerView(Rect frame) : View(frame) { setClipsToBounds(true); }

int PickerView::numberOfRows(int component) const {
  if (component < 0 || component >= numberOfComponents()) return 0;
  // Answers from the counts cached at the last reload, not from the data source now.
  return rows_[static_cast<size_t>(component)];
}

void PickerView::reloadAllComponents() {
  auto ds = dataSource_.lock();
  int n = ds ? std::max(0, ds->numberOfComponents(*this)) : 0;
  rows_.assign(static_cast<size_t>(n), 0);
  // The resize keeps the selections of components that still exist and starts new ones at 0;
  // reloadComponent then clamps them.
  selected_.resize(static_cast<size_t>(n), 0);
  for (int c = 0; c < n; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
  auto ds = dataSource_.lock();
  if (!ds || component < 0 || component >= numberOfComponents()) return;
  int rows = std::max(0, ds->numberOfRows(*this, component));
  rows_[static_cast<size_t>(component)] = rows;
  int& sel = selected_[static_cast<size_t>(component)];
  // e.g. row 7 selected and a reload to 5 rows leaves row 4.
  sel = rows == 0 ? 0 : std::clamp(sel, 0, rows - 1);
  setNeedsDisplay();
}

void PickerView::selectRow(int row, int component, bool) {
  if (component < 0 || component >= numberOfComponents()) return;
  int rows = numberOfRows(component);
  if (rows == 0) return;
  selected_[static_cast<size_t>(component)] = std::clamp(row, 0, rows - 1);
  setNeedsDisplay();
}

int PickerView::selectedRow(int component) const {
  if (component < 0 || component >= numberOfComponents() || numberOfRows(component) == 0) return -1;
  return selected_[static_cast<size_t>(component)];
}

void PickerView::spinTo(int row, int component) {
  if (numberOfRows(component) == 0) return;
  selectRow(row, component);
  // The delegate hears the row after clamping, not the row asked for.
  if (auto d = delegate_.lock()) d->didSelectRow(*this, selectedRow(component), component);
}

std::string PickerView::titleForRow(int row, int component) {
  auto d = delegate_.lock();
  return d ? d->titleForRow(*this, row, component) : std::string();
}

double PickerView::rowHeight(int component) {
  auto d = delegate_.lock();
  double h = d ? d->rowHeight(*this, component) : 32;
  // Falls back to 32 for a zero, negative, NaN or infinite height.
  return h > 0 && std::isfinite(h) ? h : 32;
}

int PickerView::componentAt(Point p) const {
  int n = numberOfComponents();
  if (n == 0 || bounds().width() <= 0 || p.x < 0 || p.x >= bounds().width()) return -1;
  // Components share the width evenly, e.g. width 300 with 3 components puts x 250 in component 2.
  return std::clamp(static_cast<int>(p.x / (bounds().width() / n)), 0, n - 1);
}

double PickerView::position(int component) {
  int sel = selectedRow(component);
  if (sel < 0) return 0;
  if (!touch_.isActive() || component != touchComponent_) return sel;
  // e.g. row 3 with the finger 48 up and rows 32 high gives 4.5, kept within the first and last
  // rows.
  return std::clamp(sel + touch_.rowsMoved(rowHeight(component)), 0.0, double(numberOfRows(component) - 1));
}

void PickerView::scrollWheel(Point p, int notches) {
  int c = componentAt(p);
  // Ignored while a finger turns the wheel, so the two inputs never compete.
  if (c < 0 || notches == 0 || touch_.isActive()) return;
  int row = std::clamp(selectedRow(c) - notches, 0, numberOfRows(c) - 1);
  if (row != selectedRow(c)) spinTo(row, c);
}

void PickerView::touchesBegan(const Touches& t) {
  if (t.empty()) return;
  Point p = t.front().locationIn(this);
  touchComponent_ = componentAt(p);
  // An empty component or a point outside every component leaves touch_ inactive, so the following
  // moves and the end are ignored.
  if (touchComponent_ >= 0 && numberOfRows(touchComponent_) > 0) touch_.begin(p);
}

void PickerView::touchesMoved(const Touches& t) {
  if (t.empty() || !touch_.isActive()) return;
  touch_.move(t.front().locationIn(this));
  setNeedsDisplay();
}

void PickerView::touchesEnded(const Touches& t) {
  if (t.empty() || !touch_.isActive()) return;
  const int c = touchComponent_;
  touch_.move(t.front().locationIn(this));
  int row;
  if (touch_.isDrag()) {
    row = static_cast<int>(std::lround(position(c)));
  } else {
    // A tap counts rows from the middle, e.g. 64 above the middle with 32-high rows picks the row
    // two before the selected one.
    double offset = (touch_.startY() - bounds().midY()) / rowHeight(c);
    row = selectedRow(c) + static_cast<int>(std::lround(offset));
  }
  // Ending the touch first makes position() fall back to the selected row before the redraw and
  // spinTo.
  touch_.end();
  setNeedsDisplay();
  // A tap beyond the first or last row selects nothing; rows are not clamped here.
  if (row >= 0 && row < numberOfRows(c) && row != selectedRow(c)) spinTo(row, c);
}

void PickerView::touchesCancelled(const Touches&) {
  touch_.end();
  setNeedsDisplay();
}

void PickerView::drawRect(GraphicsContext& ctx, const Rect&) {
  int n = numberOfComponents();
  if (n == 0) return;
  double w = bounds().width() / n, midH = 32;
  TextStyle style;
  style.font = Font::system(20);
  style.alignment = TextAlignment::Center;
  for (int c = 0; c < n; ++c) {
    if (numberOfRows(c) == 0) continue;
    const double rowH = rowHeight(c), pos = position(c);
    // The two guide lines use component 0's row height.
    if (c == 0) midH = rowH;
    // Rows needed to cover half the height, plus one, e.g. height 216 and rows 32 high gives 5 on
    // each side.
    const int reach = static_cast<int>(std::ceil(bounds().height() / rowH / 2)) + 1;
    for (int r = std::max(0, int(std::floor(pos)) - reach); r <= std::min(numberOfRows(c) - 1, int(std::ceil(pos)) + reach);
         ++r) {
      Rect rr(c * w, bounds().midY() - rowH / 2 + (r - pos) * rowH, w, rowH);
      // Only the row within half a row of the middle is drawn black.
      ctx.drawText(titleForRow(r, c), style, rr, std::abs(r - pos) < 0.5 ? Color::black() : Color::gray(), true);
    }
  }
  ctx.setStrokeColor(Color::white(0.8));
  ctx.addLine({0, bounds().midY() - midH / 2}, {bounds().width(), bounds().midY() - midH / 2});
  ctx.addLine({0, bounds().midY() + midH / 2}, {bounds().width(), bounds().midY() + midH / 2});
  ctx.strokePath();
}

DatePicker::DatePicker(Rect frame) : Control(frame) {
  // Starts at the current wall-clock time.
  date_ = dispatch::wallNow();
  setClipsToBounds(true);
}

double DatePicker::clampDate(double s) const {
  if (minimumDate >= 0 && s < minimumDate) s = minimumDate;
  if (maximumDate >= 0 && s > maximumDate) s = maximumDate;
  return s;
}

// Stores the value as given: no bounds, no rounding, no ValueChanged.
void DatePicker::setDate(double seconds, bool) {
  date_ = seconds;
  setNeedsDisplay();
}

void DatePicker::spinTo(double seconds) {
  double step = 60.0 * std::max(1, minuteInterval);
  // Rounds down to the interval, e.g. 15 minutes turns 1000 seconds into 900; the clamp after this
  // can still give a value off the interval.
  if (mode != DatePickerMode::Date && minuteInterval > 1) seconds = std::floor(seconds / step) * step;
  date_ = clampDate(seconds);
  setNeedsDisplay();
  sendActions(ValueChanged);
}

double DatePicker::stepSeconds() const { return mode == DatePickerMode::Date ? 86400.0 : 60.0 * std::max(1, minuteInterval); }

std::string DatePicker::text(double seconds) const {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  // Every mode other than Time and Date, CountDownTimer included, shows date and time.
  const char* fmt = mode == DatePickerMode::Time ? "%H:%M" : mode == DatePickerMode::Date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M";
  strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

void DatePicker::scrollWheel(int notches) {
  if (notches == 0 || touch_.isActive()) return;
  // Positive notches go back in time by whole steps.
  double next = clampDate(date_ - notches * stepSeconds());
  if (next != date_) spinTo(next);
}

void DatePicker::touchesBegan(const Touches& t) {
  // A disabled picker starts no touch, so it also ignores the moves and the end.
  if (!t.empty() && isEnabled()) touch_.begin(t.front().locationIn(this));
}

void DatePicker::touchesMoved(const Touches& t) {
  if (t.empty() || !touch_.isActive()) return;
  touch_.move(t.front().locationIn(this));
  setNeedsDisplay();
}

void DatePicker::touchesEnded(const Touches& t) {
  if (t.empty() || !touch_.isActive()) return;
  touch_.move(t.front().locationIn(this));
  double rows = touch_.isDrag() ? touch_.rowsMoved(kDateRowHeight) : (touch_.startY() - bounds().midY()) / kDateRowHeight;
  touch_.end();
  setNeedsDisplay();
  // lround rounds halves away from zero, e.g. a drag of 2.5 rows moves 3 steps; the bounds then
  // limit the result.
  double next = clampDate(date_ + std::lround(rows) * stepSeconds());
  if (next != date_) spinTo(next);
}

void DatePicker::touchesCancelled(const Touches&) {
  touch_.end();
  setNeedsDisplay();
}

void DatePicker::drawRect(GraphicsContext& ctx, const Rect&) {
  TextStyle style;
  style.font = Font::system(20);
  style.alignment = TextAlignment::Center;
  const double moved = touch_.isActive() ? touch_.rowsMoved(kDateRowHeight) : 0;
  const int whole = static_cast<int>(std::floor(moved));
  const int reach = static_cast<int>(std::ceil(bounds().height() / kDateRowHeight / 2)) + 1;
  // The extra row past whole + reach covers the partly shown row at the edge while the drag moves
  // by a fraction.
  for (int d = whole - reach; d <= whole + reach + 1; ++d) {
    double at = date_ + d * stepSeconds();
    // Rows beyond minimumDate or maximumDate are left blank.
    if (clampDate(at) != at) continue;
    Rect rr(0, bounds().midY() - kDateRowHeight / 2 + (d - moved) * kDateRowHeight, bounds().width(), kDateRowHeight);
    ctx.drawText(text(at), style, rr, std::abs(d - moved) < 0.5 ? Color::black() : Color::gray(), true);
  }
}

}  // namespace platform::ui
