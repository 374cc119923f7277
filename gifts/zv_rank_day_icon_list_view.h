#pragma once
// The strip of the day's contributors on the portrait camera screen: at most 30 round avatars
// of 32 pt in a horizontal list; a tap opens that contributor's card.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "danmaku/core/rank_model.h"
#include "gifts/zv_rank_day_user_info_view.h"
#include "platform/base/value.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/view_controller.h"


class ZVRankDayIconListViewCell : public platform::ui::CollectionViewCell {
  PLATFORM_CLASS(ZVRankDayIconListViewCell, CollectionViewCell)
 public:
  static constexpr const char* kReuseIdentifier = "ZVRankDayIconListViewCell";
  explicit ZVRankDayIconListViewCell(platform::ui::Rect frame = {});
  const std::shared_ptr<platform::ui::ImageView>& headerImageView() const { return headerImageView_; }
  // The avatar, or the placeholder while it loads, when it fails and when there is no address.
  void configWithHeaderImageURL(const std::optional<std::string>& url);
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::ImageView> headerImageView_;
};

class ZVRankDayIconListView : public platform::ui::View,
                              public platform::ui::CollectionDataSource,
                              public platform::ui::CollectionDelegate,
                              public ZVRankDayUserInfoViewDelegate {
  PLATFORM_CLASS(ZVRankDayIconListView, View)
 public:
  static constexpr size_t kMaxEntries = 30;
  static constexpr double kItemSide = 32;

  // Finish set-up with setUp() (make() does both).
  explicit ZVRankDayIconListView(platform::ui::Rect frame = {});
  ZVRankDayIconListView(platform::ui::FromNib, platform::ui::Rect frame) : ZVRankDayIconListView(frame) {}
  static std::shared_ptr<ZVRankDayIconListView> make();
  void awakeFromNib() override { setUp(); }
  void setUp();

  std::weak_ptr<platform::ui::ViewController> ownerViewController;
  const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }
  const std::vector<ZVRankModelPtr>& rankDayData() const { return rankDayData_; }
  const std::shared_ptr<ZVRankDayUserInfoView>& rankDayUserInfoView() const { return rankDayUserInfoView_; }
  const ZVDanMuModelPtr& selectedDanmuModel() const { return selectedDanmuModel_; }

  // The new day list; anything but a list is ignored (the platform's loose answers come here).
  void refreshViewWithData(const std::optional<std::vector<ZVRankModelPtr>>& data);

  int numberOfItems(platform::ui::CollectionView&, int section) override;
  platform::ui::CollectionViewCellPtr cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath ip) override;
  std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&, platform::ui::IndexPath) override {
    return platform::ui::Size{kItemSide, kItemSide};
  }
  void didSelectItem(platform::ui::CollectionView& view, platform::ui::IndexPath ip) override;

  ZVDanMuModelPtr danmuModelForSetupRankDayUserInfoView() override { return selectedDanmuModel_; }
  void rankDayUserInfoViewDismissCompleted() override;

 private:
  std::shared_ptr<platform::ui::CollectionView> collectionView_;
  std::vector<ZVRankModelPtr> rankDayData_;
  std::shared_ptr<ZVRankDayUserInfoView> rankDayUserInfoView_;
  ZVDanMuModelPtr selectedDanmuModel_;
};
