#include "platform/ui/pickers.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/clock.h"

namespace platform::ui {

PickerView::PickerView(Rect frame) : View(frame) {}

int PickerView::numberOfRows(int component) const {
  if (component < 0 || component >= numberOfComponents()) return 0;
  return rows_[static_cast<size_t>(component)];
}

void PickerView::reloadAllComponents() {
  auto ds = dataSource_.lock();
  int n = ds ? std::max(0, ds->numberOfComponents(*this)) : 0;
  rows_.assign(static_cast<size_t>(n), 0);
  selected_.resize(static_cast<size_t>(n), 0);
  for (int c = 0; c < n; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
  auto ds = dataSource_.lock();
  if (!ds || component < 0 || component >= numberOfComponents()) return;
  int rows = std::max(0, ds->numberOfRows(*this, component));
  rows_[static_cast<size_t>(component)] = rows;
  int& sel = selected_[static_cast<size_t>(component)];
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
  if (auto d = delegate_.lock()) d->didSelectRow(*this, selectedRow(component), component);
}

std::string PickerView::titleForRow(int row, int component) {
  auto d = delegate_.lock();
  return d ? d->titleForRow(*this, row, component) : std::string();
}

void PickerView::drawRect(GraphicsContext& ctx, const Rect&) {
  int n = numberOfComponents();
  if (n == 0) return;
  double w = bounds().width() / n, rowH = 32;
  TextStyle style;
  style.font = Font::system(20);
  style.alignment = TextAlignment::Center;
  for (int c = 0; c < n; ++c) {
    int sel = selectedRow(c);
    for (int d = -2; d <= 2; ++d) {
      int r = sel + d;
      if (r < 0 || r >= numberOfRows(c)) continue;
      Rect rr(c * w, bounds().midY() - rowH / 2 + d * rowH, w, rowH);
      ctx.drawText(titleForRow(r, c), style, rr, d == 0 ? Color::black() : Color::gray(), true);
    }
  }
  ctx.setStrokeColor(Color::white(0.8));
  ctx.addLine({0, bounds().midY() - rowH / 2}, {bounds().width(), bounds().midY() - rowH / 2});
  ctx.addLine({0, bounds().midY() + rowH / 2}, {bounds().width(), bounds().midY() + rowH / 2});
  ctx.strokePath();
}

DatePicker::DatePicker(Rect frame) : Control(frame) { date_ = dispatch::wallNow(); }

double DatePicker::clampDate(double s) const {
  if (minimumDate >= 0 && s < minimumDate) s = minimumDate;
  if (maximumDate >= 0 && s > maximumDate) s = maximumDate;
  return s;
}

void DatePicker::setDate(double seconds, bool) {
  date_ = seconds;
  setNeedsDisplay();
}

void DatePicker::spinTo(double seconds) {
  double step = 60.0 * std::max(1, minuteInterval);
  if (mode != DatePickerMode::Date && minuteInterval > 1) seconds = std::floor(seconds / step) * step;
  date_ = clampDate(seconds);
  setNeedsDisplay();
  sendActions(ValueChanged);
}

void DatePicker::drawRect(GraphicsContext& ctx, const Rect&) {
  time_t t = static_cast<time_t>(date_);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  const char* fmt = mode == DatePickerMode::Time ? "%H:%M" : mode == DatePickerMode::Date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M";
  strftime(buf, sizeof buf, fmt, &tm);
  TextStyle style;
  style.font = Font::system(20);
  style.alignment = TextAlignment::Center;
  ctx.drawText(buf, style, bounds(), Color::black(), true);
}

}  // namespace platform::ui
