#pragma once
// Decides which received gifts hold the three rows of the combo banners: the same sender's same
// gift refreshes its row, else a free row is taken, else the least valuable row is displaced by
// a gift worth more, else the gift is dropped. It draws nothing; its delegate (the banner list)
// builds, replaces and updates the banners. Main thread only.

#include <memory>
#include <vector>

#include "danmaku/core/gift_panel_model.h"

using ZVGiftPanelModelPtr = std::shared_ptr<ZVGiftPanelModel>;

// What the banner list answers. The slot table has already changed when each is called.
class ZVGiftComboListModelDelegate {
 public:
  virtual ~ZVGiftComboListModelDelegate() = default;
  virtual void insertItem(const ZVGiftPanelModelPtr& item, int index) { (void)item, (void)index; }
  virtual void replaceItemAtIndex(int index, const ZVGiftPanelModelPtr& item) { (void)item, (void)index; }
  virtual void updateItem(const ZVGiftPanelModelPtr& item, int index) { (void)item, (void)index; }
};

class ZVGiftComboListModel {
 public:
  explicit ZVGiftComboListModel(int countLimit = 3);

  int countLimit() const { return countLimit_; }
  // Entry i: the gift holding row i, or null for a free row.
  const std::vector<ZVGiftPanelModelPtr>& giftArray() const { return giftArray_; }
  std::weak_ptr<ZVGiftComboListModelDelegate> delegate;

  // Places the gift; tells the delegate at most once.
  void comeAGift(const ZVGiftPanelModelPtr& gift);
  // Frees the row without telling anyone.
  void removeGiftAtIndex(int index);
  // Whether gift a is worth less than gift b: paid-currency gifts (type 2) outrank every other
  // type, free-currency gifts (type 1) never outrank a paid one, the rest goes by price.
  static bool giftModel(const ZVGiftModel* a, const ZVGiftModel* b);

 private:
  int countLimit_;
  std::vector<ZVGiftPanelModelPtr> giftArray_;
};
