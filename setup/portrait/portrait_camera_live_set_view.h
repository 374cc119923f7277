#pragma once
// The portrait start panel over the portrait camera screen before a broadcast: the portrait
// category chips, the live cover with its review state and its replacement from the library or
// the camera, the share panel, and the start and close buttons. The panel only checks the cover
// and runs the share step; the screen that owns it starts the push, saves the category and
// closes through the two blocks it sets.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/share/recorder_share_view.h"
#include "foundation/ui/widgets.h"
#include "platform/base/value.h"
#include "platform/services/image_picker.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/popover.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/view_controller.h"
#include "setup/portrait/portrait_live_category_collection_view.h"

// What the panel asks of the portrait camera screen that owns it (found by its class name).
class PortraitCameraLiveSetOwner {
 public:
  virtual ~PortraitCameraLiveSetOwner() = default;
  // Records a click on the screen's page with the event "p_camera_" + word.
  virtual void addClickObjectWithPSubStr(const std::string& word) = 0;
};

class PortraitCameraLiveSetView : public platform::ui::View,
                                  public platform::services::ImagePickerDelegate,
                                  public platform::ui::AlertViewDelegate {
  PLATFORM_CLASS(PortraitCameraLiveSetView, View)
 public:
  static constexpr const char* kOwnerClassName = "zvPortraitRecordViewController";
  static constexpr int64_t kCoverRequesting = -2, kCoverFailed = -1, kCoverAnswered = 0;
  static constexpr double kCoverBigSide = 500, kCoverSmallHeight = 281, kCoverJpegQuality = 0.65;

  // The first top-level object of the layout resource "PortraitCameraLiveSetView", owned by the
  // screen (held weakly), after its view and data set-up (which starts the cover-status and
  // category requests).
  static std::shared_ptr<PortraitCameraLiveSetView> initWithViewController(platform::ui::ViewController* owner);

  PortraitCameraLiveSetView(platform::ui::FromNib, platform::ui::Rect frame);
  ~PortraitCameraLiveSetView() override;

  std::weak_ptr<platform::ui::ViewController> ownerViewController;
  int64_t requestedCoverStatus = kCoverRequesting;
  std::optional<std::string> requestedCoverStatusErrorMessage;
  bool hasUploadCover = false;

  // Outlets of the layout resource.
  std::shared_ptr<platform::ui::View> coverSuperView;
  std::shared_ptr<VerticalAlignButton> uploadCoverButton;
  std::shared_ptr<platform::ui::ImageView> updateCoverView;
  std::shared_ptr<HorizontalAlignButton> updateCoverButton;
  std::shared_ptr<platform::ui::Label> coverTipLabel;
  std::shared_ptr<platform::ui::View> shareSuperview;
  std::shared_ptr<RecorderShareView> shareView;
  std::shared_ptr<platform::ui::Button> startLiveButton, closeButton;
  std::shared_ptr<PortraitLiveCategoryCollectionView> portraitLiveCategoryCollectionView;
  std::shared_ptr<platform::ui::ActivityIndicator> coverActivityIndicator;

  std::shared_ptr<platform::ui::PopoverController> photoPopover;
  std::function<void()> closeButtonCompletionBlock;
  std::function<void()> startLiveButtonCompletionBlock;

  // Actions of the layout resource.
  void closeButtonClicked(platform::ui::Control* sender);
  void startLiveButtonClicked(platform::ui::Control* sender);
  void uploadCoverButtonClicked(platform::ui::Control* sender);

  void refreshCoverImageWithURL(const std::optional<std::string>& url);
  void openPhotoLibrary();
  void openCamera();

  void imagePickerDidFinishPicking(platform::services::ImagePickerController& picker,
                                   const platform::services::PickedMedia& media) override;
  void imagePickerDidCancel(platform::services::ImagePickerController& picker) override;
  void alertViewDidDismiss(platform::ui::AlertView& sheet, int index) override;

  // The two covers the platform takes: the picture stretched to 500 x 500, and its centred
  // 500 x 281 band, at scale 1.
  static std::pair<platform::ui::ImagePtr, platform::ui::ImagePtr> coverImages(const platform::ui::ImagePtr& picture);

 private:
  void initViews();
  void initData();
  void requestCoverStatus();
  void applyCoverStatus(const platform::Value& payload);
  void startLive();
  void recordClick(const std::string& word);
  void uploadCover(const platform::ui::ImagePtr& picture);
};

// The layout resource "PortraitCameraLiveSetView": its top-level objects, the panel first.
std::vector<platform::ui::ViewPtr> loadPortraitCameraLiveSetViewNib();
