/*
 * Builds the lottery winner pop-up: a full-size dimming button under a 260×200 card with a
 * heading, the winner's name, a note and a confirm button. The constructor creates the views, and
 * awakeFromNib styles them and wires both buttons to hide the whole view, so taps do nothing
 * before awakeFromNib has run. layoutSubviews keeps the dimmer filling the view and the card
 * centred.
 */
#include "lottery/choujiang_result_view.h"

#include "foundation/ui/zv_color.h"

using namespace platform::ui;

namespace {
constexpr double kCardWidth = 260, kCardHeight = 200;
}

choujiangResultView::choujiangResultView(FromNib, Rect frame) : View(frame) {
  // Added first, so the card draws over it and any tap outside the card lands on it.
  bgvBtn = Button::make(bounds());
  addSubview(bgvBtn);
  bgvView = std::make_shared<View>(Rect(0, 0, kCardWidth, kCardHeight));
  addSubview(bgvView);
  auto label = [&](Rect f, const std::string& text, double size) {
    auto l = std::make_shared<Label>(f);
    l->setText(text);
    l->setFont(Font::system(size));
    l->setTextAlignment(TextAlignment::Center);
    bgvView->addSubview(l);
    return l;
  };
  lab = label(Rect(10, 24, kCardWidth - 20, 20), "恭喜幸运观众", 15);
  // Starts empty; the winner's name is set on this label from outside.
  nameLabel = label(Rect(10, 56, kCardWidth - 20, 30), "", 22);
  kouningLabel = label(Rect(10, 94, kCardWidth - 20, 34), "兑奖口令已通过私信发送给该观众", 12);
  kouningLabel->setNumberOfLines(0);
  // Centred on the card: (260 − 160) / 2 = 50. It spans y 140 to 180, leaving 20 points below.
  confirmBtn = Button::make(Rect((kCardWidth - 160) / 2, kCardHeight - 60, 160, 40));
  confirmBtn->setTitle(std::string("确定"));
  confirmBtn->setTitleFont(Font::system(15));
  confirmBtn->setTitleColor(Color::white());
  bgvView->addSubview(confirmBtn);
}

void choujiangResultView::awakeFromNib() {
  View::awakeFromNib();
  setBackgroundColor(Color::clear());
  bgvBtn->setBackgroundColor(Color(0, 0, 0, 0.8));
  bgvView->setBackgroundColor(Color::white());
  bgvView->setCornerRadius(6.0);
  bgvView->setClipsToBounds(true);
  confirmBtn->setCornerRadius(6.0);
  confirmBtn->setClipsToBounds(true);
  confirmBtn->setBackgroundColor(zv::colorWithHexString("4badee"));
  lab->setTextColor(zv::colorWithHexString("666666"));
  nameLabel->setTextColor(zv::colorWithHexString("ec6941"));
  kouningLabel->setTextColor(zv::colorWithHexString("999999"));
  for (auto* b : {bgvBtn.get(), confirmBtn.get()}) {
    // The action holds the view weakly, so the buttons do not keep their own parent alive.
    std::weak_ptr<View> weak = weak_from_this();
    b->addAction(TouchUpInside, [weak](Control&) {
      if (auto self = std::static_pointer_cast<choujiangResultView>(weak.lock())) self->bgvBtnClick();
    });
  }
}

void choujiangResultView::layoutSubviews() {
  View::layoutSubviews();
  bgvBtn->setFrame(bounds());
  bgvView->setCenter(bounds().center());
}

// Hides rather than removes, so the same view can be shown again.
void choujiangResultView::bgvBtnClick() { setHidden(true); }
