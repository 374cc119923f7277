/*
 * Puts a date picker into the sheet's panel and sizes it to fill the panel below its top 44
 * points.
 */
#include "lottery/cj_date_select_view.h"

using namespace platform::ui;

cjDateSelectView::cjDateSelectView(FromNib, Rect frame) : ZVPickerSheet(frame) {
  pickerView = std::make_shared<DatePicker>();
  pickerBgv->addSubview(pickerView);
}

void cjDateSelectView::layoutPicker() {
  double w = pickerBgv->bounds().width(), h = pickerBgv->bounds().height();
  pickerView->setFrame(Rect(0, 44, w, std::max(0.0, h - 44)));
}
