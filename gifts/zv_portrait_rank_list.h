#pragma once
// The contribution popup of the portrait camera screen: the week and total lists of the room's
// contributors under a two-segment switch, over a blurred backdrop. The screen keeps it, hands
// it every new pair of lists (shown or not) and shows it from its contribution button; a row
// opens that contributor's card.

#include <cstdint>
#include <memory>
#include <vector>

#include "danmaku/core/rank_model.h"
#include "gifts/zv_portrait_rank_cell.h"
#include "gifts/zv_portrait_rank_list_segmented_control.h"
#include "gifts/zv_rank_day_user_info_view.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class ZVBlurBackdropView;


class ZVPortraitRankList : public platform::ui::View,
                           public platform::ui::TableDataSource,
                           public platform::ui::TableDelegate,
                           public ZVRankDayUserInfoViewDelegate {
  PLATFORM_CLASS(ZVPortraitRankList, View)
 public:
  static constexpr double kFadeSeconds = 0.5, kRowHeight = 44, kLegacyBottomInset = 30;
  static constexpr int kNoDataKind = 5;

  ZVPortraitRankList(platform::ui::FromNib, platform::ui::Rect frame);
  // The first object of the layout resource "ZVPortraitRankList".
  static std::shared_ptr<ZVPortraitRankList> loadFromNib();

  std::weak_ptr<platform::ui::ViewController> ownerViewController;
  platform::ui::TableView* tableView() const { return tableView_.lock().get(); }
  const std::shared_ptr<ZVPortraitRankListSegmentedControl>& segment() const { return segment_; }
  const std::vector<ZVRankModelPtr>& arrayWeekRank() const { return arrayWeekRank_; }
  const std::vector<ZVRankModelPtr>& arryTotalRank() const { return arryTotalRank_; }
  const std::vector<ZVRankModelPtr>& arrayRank() const { return arrayRank_; }
  const std::shared_ptr<ZVRankDayUserInfoView>& rankDayUserInfoView() const { return rankDayUserInfoView_; }
  const ZVDanMuModelPtr& selectedDanmuModel() const { return selectedDanmuModel_; }
  ZVBlurBackdropView* blurView() const { return blurView_.get(); }

  void config();
  void awakeFromNib() override { config(); }
  void refreshWeekRank(const std::vector<ZVRankModelPtr>& week, const std::vector<ZVRankModelPtr>& total);
  void segmentChanged(ZVPortraitRankListSegmentedControl& segment);
  void showInView(platform::ui::View* host);
  void dismiss();
  void onCloseBtnClick() { dismiss(); }
  // Escape: as the close control.
  bool takeCancelAction() override {
    onCloseBtnClick();
    return true;
  }

  // Table.
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return kRowHeight; }
  void willDisplayCell(platform::ui::TableView&, platform::ui::TableViewCell& cell, platform::ui::IndexPath) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath ip) override;

  // The user card.
  ZVDanMuModelPtr danmuModelForSetupRankDayUserInfoView() override { return selectedDanmuModel_; }
  void rankDayUserInfoViewDismissCompleted() override;

 private:
  friend struct ZVPortraitRankListLayout;
  void showBlurFromView();
  void fillLevelBadge(const std::shared_ptr<ZVPortraitRankCell>& cell, const ZVRankModel& entry);

  std::weak_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<ZVPortraitRankListSegmentedControl> segment_;
  std::vector<ZVRankModelPtr> arrayWeekRank_, arryTotalRank_, arrayRank_;
  std::shared_ptr<ZVRankDayUserInfoView> rankDayUserInfoView_;
  ZVDanMuModelPtr selectedDanmuModel_;
  std::shared_ptr<ZVBlurBackdropView> blurView_;
  uint64_t showSequence_ = 0;  // a fade-out only removes the popup it was started for
};
