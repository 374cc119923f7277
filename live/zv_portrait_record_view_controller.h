#pragma once
// The camera live screen for upright broadcasting. It first shows only the start panel; the
// camera, chat and overlays are built once the streamer has started and the portrait category
// has been saved. While live it shows the anchor strip, the contribution button and day-rank
// avatars, like balloons, combo banners, the broadcast overlays and the danmaku input bar, and
// plays a 3-2-1 count-down instead of the success toast.

#include <functional>
#include <memory>
#include <string>

#include "danmaku/core/danmu_manager_delegate.h"
#include "danmaku/overlays/zv_dm_input_bar.h"
#include "live/zv_record_view_controller.h"
#include "live/zv_start_live_reminder.h"
#include "platform/ui/gesture.h"
#include "platform/ui/layout_constraint.h"
#include "setup/portrait/portrait_camera_live_set_view.h"

class AnchorInfoView;
class ZVBroadcastDmView;
class ZVZanView;
class zvComboListView;
class ZVPortraitRankList;
class ZVRankDayIconListView;

namespace platform::ui {
class Popup;
}

class zvPortraitRecordViewController : public zvRecordViewController,
                                       public PortraitCameraLiveSetOwner,
                                       public ZVDmInputBarDelegate,
                                       public platform::ui::GestureDelegate,
                                       public platform::ui::AlertViewDelegate {
  PLATFORM_CLASS(zvPortraitRecordViewController, zvRecordViewController)
 public:
  static constexpr const char* kTipShownKey = "PORTRAIT_RECORD_TIP_SHOW";
  static constexpr const char* kTipImageName = "竖屏弹幕区引导";
  static constexpr const char* kBlankDanmuText = "请勿发送空白内容";
  static constexpr const char* kCloseQuestion = kStopQuestionText;
  static constexpr double kSystemBroadcastY = 79, kSystemBroadcastHeight = 26;
  static constexpr double kBroadcastDmY = 150, kBroadcastDmShorter = 360;
  static constexpr double kBottomContainerHeight = 50;
  static constexpr double kNoticeBesideFlash = -18, kNoticeInFlashPlace = 36;

  zvPortraitRecordViewController();
  ~zvPortraitRecordViewController() override;

  // ---- outlets of the screen's layout ----
  std::weak_ptr<platform::ui::Button> anchorView;
  std::weak_ptr<platform::ui::ImageView> anchorHeaderImageView;
  std::weak_ptr<platform::ui::Label> anchorNameLabel;
  std::weak_ptr<platform::ui::Button> endLiveButton;
  std::weak_ptr<platform::ui::Button> messageButton;
  std::weak_ptr<platform::ui::Button> btnNotice;
  platform::ui::LayoutConstraintPtr controlViewTopConstraint, controlViewBottomConstraint;
  platform::ui::LayoutConstraintPtr bottomContainerTopConstraint, bottomContainerBottomConstraint;
  // The reminder button's trailing edge against the flash button's leading edge.
  platform::ui::LayoutConstraintPtr noticeTrailingConstraint;

  // ---- owned ----
  std::shared_ptr<PortraitCameraLiveSetView> portraitCameraLiveSetView;
  std::shared_ptr<AnchorInfoView> anchorInfoView;
  std::shared_ptr<ZVDmInputBar> dmInputBar;
  std::shared_ptr<ZVBroadcastDmView> broadcastDmView;
  std::shared_ptr<platform::ui::Button> danmuManageTipView;
  ZVRankList arrayRankDay, arrayRankWeek, arrayRankTotal;
  bool hasRankLists = false;
  // The start-of-live reminder and its button (made with the screen's view).
  std::shared_ptr<ZVStartLiveReminder> reminder;

  // ---- life cycle ----
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- set-up ----
  void initPortraitCameraLiveSetView();
  // Copies the panel's chosen category and saves it; on success builds the screen (once) and
  // runs the completion, else shows the failure and drops the start.
  void setPortraitLiveCategoryWithCompletion(std::function<void()> completion);
  // The live session's step between the address list and the recorder: the category first.
  void runStartContinuation(std::function<void()> continuation) override {
    setPortraitLiveCategoryWithCompletion(std::move(continuation));
  }
  void p_viewDidLoad();
  void p_initViews();
  void initChatView() override;
  void initAnchorViews();
  void showLiveSetView(bool show);
  void startInput();
  void addSubViewToControlView(const std::shared_ptr<platform::ui::View>& view);
  bool didDeferredSetUp() const { return didDeferredSetUp_; }

  // Built at first use.
  std::shared_ptr<platform::ui::Button> btnContributeList();
  std::shared_ptr<ZVZanView> viewZan();
  // The short banners at a fixed place, for every gift the camera base hands on.
  std::shared_ptr<zvComboListView> comboListView() override;
  std::shared_ptr<ZVPortraitRankList> viewRank();
  std::shared_ptr<ZVRankDayIconListView> viewRankIconList();

  // ---- keyboard, touch hook, tip ----
  void KeyboardWillShow(const platform::Notification& notification);
  void KeyboardWillHide(const platform::Notification& notification);
  bool gestureShouldReceiveTouch(platform::ui::GestureRecognizer& gesture, const platform::ui::Touch& touch) override;
  void showDanmuManageTipView();
  void removeDanmuManageTipView();

  // ---- live behaviour ----
  void streamStateDidChange(unsigned long state, int32_t info, bool keep,
                            const std::optional<std::string>& content) override;
  void setPersonNum(const std::string& text, int64_t number) override;
  void connectToServerSuccess() override;
  void connectServerDisconnect() override;
  void socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) override;
  void showViewRank();
  void showAnchorInfoView(platform::ui::Control* sender);
  void dmDidSend(const std::string& text, std::function<void(bool)> completion) override;
  platform::ui::View* inputBarHostView() override { return view(); }
  void switchCameraClick(platform::ui::Control* sender) override;
  void cameraSwitched() override;
  void beautyClick(platform::ui::Control* sender) override;
  // The reminder alert's answers.
  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;
  void endLiveButtonClicked(platform::ui::Control* sender);
  void startCountRecorderTime() override;
  void endCountRecorderTime() override;
  void showCountDownAnimation();
  void showSuccessToast() override {}
  void addClickObjectWithPSubStr(const std::string& action) override;

  // The popup the anchor card is shown in while it is up.
  std::shared_ptr<platform::ui::Popup> anchorPopup() const { return anchorPopup_.lock(); }

 private:
  void setKeyboardShift(double d, double duration, unsigned curve);
  void setTextFieldsKeyboardAppearance(bool dark);

  bool didDeferredSetUp_ = false;
  std::shared_ptr<platform::ui::Button> btnContributeList_;
  std::shared_ptr<ZVZanView> viewZan_;
  std::shared_ptr<ZVPortraitRankList> viewRank_;
  std::shared_ptr<ZVRankDayIconListView> viewRankIconList_;
  std::shared_ptr<platform::ui::GestureRecognizer> touchHook_;
  std::weak_ptr<platform::ui::Popup> anchorPopup_;
};

// The layout of the portrait camera screen: builds the tree and sets the outlets.
void loadPortraitRecordLayout(zvPortraitRecordViewController& screen);
