#pragma once
// Wheels of rows (pickers) and the date picker.

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

class PickerView;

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

  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  std::weak_ptr<PickerDataSource> dataSource_;
  std::weak_ptr<PickerDelegate> delegate_;
  std::vector<int> rows_, selected_;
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
  void drawRect(GraphicsContext& ctx, const Rect& rect) override;

 private:
  double clampDate(double s) const;
  double date_ = 0;
};

}  // namespace platform::ui
