#pragma once
// The small card of one contributor: round avatar and a one-line user text (level badge from
// level 20, nickname). It opens the same way from the day strip and from the contribution
// popup: un-hidden it asks its owner for the contributor, then it sits in a popup behind a
// clear mask that closes it on an outside touch; the owner drops it once the popup is gone.

#include <memory>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/richtext/zv_frame_parser_config.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class ZVRankDayUserInfoView;

class ZVRankDayUserInfoViewDelegate {
 public:
  virtual ~ZVRankDayUserInfoViewDelegate() = default;
  virtual ZVDanMuModelPtr danmuModelForSetupRankDayUserInfoView() = 0;
  virtual void rankDayUserInfoViewDismissCompleted() = 0;
};

class ZVRankDayUserInfoView : public platform::ui::View {
  PLATFORM_CLASS(ZVRankDayUserInfoView, View)
 public:
  ZVRankDayUserInfoView(platform::ui::FromNib, platform::ui::Rect frame);
  // The first object of the layout resource "ZVRankDayUserInfoView".
  static std::shared_ptr<ZVRankDayUserInfoView> loadFromNib();

  std::weak_ptr<ZVRankDayUserInfoViewDelegate> delegate;
  platform::ui::ImageView* avatarImageView() const { return avatarImageView_.lock().get(); }
  platform::ui::View* userInfoView() const { return userInfoView_.lock().get(); }
  ZVFrameParserConfig& frameParserConfig();

  // Un-hiding fills the card from the delegate's contributor first.
  void setHidden(bool hidden) override;
  void setupViewWithDanmuModel(const ZVDanMuModelPtr& model);
  void closeButtonClicked();
  void dismiss();
  void awakeFromNib() override;

 private:
  friend struct ZVRankDayUserInfoViewLayout;
  std::weak_ptr<platform::ui::ImageView> avatarImageView_;
  std::weak_ptr<platform::ui::View> userInfoView_;
  std::unique_ptr<ZVFrameParserConfig> frameParserConfig_;
};

// The shared user-card procedure: loads the owner's card on first use (into `card`, delegate
// the owner), fills it, and shows it in a popup centred in `place`; once the popup is gone the
// owner's rankDayUserInfoViewDismissCompleted runs.
void openRankDayUserCard(std::shared_ptr<ZVRankDayUserInfoView>& card,
                         const std::shared_ptr<ZVRankDayUserInfoViewDelegate>& owner, platform::ui::View* place);

// The contributor a rank entry stands for: nickname, level as a number (0 when it is none),
// uid and avatar code.
class ZVRankModel;
using ZVRankModelPtr = std::shared_ptr<ZVRankModel>;
ZVDanMuModelPtr zvDanmuModelForRankEntry(const ZVRankModel& entry);
