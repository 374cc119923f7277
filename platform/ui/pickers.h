#pragma once
// Wheels of rows (pickers) and the date picker.

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

class PickerView;

// How a finger turns a wheel: a drag moves it row by row under the finger and it settles on
// the nearest row when let go; a touch that does not move is a tap on the row under it.
class WheelTouch {
 public:
  // Rows moved since the touch began (positive: the wheel turned towards later rows).
  double rowsMoved(double rowHeight) const { return rowHeight > 0 ? (startY_ - y_) / rowHeight : 0; }
  bool isDrag() const { return dragged_; }
  bool isActive() const { return active_; }
  double startY() const { return startY_; }
  void begin(Point p) { active_ = true, dragged_ = false, startY_ = y_ = p.y, startX_ = p.x; }
  void move(Point p);
  void end() { active_ = false; }
  double startX() const { return startX_; }

 private:
  bool active_ = false, dragged_ = false;
  double startY_ = 0, y_ = 0, startX_ = 0;
};

class PickerDataSource {
 public:
  virtual ~PickerDataSource() = default;
  virtual int numberOfComponents(PickerView&) = 0;
  virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerDelegate {
 public:
  virtual ~PickerDelegate() = default;
  virtual std::string titleForRow(PickerView&, int row, int component) { (void)row, (void)component; return {}; }
  virtual ViewPtr viewForRow(PickerView&, int row, int component) { (void)row, (void)component; return nullptr; }
  virtual double rowHeight(PickerView&, int component) { (void)component; return 32; }
  virtual double widthForComponent(PickerView&, int component) { (void)component; return 0; }
  virtual void didSelectRow(PickerView&, int row, int component) { (void)row, (void)component; }
};

class PickerView : public View {
  PLATFORM_CLASS(PickerView, View)
 public:
  explicit PickerView(Rect frame = {});
  void setDataSource(std::weak_ptr<PickerDataSource> ds) { dataSource_ = std::move(ds); reloadAllComponents(); }
  void setPickerDelegate(std::weak_ptr<PickerDelegate> d) { delegate_ = std::move(d); setNeedsDisplay(); }

  int numberOfComponents() const { return static_cast<int>(rows_.size()); }
  int numberOfRows(int component) const;
  void reloadAllComponents();
  void reloadComponent(int component);
  // In code: the delegate hears nothing.
  void selectRow(int row, int component, bool animated = false);
  int selectedRow(int component) const;  // -1 when the component is empty
  // As the user turns the wheel: selection, then the delegate's didSelectRow.
  void spinTo(int row, int component);
  std::string titleForRow(int row, int component);
  double rowHeight(int component);
  // The component under a point of the picker (-1 outside every component).
  int componentAt(Point p) const;
  // The mouse wheel over the picker: `notches` rows towards earlier rows (positive) or later
  // ones, as the user turning it.
  void scrollWheel(Point p, int notches);

  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  // A drag turns the wheel under the finger, a tap picks the row tapped; neither reaches the
  // views behind the picker.
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

 private:
  // The row the wheel shows in the middle while it turns (fractional during a drag).
  double position(int component);
  std::weak_ptr<PickerDataSource> dataSource_;
  std::weak_ptr<PickerDelegate> delegate_;
  std::vector<int> rows_, selected_;
  WheelTouch touch_;
  int touchComponent_ = -1;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
  PLATFORM_CLASS(DatePicker, Control)
 public:
  explicit DatePicker(Rect frame = {});
  DatePickerMode mode = DatePickerMode::DateAndTime;
  int minuteInterval = 1;
  // Seconds since 1970.
  double date() const { return date_; }
  void setDate(double seconds, bool animated = false);
  double minimumDate = -1, maximumDate = -1;  // < 0: no bound
  double countDownDuration = 0;
  // As the user turns the wheels: the date (kept within the bounds), then ValueChanged.
  void spinTo(double seconds);
  // One row of the wheel: the minute interval, a day in Date mode.
  double stepSeconds() const;
  // The mouse wheel: `notches` rows back (positive) or forward, as the user turning it.
  void scrollWheel(int notches);
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;
  // Like the wheel of rows: drag and let go, or tap a row above or below the middle one.
  void touchesBegan(const Touches& t) override;
  void touchesMoved(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

 private:
  double clampDate(double s) const;
  std::string text(double seconds) const;
  double date_ = 0;
  WheelTouch touch_;
};

}  // namespace platform::ui
