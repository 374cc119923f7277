/*
 * Builds the form parts the binding screens share, and counts characters by code point.
 */
#include "account/account_form.h"

#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/label.h"

using namespace platform::ui;

namespace zvaccount {

// Adds a 48-high white row across the parent's width, with a 70-wide caption at x 15 and a field
// from x 85 to 15 short of the right edge; a 375-wide parent gives a 275-wide field. Only the
// field is returned, as that is what the screen reads.
std::shared_ptr<TextField> addFieldRow(View& parent, double y, const std::string& caption,
                                       const std::string& placeholder) {
  const double width = parent.bounds().width();
  auto row = std::make_shared<View>(Rect(0, y, width, 48));
  row->setBackgroundColor(Color::white());
  row->setAutoresizingMask(autoresizing::FlexibleWidth);
  auto title = std::make_shared<Label>(Rect(15, 0, 70, 48));
  title->setText(caption);
  title->setFont(Font::system(15));
  title->setTextColor(zv::colorWithHexString("333333"));
  row->addSubview(title);
  auto field = std::make_shared<TextField>(Rect(85, 0, width - 100, 48));
  field->setFont(Font::system(15));
  field->setTextColor(zv::colorWithHexString("333333"));
  field->setPlaceholder(placeholder);
  field->setAutoresizingMask(autoresizing::FlexibleWidth);
  row->addSubview(field);
  parent.addSubview(row);
  return field;
}

std::shared_ptr<Button> addSubmitButton(View& parent, double y, const std::string& title) {
  const double width = parent.bounds().width();
  auto button = std::make_shared<Button>(Rect(15, y, width - 30, 44));
  button->setTitle(title);
  button->setTitleColor(Color::white());
  button->setAutoresizingMask(autoresizing::FlexibleWidth);
  const Size size = button->bounds().size;
  // Both state images are made at the button's starting size, the parent's width minus 30 by 44.
  button->setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("ec6941"), size), control_state::Normal);
  button->setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("c75937"), size), control_state::Highlighted);
  button->setClipsToBounds(true);
  button->setCornerRadius(6);
  parent.addSubview(button);
  return button;
}

size_t characterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) {
    // Counts the bytes that are not UTF-8 continuation bytes, one per code point: "中a" gives 2.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace zvaccount
