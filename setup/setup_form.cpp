/*
 * Builds the parts the set-up forms share. styleSubmitButton paints a button's three states as
 * solid images. addFormRow lays a caption, an optional arrow and a right-aligned value label onto
 * a white full-width button, and returns the button and the value label. touchOutsideControls
 * decides whether a background tap may close the keyboard. Row frames are worked out from the
 * parent's width at the call, then kept by autoresizing.
 */
#include "setup/setup_form.h"

#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

using namespace platform::ui;

namespace zvsetup {

void styleSubmitButton(Button& button, double cornerRadius) {
  // The images are made at the button's size when this runs, so the button's frame has to be set
  // first.
  const Size size = button.bounds().size;
  button.setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("ec6941"), size), control_state::Normal);
  button.setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("999999"), size), control_state::Disabled);
  button.setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("c75937"), size), control_state::Highlighted);
  button.setClipsToBounds(true);
  button.setCornerRadius(cornerRadius);
}

FormRow addFormRow(View& parent, double y, double height, const std::string& caption, RowOpens opens) {
  const double width = parent.bounds().width();
  FormRow row;
  row.button = std::make_shared<Button>(Rect(0, y, width, height));
  row.button->setBackgroundColor(Color::white());
  row.button->setAutoresizingMask(autoresizing::FlexibleWidth);
  auto title = std::make_shared<Label>(Rect(15, 0, 90, height));
  title->setText(caption);
  title->setFont(Font::system(15));
  title->setTextColor(zv::colorWithHexString("333333"));
  // The caption passes touches through, so a tap on it still reaches the row's button.
  title->setUserInteractionEnabled(false);
  row.button->addSubview(title);
  // The value ends 15 points from the right edge, or 10 before the arrow that stands there.
  double valueRight = 15;
  if (opens == RowOpens::Screen) {
    auto arrow = std::make_shared<RowArrowView>();
    // The arrow's right edge sits 15 points from the row's right edge and the arrow is centred in
    // the row's height; the flexible left margin keeps it at the right when the row widens.
    arrow->setFrame(Rect(width - 15 - RowArrowView::kWidth, (height - RowArrowView::kHeight) / 2, RowArrowView::kWidth,
                         RowArrowView::kHeight));
    arrow->setAutoresizingMask(autoresizing::FlexibleLeftMargin);
    row.button->addSubview(arrow);
    valueRight += RowArrowView::kWidth + 10;
  }
  // The value runs from x 105, just past the 90-wide caption that starts at 15, to valueRight from
  // the edge. For example, on a 375-wide parent with no arrow it is 375 - 105 - 15 = 255 wide.
  row.value = std::make_shared<Label>(Rect(105, 0, width - 105 - valueRight, height));
  row.value->setFont(Font::system(15));
  row.value->setTextColor(zv::colorWithHexString("666666"));
  row.value->setTextAlignment(TextAlignment::Right);
  row.value->setAutoresizingMask(autoresizing::FlexibleWidth);
  row.value->setUserInteractionEnabled(false);
  row.button->addSubview(row.value);
  parent.addSubview(row.button);
  return row;
}

bool touchOutsideControls(const Touch& touch) {
  // Walks from the touched view up through its superviews; a control or text view anywhere on the
  // way keeps the touch from the background tap.
  for (const View* v = touch.view; v; v = v->superview())
    if (v->isKindOf(Control::kClassName) || v->isKindOf(TextView::kClassName)) return false;
  return true;
}

}  // namespace zvsetup
