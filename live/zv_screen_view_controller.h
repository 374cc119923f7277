#pragma once
// The screen-broadcast screen: a live screen meant to broadcast the device's own screen, with a
// wallpaper the streamer may replace from the camera or the album and the share panel before
// each start. Nothing opens it and it makes no capture engine, so it cannot go live.

#include <memory>

#include "live/base_record_view_controller.h"
#include "platform/services/image_picker.h"
#include "platform/ui/image_view.h"
#include "platform/ui/layout_constraint.h"

class RecorderShareView;

class zvScreenViewController : public BaseRecordViewController, public platform::services::ImagePickerDelegate {
  PLATFORM_CLASS(zvScreenViewController, BaseRecordViewController)
 public:
  static constexpr double kMenuShown = 5.0, kMenuHidden = -36.0;
  static constexpr double kShareWidth = 250, kShareHeight = 90, kShareBelowLive = 20;

  float phoneScale = 0;
  std::shared_ptr<RecorderShareView> shareView;
  bool cameraPhotoIsExpand = false;
  bool isFirstLaunch = true;

  // Outlets of the layout resource.
  std::weak_ptr<platform::ui::Label> tongbuLabel;
  std::weak_ptr<platform::ui::ImageView> bgv;
  std::weak_ptr<platform::ui::Button> cameraPhotoBtn, cameraBtn, photoBtn, cameraPhotoUpBtn;
  platform::ui::LayoutConstraintPtr cameraBtnY, photoBtnY, cameraPhotoUpBtnY;

  void loadView() override;
  void initKR() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  void didReceiveMemoryWarning() override;

  void liveClick(platform::ui::Control* sender) override;
  void startCountRecorderTime() override;
  void endCountRecorderTime() override;
  void showSuccessToast() override;
  void showTongbuLabel() override;

  void cameraPhotoBtnClick(platform::ui::Control* sender);
  void cameraPhotoUpBtnClick(platform::ui::Control* sender);
  void cameraBtnClick(platform::ui::Control* sender);
  void photoBtnClick(platform::ui::Control* sender);
  // 1 the camera (the album when there is none), 0 the album.
  void pickerImageWithType(int type);
  void initLandspaceShareView();

  void imagePickerDidFinishPicking(platform::services::ImagePickerController& picker,
                                   const platform::services::PickedMedia& media) override;
  void imagePickerDidCancel(platform::services::ImagePickerController& picker) override;

  // The wallpaper's name for this screen: "截屏直播底图-竖%d" or "截屏直播底图-横%d" with the main
  // screen's longer side in points.
  std::string wallpaperName() const;

 private:
  void setMenuConstant(double constant);
};

void loadScreenBroadcastLayout(zvScreenViewController& screen);
