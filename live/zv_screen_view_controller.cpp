/*
 * Screen-broadcast live screen. The layout comes from loadScreenBroadcastLayout, and initKR only
 * records the parameters and logs them, so no engine exists. liveClick lets the base stop a
 * connected stream, refuses a start without an engine or the media libraries, and otherwise runs
 * the share step before calling the base start. The first appearance builds the share panel beside
 * the live button, and the panel is hidden while the recorder timer runs. The wallpaper menu shows
 * and hides three buttons by animating one shared constant, and the picker result replaces the
 * wallpaper image in bgv.
 */
#include "live/zv_screen_view_controller.h"

#include <algorithm>

#include "account/share/recorder_share_view.h"
#include "live/interface_orientation.h"
#include "live/live_layout.h"
#include "live/live_share_step.h"
#include "platform/base/log.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"

namespace ui = platform::ui;
namespace services = platform::services;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

void zvScreenViewController::loadView() { loadScreenBroadcastLayout(*this); }

void zvScreenViewController::initKR() {
  if (!mZvVideoParam) mZvVideoParam = ZVVideoParam::initWithDefault();
  phoneScale = mZvVideoParam->mScale;
  const double w = mZvVideoParam->mSize ? mZvVideoParam->mSize->width : 0;
  const double h = mZvVideoParam->mSize ? mZvVideoParam->mSize->height : 0;
  platform::logf("w:%f,h:%f frameRate:%d,bitrate:%d, scale:%f, mbps:%d", w, h, mZvVideoParam->mfps,
                 mZvVideoParam->mbps << 10, double(phoneScale), mZvVideoParam->mbps);
  // No capture source for the device's screen exists: the screen stays without an engine.
}

std::string zvScreenViewController::wallpaperName() const {
  const ui::Rect b = ui::Screen::main().bounds();
  // An orientation prefix followed by the longer screen side as an integer, so 667x375 appends
  // "667".
  const int longer = static_cast<int>(std::max(b.width(), b.height()));
  return (isPortrait() ? "截屏直播底图-竖" : "截屏直播底图-横") + std::to_string(longer);
}

void zvScreenViewController::viewDidLoad() {
  BaseRecordViewController::viewDidLoad();
  // Set here and cleared by initLandspaceShareView, so the share panel is built on the first
  // appearance only.
  isFirstLaunch = true;
  if (auto label = tongbuLabel.lock()) styleRecordingNotice(*label);
  allowBackgroundRun = true;
  if (auto wallpaper = bgv.lock()) wallpaper->setImage(ui::Image::named(wallpaperName()));
}

void zvScreenViewController::viewWillAppear(bool animated) {
  BaseRecordViewController::viewWillAppear(animated);
  // Only the landscape variant forces and later restores the orientation.
  if (!isPortrait()) forceInterfaceOrientation(*this, ui::Orientation::LandscapeRight);
}

void zvScreenViewController::viewWillDisappear(bool animated) {
  BaseRecordViewController::viewWillDisappear(animated);
  if (!isPortrait()) forceInterfaceOrientation(*this, ui::Orientation::Portrait);
}

void zvScreenViewController::viewDidAppear(bool animated) {
  BaseRecordViewController::viewDidAppear(animated);
  if (isFirstLaunch) initLandspaceShareView();
}

void zvScreenViewController::didReceiveMemoryWarning() {
  platform::logf("didReceiveMemoryWarning");
  BaseRecordViewController::didReceiveMemoryWarning();
}

void zvScreenViewController::initLandspaceShareView() {
  isFirstLaunch = false;
  // isFirstLaunch is already false, so a failed load is not retried.
  shareView = RecorderShareView::loadFromNibInViewController(this);
  if (!shareView) return;
  const ui::Orientation o = ui::Application::shared().statusBarOrientation();
  const ui::Rect b = ui::Screen::main().bounds();
  const bool portraitBar = o == ui::Orientation::Portrait || o == ui::Orientation::PortraitUpsideDown;
  // The long side is chosen from the status-bar orientation; a portrait bar with 375x667 bounds
  // gives 667, and x = 667 - kShareWidth - 10. When btnLive exists, the constraints then pin the
  // panel's right edge to it and its top kShareBelowLive below it.
  const double longSide = portraitBar ? b.height() : b.width();
  shareView->setFrame({longSide - kShareWidth - 10, 58, kShareWidth, kShareHeight});
  auto root = viewPtr();
  root->addSubview(shareView);
  if (auto live = btnLive.lock()) {
    root->addConstraint(LayoutConstraint::equal(shareView, LayoutAttribute::Right, live));
    root->addConstraint(LayoutConstraint::make(shareView, LayoutAttribute::Top, ui::LayoutRelation::Equal, live,
                                               LayoutAttribute::Bottom, 1, kShareBelowLive));
  }
  root->addConstraint(LayoutConstraint::fixed(shareView, LayoutAttribute::Width, kShareWidth));
  root->addConstraint(LayoutConstraint::fixed(shareView, LayoutAttribute::Height, kShareHeight));
}

void zvScreenViewController::liveClick(ui::Control* sender) {
  // A connected stream goes straight to the base handler.
  if (streamState == KRStreamStateConnected) {
    BaseRecordViewController::liveClick(sender);
    return;
  }
  // Nothing here makes an engine: refused before anything is shared or the progress HUD shows.
  if (refuseStartWithoutEngine() || refuseStartWithoutMediaLibraries()) return;
  std::weak_ptr<zvScreenViewController> weak = std::static_pointer_cast<zvScreenViewController>(selfPtr());
  // Qualifying the call runs the base's liveClick; calling liveClick unqualified would re-enter
  // this override. The weak capture keeps a closed screen from starting.
  shareThenStart(*this, shareView, sender, [weak](ui::Control* button) {
    if (auto self = weak.lock()) self->BaseRecordViewController::liveClick(button);
  });
}

void zvScreenViewController::startCountRecorderTime() {
  BaseRecordViewController::startCountRecorderTime();
  // The share panel is hidden while timing runs, and endCountRecorderTime shows it again.
  if (shareView) shareView->setHidden(true);
}

void zvScreenViewController::endCountRecorderTime() {
  BaseRecordViewController::endCountRecorderTime();
  if (shareView) shareView->setHidden(false);
}

void zvScreenViewController::showSuccessToast() {
  toast("开启直播成功,手机画面已同步到直播间,请确保程序后台运行。");
}

void zvScreenViewController::showTongbuLabel() { showRecordingNotice(tongbuLabel.lock()); }

// ---- the wallpaper menu ----

void zvScreenViewController::setMenuConstant(double constant) {
  // The three menu constraints share one constant; any null one is skipped.
  for (const auto& c : {cameraBtnY, photoBtnY, cameraPhotoUpBtnY})
    if (c) c->setConstant(constant);
}

void zvScreenViewController::cameraPhotoBtnClick(ui::Control*) {
  addClickObjectWithPSubStr("wallpaper");
  // The tap is logged even when the menu is already open.
  if (cameraPhotoIsExpand) return;
  // The buttons are unhidden before the layout animation so their movement is seen.
  for (const auto& weak : {cameraBtn, photoBtn, cameraPhotoUpBtn})
    if (auto b = weak.lock()) b->setHidden(false);
  setMenuConstant(kMenuShown);
  auto root = viewPtr();
  ui::View::animate(0.3, [root] { root->layoutIfNeeded(); });
  cameraPhotoIsExpand = true;
}

void zvScreenViewController::cameraPhotoUpBtnClick(ui::Control*) {
  if (!cameraPhotoIsExpand) return;
  setMenuConstant(kMenuHidden);
  std::weak_ptr<zvScreenViewController> weak = std::static_pointer_cast<zvScreenViewController>(selfPtr());
  auto root = viewPtr();
  // The buttons hide only when the collapse finishes. The flag is cleared at once, so a tap during
  // the collapse can expand the menu again.
  ui::View::animate(
      0.3, [root] { root->layoutIfNeeded(); },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        for (const auto& w : {self->cameraBtn, self->photoBtn, self->cameraPhotoUpBtn})
          if (auto b = w.lock()) b->setHidden(true);
      });
  cameraPhotoIsExpand = false;
}

void zvScreenViewController::cameraBtnClick(ui::Control*) { pickerImageWithType(1); }
void zvScreenViewController::photoBtnClick(ui::Control*) { pickerImageWithType(0); }

void zvScreenViewController::pickerImageWithType(int type) {
  auto picker = services::ImagePickerController::make();
  // Asking for the camera falls back to the album when no camera source is available.
  const bool camera = type == 1 && services::ImagePickerController::isSourceTypeAvailable(services::ImagePickerSource::Camera);
  // The picker offers pictures only, so the album needs no filter of media types.
  picker->sourceType = camera ? services::ImagePickerSource::Camera : services::ImagePickerSource::PhotoLibrary;
  picker->allowsEditing = true;
  picker->setDelegate(std::static_pointer_cast<zvScreenViewController>(selfPtr()));
  presentViewController(picker, true);
}

void zvScreenViewController::imagePickerDidFinishPicking(services::ImagePickerController&,
                                                         const services::PickedMedia& media) {
  // The edited image is preferred, because editing is allowed; the original is the fallback.
  ui::ImagePtr image = media.editedImage ? media.editedImage : media.originalImage;
  std::weak_ptr<zvScreenViewController> weak = std::static_pointer_cast<zvScreenViewController>(selfPtr());
  // The wallpaper changes after the dismissal, and its frame takes the image's size while keeping
  // its origin. A null image changes nothing.
  dismissViewController(true, [weak, image] {
    auto self = weak.lock();
    if (!self || !image) return;
    if (auto wallpaper = self->bgv.lock()) {
      wallpaper->setImage(image);
      wallpaper->setFrame({wallpaper->frame().origin, image->size()});
    }
  });
}

// Cancelling only dismisses; the wallpaper stays as it was.
void zvScreenViewController::imagePickerDidCancel(services::ImagePickerController&) { dismissViewController(true); }
