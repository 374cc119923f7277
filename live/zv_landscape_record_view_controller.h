#pragma once
// The camera live screen in landscape: the camera base with its own button pictures, the share
// step before every start of a broadcast, the two first-use tips over the controls and the
// start-of-live reminder.

#include <memory>

#include "live/start_live_reminder.h"
#include "live/zv_record_view_controller.h"
#include "platform/ui/image_view.h"

class RecorderShareView;

class zvLandscapeRecordViewController : public zvRecordViewController, public ZVStartLiveReminderMixin {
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

 protected:
  bool reminderSuppressed() const override { return isIllegal; }
  void reminderToast(const std::string& text) override { toast(text); }
  std::weak_ptr<ZVStartLiveReminderMixin> reminderSelf() override;
};

// The layout resource of the landscape screen: builds its tree, sets its outlets and wires
// its buttons.
void loadLandscapeRecordLayout(zvLandscapeRecordViewController& screen);
