/*
 * Checks the popup wrapper and a label's styled text through the UI harness, whose step() moves
 * the animation clock so that bounce-in and dismissal timing can be asserted. One card is shown,
 * tapped on its own content, dismissed from the mask, shown again and closed from a button inside
 * it, then a popup with mask dismissal turned off is tried.
 */
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/popup.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

TEST(Popup, BouncesInAndLeavesOnlyForATouchOnTheMask) {
  testsupport::UiHarness h;
  auto card = std::make_shared<View>(Rect(0, 0, 200, 120));
  card->setBackgroundColor(Color::white());
  card->setCornerRadius(8);
  auto close = Button::make(Rect(160, 0, 40, 40));
  close->setTitle(std::string("关闭"));
  close->setTitleColor(Color::black());
  card->addSubview(close);
  auto popup = Popup::wrap(card);
  int dismissed = 0;
  popup->didFinishDismissing = [&] { ++dismissed; };
  // The handler finds its popup from the control through containing(), so the button needs no
  // reference to the popup it sits in.
  close->addAction(TouchUpInside, [](Control& c) {
    if (auto* p = Popup::containing(&c)) p->dismiss();
  });
  popup->show();
  EXPECT_EQ(popup->superview(), h.window().get());
  EXPECT_EQ(card->center(), h.window()->bounds().center());
  EXPECT_LT(card->presentationFrame().width(), 200);  // bouncing in
  h.step(0.3);
  EXPECT_EQ(card->presentationFrame().width(), 200);
  h.snapshot("platform_popup");
  h.tap(card.get());  // the content keeps it up
  h.step(1);
  EXPECT_TRUE(popup->isShowing());
  h.window()->tap({5, 5});  // the mask
  // Dismissal is animated: the counter stays at zero until 0.25 seconds of the clock have run, and
  // then the popup has left the window.
  EXPECT_EQ(dismissed, 0);
  h.step(0.25);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(popup->superview(), nullptr);
  popup->show();
  h.step(0.3);
  EXPECT_TRUE(h.tapButton("关闭"));
  h.step(0.25);
  EXPECT_EQ(dismissed, 2);
  Popup::Options keep;
  keep.maskAlpha = 0;
  keep.dismissOnMaskTouch = false;
  // With dismissOnMaskTouch false, the same tap at (5, 5) leaves this popup showing after a full
  // second.
  auto sticky = Popup::wrap(std::make_shared<View>(Rect(0, 0, 10, 10)), keep);
  sticky->show();
  h.window()->tap({5, 5});
  h.step(1);
  EXPECT_TRUE(sticky->isShowing());
}

TEST(Label, AttributedTextSizesAndDrawsAndPlainTextReplacesIt) {
  Label l(Rect(0, 0, 300, 30));
  AttributedText t;
  t.appendText("直播时，开启录像（手机当前剩余空间:", Font::system(12), Color::white());
  t.appendText("12.5G", Font::system(12), Color::rgb255(0xff, 0x77, 0));
  t.appendText("）", Font::system(12), Color::white());
  l.setAttributedText(t);
  EXPECT_EQ(l.text(), "直播时，开启录像（手机当前剩余空间:12.5G）");
  Size s = l.sizeThatFits({0, 0});
  // A zero size asks for the joined text on one line, so the fit should be within a point of its
  // ceiled single-line width.
  EXPECT_NEAR(s.width, std::ceil(measureLine(l.text(), Font::system(12)).width), 1.0);
  l.setText("普通");
  EXPECT_FALSE(l.attributedText().has_value());
}

}  // namespace
