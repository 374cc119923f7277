/*
 * Draws the three combo banners that the list model places. showGift feeds the model, and the
 * model's delegate calls build, replace or update the banners. Each banner's time-out frees its
 * slot in the model through a weak reference.
 */
#include "gifts/zv_combo_list_view.h"

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

zvComboListView::zvComboListView(Rect frame)
    : View(frame), listModel_(std::make_shared<ZVGiftComboListModel>(3)), arrayComboView_(3) {}

void zvComboListView::showGift(const ZVGiftPanelModelPtr& gift) {
  // The model tells this list; the link is made here because a view has no owner at construction.
  if (listModel_->delegate.expired())
    listModel_->delegate = std::static_pointer_cast<zvComboListView>(shared_from_this());
  listModel_->comeAGift(gift);
}

// Short rows stack downward from 14 points, 54 apart. Full rows stack upward from 54, so index 0
// is lowest, index 1 sits at 0 and index 2 at -54.
Rect zvComboListView::comboViewFrameAtIndex(int index) const {
  double i = index;
  if (isShort_) return Rect(0, 14 + 54 * i, 202, 40);
  return Rect(0, 54 - 54 * i, 240, 40);
}

// Background by price for paid-currency gifts only: pc 60000 gets the rocket look, 20000 the
// plane, and 5000 or any other type the low one. Short rows always share one image.
std::string zvComboListView::giftBackgroundForGift(const ZVGiftModel* gift) const {
  if (isShort_) return "bg_gift_short";
  if (!gift || intValueOf(gift->type) != 2) return "bg_low_gift";
  int64_t pc = longLongValueOf(gift->pc);
  if (pc >= 50000) return "bg_rocket_gift";
  if (pc >= 10000) return "bg_plane_gift";
  return "bg_low_gift";
}

// Touches on the list's own empty area pass through to what lies below; only its banners take
// them.
View* zvComboListView::hitTest(Point p) {
  View* hit = View::hitTest(p);
  return hit == this ? nullptr : hit;
}

void zvComboListView::buildBanner(const ZVGiftPanelModelPtr& item, int index) {
  // Indices outside the three banner rows are ignored, so no banner is built for them.
  if (index < 0 || index >= static_cast<int>(arrayComboView_.size())) return;
  auto banner = std::make_shared<zvGiftComboView>(comboViewFrameAtIndex(index).origin);
  const ZVGiftModel empty;
  const ZVGiftModel& gift = item->giftModel ? *item->giftModel : empty;
  // Milliseconds to seconds in single precision, as the platform's stay times always were.
  banner->setStayDelay(static_cast<float>(intValueOf(gift.mobile_stay_time)) / 1000.0f);
  banner->setSenderIconUrl(item->senderIconUrlSmall().value_or(""));
  banner->setSenderName(item->senderName.value_or(""));
  banner->setGiftIcon(gift.mobile_icon_v2());
  banner->setJiahuIcon(gift.jiahuImageName.value_or(""));
  banner->setGiftName(zvShown(gift.name).str());
  banner->setIsShort(isShort_);
  banner->setGiftBackground(giftBackgroundForGift(&gift));
  addSubview(banner);
  arrayComboView_[index] = banner;
  banner->insertCombo(item->hits);
  // The time-out holds the model weakly, so a banner outliving the list frees nothing. It clears
  // only the model's slot; arrayComboView_ keeps the banner until a later build of that row
  // overwrites it.
  std::weak_ptr<ZVGiftComboListModel> model = listModel_;
  banner->timeoutBlock = [model, index] {
    if (auto m = model.lock()) m->removeGiftAtIndex(index);
  };
}

void zvComboListView::insertItem(const ZVGiftPanelModelPtr& item, int index) { buildBanner(item, index); }

void zvComboListView::replaceItemAtIndex(int index, const ZVGiftPanelModelPtr& item) {
  if (index >= 0 && index < static_cast<int>(arrayComboView_.size()) && arrayComboView_[index]) {
    // The old banner leaves without its time-out: the row now belongs to the new gift.
    arrayComboView_[index]->timeoutBlock = nullptr;
    arrayComboView_[index]->remove();
  }
  buildBanner(item, index);
}

// A refresh from the same sender passes the new hit count to the row's existing banner; a row with
// no banner is ignored.
void zvComboListView::updateItem(const ZVGiftPanelModelPtr& item, int index) {
  if (index < 0 || index >= static_cast<int>(arrayComboView_.size()) || !arrayComboView_[index]) return;
  arrayComboView_[index]->updateCombo(item->hits);
}
