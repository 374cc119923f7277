/*
 * Assigns incoming gifts to a fixed table of countLimit slots, all starting null. It reports each
 * change once to a delegate held weakly. Slots are freed only through removeGiftAtIndex, which
 * tells no one.
 */
#include "gifts/gift_combo_list_model.h"

ZVGiftComboListModel::ZVGiftComboListModel(int countLimit) : countLimit_(countLimit), giftArray_(countLimit) {}

// A missing gift model counts as a default one, so a gift without a model is compared by the
// default's type and price.
bool ZVGiftComboListModel::giftModel(const ZVGiftModel* a, const ZVGiftModel* b) {
  static const ZVGiftModel kNone;
  if (!a) a = &kNone;
  if (!b) b = &kNone;
  int typeA = intValueOf(a->type), typeB = intValueOf(b->type);
  if (typeB == 2 && typeA != 2) return true;
  if (typeA == 2 && typeB == 1) return false;
  return doubleValueOf(a->pc) < doubleValueOf(b->pc);
}

void ZVGiftComboListModel::comeAGift(const ZVGiftPanelModelPtr& gift) {
  if (!gift) return;
  auto sameGift = [&](const ZVGiftPanelModel& slot) {
    if (!slot.senderId || !gift->senderId || *slot.senderId != *gift->senderId) return false;
    if (!slot.giftModel || !gift->giftModel) return false;
    const auto& a = slot.giftModel->id;
    const auto& b = gift->giftModel->id;
    return a && b && *a == *b;
  };
  // One pass finds the first free slot and the least valuable occupied slot. A match for the same
  // sender and gift ends the pass at once, wherever it lies.
  int freeIndex = -1, cheapest = -1;
  for (int i = 0; i < countLimit_; ++i) {
    const auto& slot = giftArray_[i];
    if (!slot) {
      if (freeIndex < 0) freeIndex = i;
      continue;
    }
    if (sameGift(*slot)) {
      giftArray_[i] = gift;
      if (auto d = delegate.lock()) d->updateItem(gift, i);
      return;
    }
    if (cheapest < 0 || giftModel(slot->giftModel.get(), giftArray_[cheapest]->giftModel.get())) cheapest = i;
  }
  if (freeIndex >= 0) {
    giftArray_[freeIndex] = gift;
    if (auto d = delegate.lock()) d->insertItem(gift, freeIndex);
    return;
  }
  // With every row full, the gift enters only when the cheapest row is worth less. For example,
  // paid rows priced 100, 500 and 1000 lose the 100 to a 300 gift, while a 50 gift is dropped
  // unannounced.
  if (cheapest >= 0 && giftModel(giftArray_[cheapest]->giftModel.get(), gift->giftModel.get())) {
    giftArray_[cheapest] = gift;
    if (auto d = delegate.lock()) d->replaceItemAtIndex(cheapest, gift);
  }
}

void ZVGiftComboListModel::removeGiftAtIndex(int index) {
  if (index >= 0 && index < countLimit_) giftArray_[index] = nullptr;
}
