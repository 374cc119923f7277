#pragma once
// The lottery set-up's date sheet: the bottom sheet with a date picker (time of day or
// calendar date), made as its interface file "cjDateSelectView" makes it.

#include <memory>

#include "foundation/ui/record_select_view.h"
#include "platform/ui/pickers.h"

class cjDateSelectView : public ZVPickerSheet {
  PLATFORM_CLASS(cjDateSelectView, ZVPickerSheet)
 public:
  cjDateSelectView(platform::ui::FromNib, platform::ui::Rect frame);
  std::shared_ptr<platform::ui::DatePicker> pickerView;

 protected:
  void layoutPicker() override;
};
