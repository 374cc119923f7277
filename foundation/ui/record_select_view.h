#pragma once
// Bottom sheets over a whole screen: a button as the dimmed ground (its touch is the tap
// beside the sheet) and a panel at the bottom with cancel and confirm buttons above a picker.
// The panel is placed by constraint records the ground solves: its sides on the ground's,
// `pickerBgvHeightConstraint` high (260; 350 on a pad) and its bottom on the ground's bottom
// plus `pickerBgvBottomConstraint` (0 at rest; positive: below the edge). The records exist
// once the sheet is loaded (loadFromNib).
// recordSelectView holds a wheel of rows; the wheel's bottom is the panel's bottom plus
// `pickerViewBottomConstraint` (negative: above it).

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/pickers.h"

class ZVPickerSheet : public platform::ui::Button {
  PLATFORM_CLASS(ZVPickerSheet, Button)
 public:
  static constexpr double kSheetHeight = 260, kPadSheetHeight = 350;

  explicit ZVPickerSheet(platform::ui::Rect frame);
  void awakeFromNib() override;

  std::shared_ptr<platform::ui::View> pickerBgv;
  std::shared_ptr<platform::ui::Button> cancelBtn, confirmBtn;
  platform::ui::LayoutConstraintPtr pickerBgvBottomConstraint;
  platform::ui::LayoutConstraintPtr pickerBgvHeightConstraint;

  // Shown: the ground fades from clear to black at 0.5 while the panel rises from below the
  // edge. Hidden: the panel slides down while the ground clears; at the end the ground is
  // hidden, black at 0.5 again and the panel back at rest. Either takes `seconds`.
  void showWithAnimation(bool show, double seconds);

  void layoutSubviews() override;
  // Escape: what a tap on the ground beside the panel does.
  bool takeCancelAction() override;

 protected:
  // The picker inside the panel (laid out by the subclass).
  virtual void layoutPicker() {}

 private:
  double restingBottom_ = 0;
};

class recordSelectView : public ZVPickerSheet {
  PLATFORM_CLASS(recordSelectView, ZVPickerSheet)
 public:
  recordSelectView(platform::ui::FromNib, platform::ui::Rect frame);
  void awakeFromNib() override;
  std::shared_ptr<platform::ui::PickerView> pickerView;
  platform::ui::LayoutConstraintPtr pickerViewBottomConstraint;
};
