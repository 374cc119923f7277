#pragma once
// The three rows of combo banners over a camera screen. Its model decides the rows; the list
// builds, replaces and updates the banners. Short layout (portrait): rows go down from the
// top, every banner on the narrow background. Long layout: rows go up from the bottom, the
// background by the gift's value. Touches between banners reach the views below.

#include <memory>
#include <string>
#include <vector>

#include "gifts/gift_combo_list_model.h"
#include "gifts/zv_gift_combo_view.h"
#include "platform/ui/view.h"

class zvComboListView : public platform::ui::View, public ZVGiftComboListModelDelegate {
  PLATFORM_CLASS(zvComboListView, View)
 public:
  explicit zvComboListView(platform::ui::Rect frame = {});

  // Every received gift goes here.
  void showGift(const ZVGiftPanelModelPtr& gift);
  bool isShort() const { return isShort_; }
  void setIsShort(bool isShort) { isShort_ = isShort; }

  platform::ui::Rect comboViewFrameAtIndex(int index) const;
  std::string giftBackgroundForGift(const ZVGiftModel* gift) const;

  const std::shared_ptr<ZVGiftComboListModel>& listModel() const { return listModel_; }
  // Entry i: the banner last placed in row i (it may be leaving), or null.
  const std::vector<std::shared_ptr<zvGiftComboView>>& arrayComboView() const { return arrayComboView_; }

  platform::ui::View* hitTest(platform::ui::Point p) override;

  void insertItem(const ZVGiftPanelModelPtr& item, int index) override;
  void replaceItemAtIndex(int index, const ZVGiftPanelModelPtr& item) override;
  void updateItem(const ZVGiftPanelModelPtr& item, int index) override;

 private:
  void buildBanner(const ZVGiftPanelModelPtr& item, int index);

  std::shared_ptr<ZVGiftComboListModel> listModel_;
  std::vector<std::shared_ptr<zvGiftComboView>> arrayComboView_;
  bool isShort_ = false;
};
