/*
 * Runs the landscape camera screen. The constructor fills the button-picture map. loadView creates
 * the reminder, builds the layout, then hands the reminder its notice button. Each appearance
 * after the first keeps the share panel made on the first one. Stream state starts or withdraws
 * the reminder's delayed adjustment. Two tips run in a chain: closing the beauty tip opens the
 * chat-area tip, and only closing that one stores the preference that stops the chain.
 */
#include "live/zv_landscape_record_view_controller.h"

#include "foundation/app/zv_preferences.h"
#include "live/live_layout.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

zvLandscapeRecordViewController::zvLandscapeRecordViewController() {
  // Each picture key maps to the same name.
  for (const char* key : {"关闭闪光灯", "闪光灯", "美颜", "美颜pressed", "关闭美颜", "关闭美颜pressed"})
    btnImageNameDictionary[key] = key;
  isFirstLaunch = true;
}

zvLandscapeRecordViewController::~zvLandscapeRecordViewController() = default;

void zvLandscapeRecordViewController::loadView() {
  auto self = std::static_pointer_cast<zvLandscapeRecordViewController>(selfPtr());
  // The reminder must exist before the layout, whose notice action calls into it.
  reminder = std::make_shared<ZVStartLiveReminder>(self);
  reminder->alertDelegate = std::static_pointer_cast<ui::AlertViewDelegate>(self);
  loadLandscapeRecordLayout(*this);
  // btnNotice is only filled in by the layout, so this copy must come after
  // loadLandscapeRecordLayout.
  reminder->btnNotice = btnNotice;
}

void zvLandscapeRecordViewController::alertViewClickedButton(ui::AlertView&, int index) {
  reminder->alertViewClickedButtonAtIndex(index);
}

void zvLandscapeRecordViewController::viewDidAppear(bool animated) {
  zvRecordViewController::viewDidAppear(animated);
  // initLandspaceShareView clears isFirstLaunch, so only the first appearance creates a share
  // panel.
  if (isFirstLaunch) initLandspaceShareView();
  // Because the preference is set only in removeDanmuManageTipView, leaving before closing the
  // second tip brings the chain back on the next appearance.
  if (!ZVPreferences::boolForKey(ZVPreferenceKeys::kLandscapeRecordTipShow)) showBeautyTipView();
}

void zvLandscapeRecordViewController::viewWillDisappear(bool animated) {
  zvRecordViewController::viewWillDisappear(animated);
  // Stops any pending reminder adjustment once the screen leaves.
  reminder->cancelDelayAdjust();
}

void zvLandscapeRecordViewController::streamStateDidChange(unsigned long state, int32_t info, bool keep,
                                                           const std::optional<std::string>& content) {
  zvRecordViewController::streamStateDidChange(state, info, keep, content);
  // Already on the main thread: the session moved the report here.
  if (state == KRStreamStateConnected) reminder->startDelayAdjust();
  if (state == KRStreamStateDisconnected || state == KRStreamStateError) reminder->withdraw();
}

// ---- first-use tips ----

void zvLandscapeRecordViewController::showBeautyTipView() {
  auto controls = controlView.lock();
  // Without the control layer no tip is shown.
  if (!controls) return;
  // A tip already built is only shown again.
  if (!beautyTipView) {
    beautyTipView = std::make_shared<ui::View>(controls->bounds());
    beautyTipView->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    controls->addSubview(beautyTipView);
    pinAllEdges(*controls, beautyTipView, controls);
    controls->bringSubviewToFront(beautyTipView.get());

    beautyTipImageView = std::make_shared<ui::ImageView>(ui::Image::named("美颜提醒"));
    // Turning off the picture's interaction lets a tap on it reach the dim layer and its gesture
    // beneath it.
    beautyTipImageView->setUserInteractionEnabled(false);
    controls->addSubview(beautyTipImageView);
    controls->addConstraint(LayoutConstraint::fixed(beautyTipImageView, LayoutAttribute::Width, 270));
    controls->addConstraint(LayoutConstraint::fixed(beautyTipImageView, LayoutAttribute::Height, 95));
    // Without the beauty button the picture gets only its 270×95 size and no position.
    if (auto beauty = btnBeauty.lock()) {
      controls->addConstraint(LayoutConstraint::make(beautyTipImageView, LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                     beauty, LayoutAttribute::Bottom, 1, 0));
      controls->addConstraint(LayoutConstraint::equal(beautyTipImageView, LayoutAttribute::Left, beauty, 8));
    }
    controls->bringSubviewToFront(beautyTipImageView.get());

    // A weak capture keeps the gesture from holding the screen alive.
    std::weak_ptr<zvLandscapeRecordViewController> weak =
        std::static_pointer_cast<zvLandscapeRecordViewController>(selfPtr());
    auto tap = std::make_shared<ui::TapGesture>([weak](ui::GestureRecognizer&) {
      if (auto self = weak.lock()) self->removeBeautyTipView();
    });
    beautyTipView->addGestureRecognizer(tap);
  }
  beautyTipView->setHidden(false);
  beautyTipImageView->setHidden(false);
}

void zvLandscapeRecordViewController::removeBeautyTipView() {
  if (beautyTipView) beautyTipView->removeFromSuperview();
  if (beautyTipImageView) beautyTipImageView->removeFromSuperview();
  beautyTipView.reset();
  beautyTipImageView.reset();
  // Closing the first tip opens the second one.
  showDanmuManageTipView();
}

void zvLandscapeRecordViewController::showDanmuManageTipView() {
  auto controls = controlView.lock();
  if (!controls) return;
  if (!danmuManageTipView) {
    // The dim layer is a Button here, so any tap across the controls closes the tip through
    // TouchUpInside.
    danmuManageTipView = std::make_shared<ui::Button>(controls->bounds());
    danmuManageTipView->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    controls->addSubview(danmuManageTipView);
    pinAllEdges(*controls, danmuManageTipView, controls);
    controls->bringSubviewToFront(danmuManageTipView.get());

    auto image = std::make_shared<ui::ImageView>(ui::Image::named("弹幕区引导"));
    image->setUserInteractionEnabled(false);
    danmuManageTipView->addSubview(image);
    danmuManageTipView->addConstraint(LayoutConstraint::fixed(image, LayoutAttribute::Width, 296));
    danmuManageTipView->addConstraint(LayoutConstraint::fixed(image, LayoutAttribute::Height, 76));
    if (auto chat = chatView.lock()) {
      // The picture's left edge sits at the chat view's horizontal centre, 30 points below its
      // top.
      danmuManageTipView->addConstraint(LayoutConstraint::make(image, LayoutAttribute::Left, ui::LayoutRelation::Equal,
                                                               chat, LayoutAttribute::CenterX, 1, 0));
      danmuManageTipView->addConstraint(LayoutConstraint::equal(image, LayoutAttribute::Top, chat, 30));
    }
    auto self = std::static_pointer_cast<zvLandscapeRecordViewController>(selfPtr());
    danmuManageTipView->addTarget<zvLandscapeRecordViewController>(
        self, ui::TouchUpInside, [](zvLandscapeRecordViewController& s, ui::Control&) { s.removeDanmuManageTipView(); });
  }
  danmuManageTipView->setHidden(false);
}

void zvLandscapeRecordViewController::removeDanmuManageTipView() {
  if (danmuManageTipView) danmuManageTipView->removeFromSuperview();
  danmuManageTipView.reset();
  // Recording the preference stops viewDidAppear from showing the tips again.
  ZVPreferences::setBool(true, ZVPreferenceKeys::kLandscapeRecordTipShow);
}
