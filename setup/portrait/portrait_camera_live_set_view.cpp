/*
 * Loads the start panel from its layout resource, styles its cover and start controls, and asks
 * the server for the cover's status. The answer is kept in requestedCoverStatus and
 * hasUploadCover. startLive reads that state: it refuses while the status is pending or failed
 * (asking again on failure) or when the answered status gives no usable cover, and otherwise runs
 * the share view's share step before calling startLiveButtonCompletionBlock. Cover replacement
 * goes from the upload or edit button through a source sheet to the library or camera picker; the
 * picked picture is cut into two covers, uploaded, and written into the same state. Every
 * asynchronous callback holds the panel weakly and does nothing once it is gone.
 */
#include "setup/portrait/portrait_camera_live_set_view.h"

#include "foundation/api/api_service.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "platform/ui/image.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/screen.h"

using namespace platform::ui;
using platform::services::ImagePickerCamera;
using platform::services::ImagePickerController;
using platform::services::ImagePickerSource;

namespace {

// Tip texts put on coverTipLabel for each status code in applyCoverStatus and after an upload;
// kNoCover and kWaitForCover are shown as text HUDs by startLive.
constexpr const char* kTipReviewing = "封面正在审核中";
constexpr const char* kTipChangeable = "点击可修改封面";
constexpr const char* kTipRejected = "封面审核未通过，请重新上传";
constexpr const char* kNoCover = "请先设置直播封面";
constexpr const char* kWaitForCover = "请等待直播封面请求成功后再点击";
// Titles of the cover source sheet, used by both sheet kinds; their order in the older indexed
// sheet fixes the indexes alertViewDidDismiss reads.
constexpr const char* kFromLibrary = "从相册选择";
constexpr const char* kTakePhoto = "拍照";
constexpr const char* kCancel = "取消";

bool isPad() { return Device::current().idiom() == Idiom::Pad; }
// At system version 8.0 or higher uploadCoverButtonClicked builds an action-sheet AlertController;
// below that it falls back to the indexed AlertView.
bool hasAlertControllers() { return Device::current().systemVersionNumber() >= 8.0; }
bool cameraAvailable() { return ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera); }

// JPEG-encodes the image at the given quality and copies the bytes into a std::string, the form
// the upload call takes.
std::string bytesOf(const ImagePtr& image, double quality) {
  auto bytes = image->jpegData(quality);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::shared_ptr<PortraitCameraLiveSetView> PortraitCameraLiveSetView::initWithViewController(ViewController* owner) {
  auto panel = std::dynamic_pointer_cast<PortraitCameraLiveSetView>(loadPortraitCameraLiveSetViewNib().front());
  // The owner is held weakly so the panel does not keep its screen alive; with a null owner,
  // recording clicks and presenting on a phone do nothing.
  if (owner) panel->ownerViewController = owner->weak_from_this();
  // initViews must follow the owner assignment because it builds the share view for that owner;
  // initData then starts the cover-status request.
  panel->initViews();
  panel->initData();
  return panel;
}

PortraitCameraLiveSetView::~PortraitCameraLiveSetView() {
  // Cancels any remote load into updateCoverView still pending from refreshCoverImageWithURL.
  if (updateCoverView) RemoteImageLoader::shared().cancelLoad(*updateCoverView);
}

void PortraitCameraLiveSetView::initViews() {
  // Until a cover URL loads, the upload button fills the cover area and the picture stays hidden;
  // the load callback in refreshCoverImageWithURL swaps the two.
  uploadCoverButton->setHidden(false);
  updateCoverView->setHidden(true);

  // VerticalAlignButton of the kit spaces image and title evenly; it has no gap of its own.
  uploadCoverButton->setTitleFont(Font::system(16));
  uploadCoverButton->setImage(Image::named("icon_cover_upload_camera"));
  uploadCoverButton->setImage(Image::named("icon_cover_upload_camera_pressed"), control_state::Highlighted);
  uploadCoverButton->setTitle(std::string("添加一张封面"));
  uploadCoverButton->setTitleColor(zv::colorWithHexString("#999999"));
  uploadCoverButton->setTitleColor(zv::colorWithHexString("#FF5500"), control_state::Highlighted);
  uploadCoverButton->setBackgroundColor(Color(0, 0, 0, 0.5));

  updateCoverButton->setGap(6);
  updateCoverButton->setTitleFont(Font::system(14));
  updateCoverButton->setImage(Image::named("btn_cover_upload"));
  updateCoverButton->setTitle(std::string("编辑"));
  updateCoverButton->setTitleColor(Color::white());
  updateCoverButton->setTitleColor(zv::colorWithHexString("#FF5500"), control_state::Highlighted);
  updateCoverButton->setBackgroundColor(Color(0, 0, 0, 0.5));
  updateCoverButton->setCornerRadius(8);
  updateCoverButton->setClipsToBounds(true);

  // The share view is made for the owner screen, or for no controller if the owner is already
  // gone; it fills shareSuperview and resizes with it.
  shareView = RecorderShareView::loadFromNibInViewController(ownerViewController.lock().get());
  shareView->setFrame(shareSuperview->bounds());
  shareView->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  shareSuperview->addSubview(shareView);
  shareView->setBackgroundColor(Color::clear());

  closeButton->setImage(Image::named("btn_close_white_pressed"), control_state::Highlighted);

  startLiveButton->setCornerRadius(6);
  startLiveButton->setClipsToBounds(true);
  // The highlighted background is a one-colour image sized from the button's bounds at this
  // moment.
  startLiveButton->setBackgroundImage(
      zv::imageWithColor(zv::colorWithHexString("#1A70CE"), startLiveButton->bounds().size),
      control_state::Highlighted);
}

void PortraitCameraLiveSetView::initData() {
  // The spinner covers the cover area and hides itself when stopped; it must exist before
  // requestCoverStatus, which starts it.
  coverActivityIndicator = std::make_shared<ActivityIndicator>(coverSuperView->bounds());
  coverActivityIndicator->color = Color::white();
  coverActivityIndicator->hidesWhenStopped = true;
  coverSuperView->addSubview(coverActivityIndicator);
  requestCoverStatus();
}

void PortraitCameraLiveSetView::requestCoverStatus() {
  // Marks the status as pending so startLive refuses starts until the answer arrives; every call
  // resets it, including the retry from startLive.
  requestedCoverStatus = kCoverRequesting;
  coverActivityIndicator->startAnimating();
  std::weak_ptr<View> weak = weak_from_this();
  ZVAPIService::requestPortraitLiveCoverStatus([weak](bool ok, const std::string& message, const ZVAPIData& data) {
    auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock());
    if (!self) return;
    self->coverActivityIndicator->stopAnimating();
    if (ok) {
      // An answer with no JSON leaves hasUploadCover unchanged, so a panel that never saw a cover
      // still refuses a start.
      self->requestedCoverStatus = kCoverAnswered;
      if (data.json()) self->applyCoverStatus(*data.json());
      return;
    }
    // The failed state makes the next start press ask again instead of starting; the message is
    // kept even when it is empty.
    self->requestedCoverStatus = kCoverFailed;
    if (!message.empty()) zv::showTextHUD(*self, message);
    self->requestedCoverStatusErrorMessage = message;
  });
}

void PortraitCameraLiveSetView::applyCoverStatus(const platform::Value& payload) {
  if (!payload.is_object()) return;
  const platform::Value& statusValue = platform::member(payload, "status");
  // A missing status is no status: it must not read as "under review" and let a start through.
  if (!statusValue.is_number() && !statusValue.is_string()) return;
  // Both numbers and strings pass the check above and are read through intValue.
  const int64_t status = platform::intValue(statusValue);
  const platform::Value& url = platform::member(payload, "url");
  // A non-string url becomes nullopt, which refreshCoverImageWithURL ignores, so the current
  // picture stays.
  const std::optional<std::string> address =
      url.is_string() ? std::optional<std::string>(url.get<std::string>()) : std::nullopt;
  // Effects by code: -1 clears the tip and counts as no cover; 0 and 1 count as a cover and show
  // it; 2 counts as no cover, turns the tip red and still shows the rejected picture; any other
  // code changes nothing.
  switch (status) {
    case -1:
      // Only the flag and tip change here; the cover area keeps whatever it showed.
      hasUploadCover = false;
      coverTipLabel->setText("");
      break;
    case 0:
      hasUploadCover = true;
      coverTipLabel->setText(kTipReviewing);
      refreshCoverImageWithURL(address);
      break;
    case 1:
      hasUploadCover = true;
      coverTipLabel->setText(kTipChangeable);
      refreshCoverImageWithURL(address);
      break;
    case 2:
      hasUploadCover = false;
      coverTipLabel->setText(kTipRejected);
      coverTipLabel->setTextColor(zv::colorWithHexString("#DA5851"));
      refreshCoverImageWithURL(address);
      break;
    default:
      break;
  }
}

void PortraitCameraLiveSetView::refreshCoverImageWithURL(const std::optional<std::string>& url) {
  // Without a URL nothing is loaded, and the upload button or picture stays as it was.
  if (!url) return;
  std::weak_ptr<View> weak = weak_from_this();
  // Whether the picture came or not, the cover area now shows the cover view: the loader
  // reports on the main thread.
  RemoteImageLoader::shared().loadInto(updateCoverView, *url, nullptr, {},
                                       [weak](ImagePtr, RemoteImageSource, const std::string&) {
                                         auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock());
                                         if (!self) return;
                                         self->uploadCoverButton->setHidden(true);
                                         self->updateCoverView->setHidden(false);
                                       });
}

void PortraitCameraLiveSetView::recordClick(const std::string& word) {
  auto owner = ownerViewController.lock();
  // The click is recorded only while the owner is alive, reports kOwnerClassName and also
  // implements PortraitCameraLiveSetOwner; otherwise it is dropped.
  if (!owner || !owner->isKindOf(kOwnerClassName)) return;
  if (auto* recorder = dynamic_cast<PortraitCameraLiveSetOwner*>(owner.get())) recorder->addClickObjectWithPSubStr(word);
}

void PortraitCameraLiveSetView::startLiveButtonClicked(Control*) {
  // The button is disabled for one second after each press, so presses within that second are
  // ignored; the re-enable is skipped once the panel is gone.
  startLiveButton->setEnabled(false);
  std::weak_ptr<View> weak = weak_from_this();
  ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds(
      [weak] {
        if (auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock()))
          self->startLiveButton->setEnabled(true);
      },
      1.0);
  // The click is recorded before the cover checks, so refused starts are counted too.
  recordClick("startlive");
  startLive();
}

void PortraitCameraLiveSetView::startLive() {
  // Checks in order: answered without a usable cover shows kNoCover; failed asks again and waits;
  // still requesting waits. For example, an answered status 2 sets hasUploadCover false, so a
  // press shows kNoCover.
  if (requestedCoverStatus == kCoverAnswered && !hasUploadCover) {
    zv::showTextHUD(*this, kNoCover);
    return;
  }
  if (requestedCoverStatus == kCoverFailed) {
    // A failed status request is asked again instead of refusing every start until an
    // upload succeeds: the cover may well be there.
    requestCoverStatus();
    zv::showTextHUD(*this, kWaitForCover);
    return;
  }
  if (requestedCoverStatus == kCoverRequesting) {
    zv::showTextHUD(*this, kWaitForCover);
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  // The owner's start block runs only after the share step reports, whatever its bool result.
  shareView->startShareWithCompletion([weak](bool) {
    auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock());
    if (self && self->startLiveButtonCompletionBlock) self->startLiveButtonCompletionBlock();
  });
}

void PortraitCameraLiveSetView::closeButtonClicked(Control*) {
  // Closing is left to the owner; with no block set the button does nothing.
  if (closeButtonCompletionBlock) closeButtonCompletionBlock();
}

void PortraitCameraLiveSetView::uploadCoverButtonClicked(Control*) {
  recordClick("changecover");
  // The camera option appears only when a camera source is available; openCamera checks again
  // before presenting.
  const bool hasCamera = cameraAvailable();
  auto owner = ownerViewController.lock();
  std::weak_ptr<View> weak = weak_from_this();
  if (hasAlertControllers()) {
    auto sheet = AlertController::make("上传封面", "", AlertStyle::ActionSheet);
    // Cancel carries no handler, so choosing it only dismisses the sheet.
    sheet->addAction({kCancel, AlertActionStyle::Cancel, nullptr});
    sheet->addAction({kFromLibrary, AlertActionStyle::Default, [weak](const AlertAction&) {
                        if (auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock()))
                          self->openPhotoLibrary();
                      }});
    if (hasCamera) {
      sheet->addAction({kTakePhoto, AlertActionStyle::Default, [weak](const AlertAction&) {
                          if (auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock()))
                            self->openCamera();
                        }});
    }
    // On a pad the sheet is shown in a popover anchored to the cover area; otherwise the owner
    // presents it, and with no owner nothing is shown.
    if (isPad()) {
      auto popover = PopoverController::make(sheet);
      popover->presentFromRect(coverSuperView->bounds(), *coverSuperView, popover_arrow::Any, true);
    } else if (owner) {
      owner->presentViewController(sheet, true);
    }
    return;
  }
  // The older sheet answers by index: the library first, then the camera, cancel last.
  std::vector<std::string> titles = {kFromLibrary};
  if (hasCamera) titles.push_back(kTakePhoto);
  titles.push_back(kCancel);
  auto sheet = AlertView::make("", "", std::nullopt, titles);
  // Cancel is added last, so the last button index marks it as the decline button.
  sheet->setDeclineButtonIndex(sheet->numberOfButtons() - 1);
  sheet->setDelegate(std::dynamic_pointer_cast<AlertViewDelegate>(
      std::static_pointer_cast<PortraitCameraLiveSetView>(shared_from_this())));
  sheet->show();
}

void PortraitCameraLiveSetView::alertViewDidDismiss(AlertView&, int index) {
  // Indexes follow the title order above: 0 is the library, 1 the camera. Without a camera, index
  // 1 is cancel, and openCamera then returns at its own availability check.
  if (index == 0) openPhotoLibrary();
  if (index == 1) openCamera();
}

void PortraitCameraLiveSetView::openPhotoLibrary() {
  auto picker = ImagePickerController::make();
  // The panel is the picker's delegate; both delegate methods dismiss the picker through
  // photoPopover.
  picker->setDelegate(std::dynamic_pointer_cast<ImagePickerDelegate>(
      std::static_pointer_cast<PortraitCameraLiveSetView>(shared_from_this())));
  picker->allowsEditing = true;
  picker->sourceType = ImagePickerSource::PhotoLibrary;
  if (isPad()) {
    // On a pad the library opens in a popover kept in photoPopover, so the delegate methods can
    // dismiss it; it is anchored at the cover area's frame within the panel.
    photoPopover = PopoverController::make(picker);
    photoPopover->presentFromRect(coverSuperView->frame(), *this, popover_arrow::Any, true);
    return;
  }
  if (auto owner = ownerViewController.lock()) owner->presentViewController(picker, true);
}

void PortraitCameraLiveSetView::openCamera() {
  if (!cameraAvailable()) return;
  auto picker = ImagePickerController::make();
  // Over the camera screen, which keeps running beneath.
  if (hasAlertControllers()) picker->modalPresentationStyle = ViewController::PresentationStyle::OverFullScreen;
  picker->setDelegate(std::dynamic_pointer_cast<ImagePickerDelegate>(
      std::static_pointer_cast<PortraitCameraLiveSetView>(shared_from_this())));
  picker->allowsEditing = true;
  picker->sourceType = ImagePickerSource::Camera;
  // Prefers the front camera and falls back to the rear one.
  picker->cameraDevice = ImagePickerController::isCameraDeviceAvailable(ImagePickerCamera::Front)
                             ? ImagePickerCamera::Front
                             : ImagePickerCamera::Rear;
  if (auto owner = ownerViewController.lock()) owner->presentViewController(picker, true);
}

void PortraitCameraLiveSetView::imagePickerDidFinishPicking(ImagePickerController& picker,
                                                            const platform::services::PickedMedia& media) {
  // The picker is dismissed before the picture is examined, so it closes even when nothing is
  // uploaded.
  platform::services::dismissImagePicker(picker, photoPopover);
  // The edited crop is preferred because allowsEditing is on; the original is the fallback, and
  // with neither nothing is uploaded.
  auto picture = media.editedImage ? media.editedImage : media.originalImage;
  if (!picture) return;
  uploadCover(picture);
}

void PortraitCameraLiveSetView::imagePickerDidCancel(ImagePickerController& picker) {
  platform::services::dismissImagePicker(picker, photoPopover);
}

std::pair<ImagePtr, ImagePtr> PortraitCameraLiveSetView::coverImages(const ImagePtr& picture) {
  // Example: a 1000 x 750 picture is stretched to 500 x 500, and the 500 x 281 band is clipped
  // from that result, so both covers share the same stretch.
  auto big = zv::imageScaledToSize(picture, {kCoverBigSide, kCoverBigSide});
  auto small = zv::imageClippedToSize(big, {kCoverBigSide, kCoverSmallHeight});
  return {big, small};
}

void PortraitCameraLiveSetView::uploadCover(const ImagePtr& picture) {
  // The progress shown here is hidden in the upload callback after either outcome.
  zv::showProgress(*this, true);
  auto [big, small] = coverImages(picture);
  std::weak_ptr<View> weak = weak_from_this();
  // Both covers are sent as JPEG at kCoverJpegQuality, 0.65.
  ZVAPIService::uploadPortraitLiveCoverImageWithPhotoBig(
      bytesOf(big, kCoverJpegQuality), bytesOf(small, kCoverJpegQuality),
      [weak](bool ok, const std::string& message, const ZVAPIData& data) {
        auto self = std::static_pointer_cast<PortraitCameraLiveSetView>(weak.lock());
        if (!self) return;
        if (ok) {
          // A successful upload counts as an answered status with a cover, so the next start
          // passes even if the status request had failed or was still pending.
          self->requestedCoverStatus = kCoverAnswered;
          self->hasUploadCover = true;
          self->coverTipLabel->setText(kTipChangeable);
          // A string response is taken as the new cover's URL; any other response leaves the
          // picture on screen as before.
          if (data.isString()) self->refreshCoverImageWithURL(data.string());
        } else {
          zv::showTextHUD(*self, message);
        }
        zv::showProgress(*self, false);
      });
}
