#pragma once
// The camera live screens' common base: makes the capture engine from the screen's video
// parameters, asks for camera access and puts the preview into its container.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "live/base_record_view_controller.h"
#include "live/beauty_set_view.h"
#include "live/x_ui_event_view.h"
#include "platform/ui/layout_constraint.h"

class zvComboListView;
class GiftEffectContainerView;

class zvRecordViewController : public BaseRecordViewController {
  PLATFORM_CLASS(zvRecordViewController, BaseRecordViewController)
 public:
  zvRecordViewController();
  // Lets the focus layer go first.
  ~zvRecordViewController() override;

  // The container the engine's preview goes into (an outlet of the screen's layout).
  std::weak_ptr<platform::ui::View> previewView;

  void initKR() override;

  // ---- outlets of the screen's layout ----
  std::weak_ptr<platform::ui::Button> btnBeauty;
  std::weak_ptr<platform::ui::Button> btnFlash;
  std::weak_ptr<platform::ui::Button> btnSwitchCamera;
  std::weak_ptr<platform::ui::Label> tongbuLabel;  // the notice that the broadcast is also recorded
  std::vector<platform::ui::LayoutConstraintPtr> btnMarginLayoutConstraintCollection;

  std::shared_ptr<XUIEventView> mEventview;
  std::shared_ptr<BeautySetView> viewBeauty;
  // Keys "关闭闪光灯", "闪光灯", "美颜", "美颜pressed", "关闭美颜", "关闭美颜pressed" to image names.
  std::map<std::string, std::string> btnImageNameDictionary;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidAppear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  void didReceiveMemoryWarning() override;

  void showSuccessToast() override;
  void showTongbuLabel() override;
  virtual void switchCameraClick(platform::ui::Control* sender);
  // Starts the camera switch; cameraSwitched() runs on the main queue once it is complete.
  void switchCamera();
  // The flash for the camera now in use.
  virtual void cameraSwitched();
  void flashClick(platform::ui::Control* sender);
  virtual void beautyClick(platform::ui::Control* sender);
  void changeBeautyButtonStyleForEnable(bool enabled);
  void changeViewIndex();
  // ZVChatViewDelegate: every received gift goes to the banners, effects only for ef != 0.
  void userSendGift(const ZVGiftPanelModel& gift) override;
  // Made at first use and kept (the landscape layout; the portrait screen replaces the list's).
  virtual std::shared_ptr<zvComboListView> comboListView();
  std::shared_ptr<GiftEffectContainerView> giftEffectView();

  // Wires the flash, camera-switch and beauty buttons (the layouts call it once their outlets
  // are set).
  void wireCameraButtons();

  // Button spacing on screens whose side picked by the status-bar orientation is this narrow.
  static constexpr double kNarrowScreenSide = 320;
  static constexpr double kNarrowButtonMargin = 7;

 protected:
  // The landscape variant: back camera, size as stored; every other screen is portrait.
  bool isLandscapeScreen() const { return isKindOf("zvLandscapeRecordViewController"); }
  void attachPreview();
  std::shared_ptr<zvComboListView> comboListView_;
  std::shared_ptr<GiftEffectContainerView> giftEffectView_;
  // The image named by the table for a key (none when the key is missing).
  platform::ui::ImagePtr tableImage(const std::string& key) const;
};
