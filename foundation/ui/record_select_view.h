#pragma once
// Bottom sheets over a whole screen: a button as the dimmed ground (its touch is the tap
// beside the sheet) and a panel at the bottom with cancel and confirm buttons above a picker.
// The panel's place and height are the two values an interface file would constrain: the
// panel's bottom sits `pickerBgvBottomConstraint` above the ground's bottom edge (negative:
// below it) and it is `pickerBgvHeightConstraint` high (350 on a pad).
// recordSelectView holds a wheel of rows; its picker sits `pickerViewBottomConstraint` above
// the panel's bottom.

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/pickers.h"

class ZVPickerSheet : public platform::ui::Button {
  PLATFORM_CLASS(ZVPickerSheet, Button)
 public:
  explicit ZVPickerSheet(platform::ui::Rect frame);
  void awakeFromNib() override;

  std::shared_ptr<platform::ui::View> pickerBgv;
  std::shared_ptr<platform::ui::Button> cancelBtn, confirmBtn;
  double pickerBgvBottomConstraint = 0;
  double pickerBgvHeightConstraint = 260;

  void layoutSubviews() override;

 protected:
  // The picker inside the panel (laid out by the subclass).
  virtual void layoutPicker() {}
};

class recordSelectView : public ZVPickerSheet {
  PLATFORM_CLASS(recordSelectView, ZVPickerSheet)
 public:
  recordSelectView(platform::ui::FromNib, platform::ui::Rect frame);
  std::shared_ptr<platform::ui::PickerView> pickerView;
  double pickerViewBottomConstraint = 0;

 protected:
  void layoutPicker() override;
};
