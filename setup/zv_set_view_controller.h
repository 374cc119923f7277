#pragma once
// The home of a signed-in streamer who owns a room: the room header, the streaming settings
// (orientation, record-to-disk, bitrate, size and frame rate on the picker popup) and the start
// button that presents a camera live screen. Loading asks for the room once and puts it and its
// gift catalogue into the session. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/person_center_data_controller.h"
#include "foundation/api/api_result.h"
#include "foundation/api/models.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/record_select_view.h"
#include "live/zv_video_param.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/pickers.h"
#include "platform/ui/scroll_view.h"
#include "setup/zv_room_text_edit_view_controller.h"
#include "setup/zv_set_home_views.h"

class zvSetViewController : public ZVBaseViewController,
                            public platform::ui::AlertViewDelegate,
                            public platform::ui::PickerDataSource,
                            public platform::ui::PickerDelegate,
                            public ZVRoomTextEditViewControllerDelegate {
  PLATFORM_CLASS(zvSetViewController, ZVBaseViewController)
 public:
  static constexpr const char* kPage = "ioslive_home";
  static constexpr const char* kPortraitScreen = "zvPortraitRecordViewController";
  static constexpr const char* kLandscapeScreen = "zvLandscapeRecordViewController";
  static constexpr const char* kAssistantScreen = "zvLiveAssistantViewController";
  static constexpr const char* kPersonCentreScreen = "ZVPersonCenterViewController";
  static constexpr double kPopupSeconds = 0.3;
  // Gift icons fetched ahead when the room arrives: the first of the room's list.
  static constexpr size_t kGiftIconsPreloaded = 16;

  // Picker kinds.
  enum : int64_t { kKindBitrate = 0, kKindSize = 1, kKindFps = 2, kKindScreenRate = 3, kKindPortraitBitrate = 4 };

  // Free bytes where recordings go (-1: unknown); tests replace it.
  static std::function<int64_t()>& freeDiskSizeSource();
  // The free-space text: the formatted size, "未知" when it cannot be read.
  static std::string diskSizeText(int64_t freeBytes);

  // ---- state ----
  std::shared_ptr<ZVRoomModel> zvRoomModel;
  std::shared_ptr<ZVPersonCenterDataController> dataController();
  std::string enterTime;
  std::string diskSize;
  bool isCameraPortrait = false, isCameraRecord = false;
  bool isScreenCut = false, isScreenPortrait = false, isScreenRecord = false;
  ZVVideoParamPtr bestVideoParam, currentVideoParam, currentPortraitVideoParam;
  int64_t setVideoParamType = 1;
  int64_t selectIndex = 0;
  int notyMsgIndex = 0;
  std::shared_ptr<cameraSelectView> cameraLiveView;
  std::shared_ptr<ScreenShotSelectView> screenShotView;
  std::weak_ptr<recordSelectView> recordSelectView_;
  std::shared_ptr<zvSetGuideView> guideView;

  // ---- outlets (built by the layout) ----
  std::shared_ptr<platform::ui::View> upBgv;
  std::shared_ptr<platform::ui::ImageView> userIgv;
  std::shared_ptr<platform::ui::Button> personCenterBtn;
  std::shared_ptr<platform::ui::Label> userNameLab, roomNumLab, roomTitleLab, onlineLab, weightLab;
  std::shared_ptr<platform::ui::Button> roomTitleBgBtn, configBtn;
  std::shared_ptr<platform::ui::Button> bpsBtn, sizeBtn, fpsBtn;
  std::shared_ptr<platform::ui::Label> bpsLab, sizeLab, fpsLab;
  std::shared_ptr<platform::ui::View> line, line2;
  std::shared_ptr<platform::ui::View> downBgv;
  std::shared_ptr<platform::ui::ScrollView> middleView;
  std::shared_ptr<platform::ui::View> middleHeaderView, middleContainerView, bottomView;
  std::shared_ptr<platform::ui::Button> cameraLiveBtn, screenShotBtn;
  std::shared_ptr<platform::ui::View> cameraLiveLine;
  std::shared_ptr<platform::ui::Button> liveStartBtn, liveAssistantButton, backBtn;
  std::shared_ptr<platform::ui::View> screenShotNotSupportedView;
  platform::ui::LayoutConstraintPtr upBgvHeightConstraint, middleHeaderViewHeightConstraint,
      bottomViewHeightConstraint, middleContainerViewHeightConstraint;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillLayoutSubviews() override;

  // ---- loading ----
  void initBestParam();
  void loadRoomInfo();
  void initView();
  void initCameraView();
  void initSelectBtn();
  void initGuideView();

  // ---- actions ----
  void liveStart(platform::ui::Control* sender);
  void titleBtnClick(platform::ui::Control* sender);
  void configBtnClick(platform::ui::Control* sender);
  void toLiveAssist(platform::ui::Control* sender);
  void pushToPersonCenter(platform::ui::Control* sender);
  void backBtnClick(platform::ui::Control* sender);
  void cameraBtnClick(platform::ui::Button* sender);
  void portraitBtnClick(platform::ui::Button* sender);
  void recordBtnClick(platform::ui::Button* sender);
  void notyBtnClick(platform::ui::Button* sender);
  void bpsBtnClick(platform::ui::Control* sender);
  void sizeBtnClick(platform::ui::Control* sender);
  void fpsBtnClick(platform::ui::Control* sender);
  void selectConfirm(platform::ui::Control* sender);
  void selectCancel(platform::ui::Control* sender);
  void pickerBgvClick(platform::ui::Control* sender);
  void networkChange(unsigned status) override;

  void setupViewsForVideoParam();
  void setSelectText(platform::ui::Button& button, const std::string& title);
  void showRecordSelectViewWithAnimation(bool show);
  // The free-space line, written to both panels.
  void writeFreeSpaceLine();

  void ZVRoomTextEditViewController_finishWithText(ZVRoomTextEditViewController& editor,
                                                   const zv::received::Text& text) override;
  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;

  // ---- wheel ----
  int numberOfComponents(platform::ui::PickerView&) override { return 1; }
  int numberOfRows(platform::ui::PickerView&, int component) override;
  // The rows as they were when the picker was last opened (an open wheel keeps its marks).
  std::string titleForRow(platform::ui::PickerView&, int row, int component) override;
  // The rows of a kind with the current recommendation marked.
  std::vector<std::string> rowTitles(int64_t kind) const;
  void didSelectRow(platform::ui::PickerView&, int row, int component) override;

  std::shared_ptr<recordSelectView> popup() const { return recordSelectView_.lock(); }

 private:
  void roomAnswer(bool success, const std::string& message, const ZVAPIData& data);
  void showRoomHeader();
  void loadAvatar();
  void signOut(bool toRoot);
  void initPicker();
  // Lays the view over the container edge to edge (constraint records the container solves).
  static void pinEdges(const std::shared_ptr<platform::ui::View>& view, const std::shared_ptr<platform::ui::View>& container);
  // The preselected row of the open kind from the stored value; sets storedOutsideList_.
  int storedRow();
  void click(const char* event);

  std::shared_ptr<ZVPersonCenterDataController> dataController_;
  // The wheel opened on a stored value that is not one of the choices and has not been
  // turned since: confirming keeps the stored value.
  bool storedOutsideList_ = false;
  std::vector<std::string> rowTitles_;
};
