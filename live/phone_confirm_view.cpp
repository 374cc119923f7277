#include "live/phone_confirm_view.h"

#include "platform/ui/label.h"
#include "platform/ui/view.h"

using namespace platform::ui;

// The layout resource: a white card in the middle with a caption, the phone field and the two
// buttons side by side.
phoneConfirmView::phoneConfirmView(FromNib) : Button(Rect(0, 0, 375, 667)) {
  auto card = std::make_shared<View>(Rect(37.5, 220, 300, 190));
  card->setBackgroundColor(Color::white());
  card->setCornerRadius(8);
  card->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin |
                            autoresizing::FlexibleTopMargin | autoresizing::FlexibleBottomMargin);
  addSubview(card);
  auto caption = std::make_shared<Label>(Rect(20, 20, 260, 44));
  caption->setText("开播前请确认您的手机号");
  caption->setFont(Font::system(16));
  caption->setTextAlignment(TextAlignment::Center);
  card->addSubview(caption);
  auto field = std::make_shared<TextField>(Rect(20, 74, 260, 40));
  field->setPlaceholder("请输入手机号");
  field->setBorderWidth(1);
  field->setBorderColor(Color(0.85, 0.85, 0.85));
  field->setCornerRadius(4);
  card->addSubview(field);
  phoneTF = field;
  auto cancel = Button::make(Rect(20, 130, 120, 40));
  card->addSubview(cancel);
  phoneCancel = cancel;
  auto confirm = Button::make(Rect(160, 130, 120, 40));
  card->addSubview(confirm);
  phoneConfirm = confirm;
}

std::shared_ptr<phoneConfirmView> phoneConfirmView::loadFromNib() {
  return platform::ui::loadFromNib<phoneConfirmView>();
}
