#include "foundation/ui/record_select_view.h"

#include "platform/ui/screen.h"

using namespace platform::ui;

namespace {
constexpr double kBarHeight = 44;
}

ZVPickerSheet::ZVPickerSheet(Rect frame) : Button(frame) {
  pickerBgv = std::make_shared<View>();
  pickerBgv->setBackgroundColor(Color::white());
  addSubview(pickerBgv);
  cancelBtn = Button::make(Rect(0, 0, 70, kBarHeight));
  cancelBtn->setTitle(std::string("取消"));
  cancelBtn->setTitleFont(Font::system(15));
  pickerBgv->addSubview(cancelBtn);
  confirmBtn = Button::make(Rect(0, 0, 70, kBarHeight));
  confirmBtn->setTitle(std::string("确定"));
  confirmBtn->setTitleFont(Font::system(15));
  pickerBgv->addSubview(confirmBtn);
}

void ZVPickerSheet::awakeFromNib() {
  Button::awakeFromNib();
  if (Device::current().idiom() == Idiom::Pad) pickerBgvHeightConstraint = 350;
}

void ZVPickerSheet::layoutSubviews() {
  Button::layoutSubviews();
  double w = bounds().width(), h = bounds().height();
  pickerBgv->setFrame(Rect(0, h - pickerBgvBottomConstraint - pickerBgvHeightConstraint, w, pickerBgvHeightConstraint));
  cancelBtn->setFrame(Rect(0, 0, 70, kBarHeight));
  confirmBtn->setFrame(Rect(w - 70, 0, 70, kBarHeight));
  layoutPicker();
}

recordSelectView::recordSelectView(FromNib, Rect frame) : ZVPickerSheet(frame) {
  pickerView = std::make_shared<PickerView>();
  pickerBgv->addSubview(pickerView);
}

void recordSelectView::layoutPicker() {
  double w = pickerBgv->bounds().width(), h = pickerBgv->bounds().height();
  pickerView->setFrame(Rect(0, kBarHeight, w, std::max(0.0, h - kBarHeight - pickerViewBottomConstraint)));
}
