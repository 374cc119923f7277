#pragma once
// The portrait live category chips of the portrait start panel: loaded once when made, each
// chip sized to its name, exactly one selected (the first after loading), and the chosen one
// saved when the portrait camera screen asks, just before its push starts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/api/api_result.h"
#include "foundation/api/neighbour_models.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"

class PortraitLiveCategoryCollectionViewCell : public platform::ui::CollectionViewCell {
  PLATFORM_CLASS(PortraitLiveCategoryCollectionViewCell, CollectionViewCell)
 public:
  explicit PortraitLiveCategoryCollectionViewCell(platform::ui::Rect frame = {});
  std::shared_ptr<platform::ui::Label> categoryNameLabel;
  void configWithCategoryName(const zv::received::Text& name);
  void setLabelStyleForSelected(bool selected);
  void setSelected(bool selected) override;
  void layoutSubviews() override;
};

class PortraitLiveCategoryCollectionView : public platform::ui::CollectionView,
                                           public platform::ui::CollectionDataSource,
                                           public platform::ui::CollectionDelegate {
  PLATFORM_CLASS(PortraitLiveCategoryCollectionView, CollectionView)
 public:
  static constexpr const char* kReuseIdentifier = "PortraitLiveCategory";
  static constexpr double kFontSize = 14, kMaxTextHeight = 36, kChipPadding = 10;

  // Made in code: the common set-up runs at once (and starts the load).
  static std::shared_ptr<PortraitLiveCategoryCollectionView> make(platform::ui::Rect frame);
  // Made by a layout resource: the common set-up runs in awakeFromNib.
  PortraitLiveCategoryCollectionView(platform::ui::FromNib, platform::ui::Rect frame);
  explicit PortraitLiveCategoryCollectionView(platform::ui::Rect frame);
  void awakeFromNib() override;

  std::vector<std::shared_ptr<ZVPortraitLiveCategoryModel>> portraitLiveCategoryData;
  int64_t selectedPortraitLiveCategoryIndex = 0;
  std::optional<std::string> selectedPortraitLiveCategoryID;

  // Saves the selection: without one the completion gets (NO, "尚未选择竖屏直播分类", nothing)
  // at once; else it is the completion of the save request with the chip's tag_id.
  void setPortraitLiveCategoryWithCompletion(ZVAPIResponseBlock completion);
  // The name a chip shows (the tag_name, decoded and bounded as the answer was read).
  static zv::received::Text chipName(const ZVPortraitLiveCategoryModel& model);

  using platform::ui::CollectionView::cellForItem;
  using platform::ui::CollectionView::numberOfItems;
  int numberOfItems(platform::ui::CollectionView&, int section) override;
  platform::ui::CollectionViewCellPtr cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
  std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;
  void didSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath ip) override;

 private:
  void commonSetup();
  void initData();
  void initViews();
};
