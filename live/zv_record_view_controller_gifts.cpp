// The camera screens' hand-off of received gifts to the combo banners and the effects.
#include "foundation/api/number.h"
#include "gifts/gift_animation_view.h"
#include "gifts/zv_combo_list_view.h"
#include "live/live_layout.h"
#include "live/zv_record_view_controller.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

namespace {
// The combo list is 240x202, flush with the control view's right edge, with its bottom 39 above
// the control view's bottom.
constexpr double kComboWidth = 240, kComboHeight = 202, kComboAboveBottom = 39;
}  // namespace

void zvRecordViewController::userSendGift(const ZVGiftPanelModel& gift) {
  // One shared copy feeds both the effects and the banner.
  auto shared = std::make_shared<ZVGiftPanelModel>(gift);
  // The effect fires only when a gift model exists and its ef value is nonzero; the banner always
  // shows.
  if (gift.giftModel && intValueOf(gift.giftModel->ef) != 0) giftEffectView()->fireGift(shared);
  comboListView()->showGift(shared);
}

std::shared_ptr<zvComboListView> zvRecordViewController::comboListView() {
  // Created on first call and returned on every later call. The starting frame sits at the bottom
  // right, so a 667x375 root gives x 427, y 134. Without a control view the list is still cached,
  // but it is never added to the view tree.
  if (comboListView_) return comboListView_;
  auto controls = controlView.lock();
  const ui::Rect b = view()->bounds();
  comboListView_ = std::make_shared<zvComboListView>(
      ui::Rect{b.width() - kComboWidth, b.height() - kComboHeight - kComboAboveBottom, kComboWidth, kComboHeight});
  comboListView_->setBackgroundColor(ui::Color::clear());
  comboListView_->setOpaque(false);
  comboListView_->setUserInteractionEnabled(true);
  if (controls) {
    controls->addSubview(comboListView_);
    controls->addConstraint(LayoutConstraint::equal(comboListView_, LayoutAttribute::Right, controls));
    controls->addConstraint(LayoutConstraint::equal(comboListView_, LayoutAttribute::Bottom, controls, -kComboAboveBottom));
    controls->addConstraint(LayoutConstraint::fixed(comboListView_, LayoutAttribute::Width, kComboWidth));
    controls->addConstraint(LayoutConstraint::fixed(comboListView_, LayoutAttribute::Height, kComboHeight));
  }
  return comboListView_;
}

std::shared_ptr<GiftEffectContainerView> zvRecordViewController::giftEffectView() {
  if (giftEffectView_) return giftEffectView_;
  // Created once, sized to the root, then pinned to every edge of the control view when that view
  // exists.
  giftEffectView_ = std::make_shared<GiftEffectContainerView>(view()->bounds());
  // Touches pass through to the controls beneath.
  giftEffectView_->setUserInteractionEnabled(false);
  if (auto controls = controlView.lock()) {
    controls->addSubview(giftEffectView_);
    pinAllEdges(*controls, giftEffectView_, controls);
  }
  return giftEffectView_;
}
