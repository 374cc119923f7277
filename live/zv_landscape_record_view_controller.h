#pragma once
// The camera live screen in landscape: the camera base with its own button pictures, the share
// step before every start of a broadcast, the two first-use tips over the controls and the
// start-of-live reminder.

#include <memory>

#include "live/zv_record_view_controller.h"
#include "live/zv_start_live_reminder.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"

class RecorderShareView;

class zvLandscapeRecordViewController : public zvRecordViewController, public platform::ui::AlertViewDelegate {
  PLATFORM_CLASS(zvLandscapeRecordViewController, zvRecordViewController)
 public:
  static constexpr double kShareWidth = 250, kShareHeight = 90, kShareBelowLive = 20;

  zvLandscapeRecordViewController();
  ~zvLandscapeRecordViewController() override;

  bool isFirstLaunch = true;
  std::shared_ptr<RecorderShareView> shareView;
  std::shared_ptr<platform::ui::View> beautyTipView;
  std::shared_ptr<platform::ui::ImageView> beautyTipImageView;
  std::shared_ptr<platform::ui::Button> danmuManageTipView;
  std::weak_ptr<platform::ui::Button> btnNotice;
  std::shared_ptr<ZVStartLiveReminder> reminder;

  void loadView() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initLandspaceShareView();
  void liveClick(platform::ui::Control* sender) override;
  void startCountRecorderTime() override;
  void endCountRecorderTime() override;
  void streamStateDidChange(unsigned long state, int32_t info, bool keep,
                            const std::optional<std::string>& content) override;

  void showBeautyTipView();
  void removeBeautyTipView();
  void showDanmuManageTipView();
  void removeDanmuManageTipView();

  // The reminder's alert answers.
  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;
};

// The layout resource of the landscape screen: builds its tree, sets its outlets and wires
// its buttons.
void loadLandscapeRecordLayout(zvLandscapeRecordViewController& screen);
