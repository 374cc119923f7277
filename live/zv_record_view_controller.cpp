/*
 * Base controller for the camera live screens. initKR picks the video parameters, creates the
 * capture engine and becomes its delegate, and checks camera access before attaching the preview.
 * It then puts a focus layer under the controls and a hidden beauty panel over the whole root. The
 * button handlers drive the torch, camera switch and beauty panel through the engine and read
 * button images from btnImageNameDictionary. Appearing forces landscape, brings the controls
 * forward and checks torch support after one second; disappearing restores portrait. The engine
 * may be null, so the methods that use it check for it first.
 */
#include "live/zv_record_view_controller.h"

#include <algorithm>

#include "foundation/dispatch/zv_dispatch_queue.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "live/interface_orientation.h"
#include "live/live_recordings.h"
#include "live/live_layout.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/image.h"

namespace ui = platform::ui;
using ui::LayoutAttribute;
using ui::LayoutConstraint;

zvRecordViewController::zvRecordViewController() = default;
zvRecordViewController::~zvRecordViewController() { mEventview.reset(); }

void zvRecordViewController::initKR() {
  const bool landscape = isLandscapeScreen();
  // Defaults apply only when no parameters were set beforehand: the landscape screen gets fresh
  // defaults and the portrait one the shared preset.
  if (!mZvVideoParam)
    mZvVideoParam = landscape ? ZVVideoParam::initWithDefault() : ZVVideoParamPresets::sharedInstance().mPortraitCameraParam;
  // A missing size gives 0 for both sides.
  double w = mZvVideoParam->mSize ? mZvVideoParam->mSize->width : 0;
  double h = mZvVideoParam->mSize ? mZvVideoParam->mSize->height : 0;
  const int fps = mZvVideoParam->mfps;
  // Shifting by 10 multiplies by 1024, so mbps 800 becomes a bitrate of 819200.
  const int bitrate = mZvVideoParam->mbps << 10;
  platform::logf("w:%f,h:%f frameRate:%d,bitrate:%d,mbps:%d", w, h, fps, bitrate, mZvVideoParam->mbps);
  // On portrait screens, width becomes the shorter side and height the longer, so 1280x720 becomes
  // 720x1280. The landscape screen keeps the stored order.
  if (!landscape) {
    addClickObjectWithPSubStr("bps_" + std::to_string(mZvVideoParam->mbps));
    const double shorter = std::min(w, h), longer = std::max(w, h);
    w = shorter;
    h = longer;
  }
  resumeLive = false;
  zvlive::keepFinishedRecordings();
  // The last argument is 0 for landscape and 1 for portrait. The engine may come back null, and
  // every later use checks it.
  zvRecorderManager = KRCaptureManager::initWithVideoSize(w, h, fps, bitrate, landscape ? 0 : 1);
  if (zvRecorderManager)
    zvRecorderManager->setDelegate(std::static_pointer_cast<KRCaptureManagerDelegate>(selfPtr()));

  // Status 1 attaches the preview at once, and status 0 asks for access first. Any other status
  // shows an alert and leaves the preview unattached.
  switch (KRCaptureManager::captureDeviceAuthorizedStatus()) {
    case 1:
      attachPreview();
      break;
    case 0: {
      std::weak_ptr<zvRecordViewController> weak =
          std::static_pointer_cast<zvRecordViewController>(selfPtr());
      // A refusal does nothing. A grant attaches the preview on the main queue through a weak
      // pointer, so a screen closed before the answer is neither kept alive nor touched.
      KRCaptureManager::requestCaptureDeviceAccessWithCompletionHandler([weak](bool granted) {
        if (!granted) return;
        platform::dispatch::mainQueue().async([weak] {
          if (auto self = weak.lock()) self->attachPreview();
        });
      });
      break;
    }
    default:
      ZVCompatibleAlertController::showAlertViewWithTitle("提示", "您没有授权开启摄像头", std::nullopt, nullptr,
                                                          std::string("确定"), nullptr, this);
      break;
  }

  // The focus layer, under every control.
  mEventview = std::make_shared<XUIEventView>(ui::Rect{});
  if (zvRecorderManager) mEventview->mManager = zvRecorderManager;
  mEventview->setBackgroundColor(ui::Color::clear());
  mEventview->setOpaque(false);
  if (auto controls = controlView.lock()) {
    controls->insertSubview(mEventview, 0);
    pinAllEdges(*controls, mEventview, controls);
  }

  // The landscape preview shows the whole picture (bars); the portrait one fills the screen.
  if (zvRecorderManager) zvRecorderManager->setImageFillMode(landscape ? 1 : 2);
  std::weak_ptr<zvRecordViewController> weak = std::static_pointer_cast<zvRecordViewController>(selfPtr());
  // Both callbacks capture the screen weakly, because the beauty panel they are handed to is owned
  // by the screen.
  auto style = [weak](bool enabled) {
    if (auto self = weak.lock()) self->changeBeautyButtonStyleForEnable(enabled);
  };
  // Undoes beautyClick: the panel hides, and the controls are shown at alpha 0 and then faded to 1
  // over 0.3.
  auto hide = [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (self->viewBeauty) self->viewBeauty->setHiddenWithAnimation(true);
    auto controls = self->controlView.lock();
    if (!controls) return;
    controls->setAlpha(0);
    controls->setHidden(false);
    ui::View::animate(0.3, [controls] { controls->setAlpha(1); });
  };
  if (landscape) {
    viewBeauty = BeautySetView::initWithZvRecorderManager(zvRecorderManager, style, hide);
  } else {
    viewBeauty = VerticalBeautySetView::initWithZvRecorderManager(zvRecorderManager, style, hide);
  }
  // Added last to the root so it covers the whole screen; it stays hidden until beautyClick.
  auto root = viewPtr();
  viewBeauty->setFrame(root->bounds());
  root->addSubview(viewBeauty);
  pinAllEdges(*root, viewBeauty, root);
  viewBeauty->setHidden(true);
}

void zvRecordViewController::viewDidLoad() {
  BaseRecordViewController::viewDidLoad();
  if (auto label = tongbuLabel.lock()) styleRecordingNotice(*label);
  if (auto preview = previewView.lock()) preview->setBackgroundColor(ui::Color::black());
  // A side of 320 or less sets every margin constraint to 7; wider screens keep the layout's
  // margins.
  if (statusBarPickedScreenSide() <= kNarrowScreenSide)
    for (const auto& margin : btnMarginLayoutConstraintCollection) margin->setConstant(kNarrowButtonMargin);
}

void zvRecordViewController::viewWillAppear(bool animated) {
  BaseRecordViewController::viewWillAppear(animated);
  forceInterfaceOrientation(*this, ui::Orientation::LandscapeRight);
}

void zvRecordViewController::viewWillDisappear(bool animated) {
  BaseRecordViewController::viewWillDisappear(animated);
  forceInterfaceOrientation(*this, ui::Orientation::Portrait);
}

void zvRecordViewController::viewDidAppear(bool animated) {
  BaseRecordViewController::viewDidAppear(animated);
  changeViewIndex();
  // The check holds the screen until it runs.
  auto self = std::static_pointer_cast<zvRecordViewController>(selfPtr());
  // One second after appearing, the flash button is enabled only if the engine reports torch
  // support. Without an engine it is left unchanged.
  ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds(
      [self] {
        if (!self->zvRecorderManager) return;
        if (auto flash = self->btnFlash.lock()) flash->setEnabled(self->zvRecorderManager->isSupportTorchOn());
      },
      1.0);
}

void zvRecordViewController::didReceiveMemoryWarning() {
  platform::logf("didReceiveMemoryWarning");
  BaseRecordViewController::didReceiveMemoryWarning();
}

void zvRecordViewController::changeViewIndex() {
  if (auto controls = controlView.lock()) view()->bringSubviewToFront(controls.get());
}

void zvRecordViewController::showSuccessToast() { toast("开启直播成功"); }

void zvRecordViewController::showTongbuLabel() { showRecordingNotice(tongbuLabel.lock()); }

ui::ImagePtr zvRecordViewController::tableImage(const std::string& key) const {
  // A missing key returns a null image, which the callers pass on as is.
  auto it = btnImageNameDictionary.find(key);
  return it == btnImageNameDictionary.end() ? nullptr : ui::Image::named(it->second);
}

void zvRecordViewController::flashClick(ui::Control*) {
  if (!zvRecorderManager) return;
  // Toggles the torch and records which way it went.
  if (zvRecorderManager->isTorchOn()) {
    addClickObjectWithPSubStr("closeflash");
    zvRecorderManager->setTorchOn(false);
  } else {
    addClickObjectWithPSubStr("startflash");
    zvRecorderManager->setTorchOn(true);
  }
  // The image follows the torch as the engine left it, so a torch that did not come on is not
  // shown as on.
  if (auto flash = btnFlash.lock())
    flash->setBackgroundImage(tableImage(zvRecorderManager->isTorchOn() ? "闪光灯" : "关闭闪光灯"),
                              ui::control_state::Normal);
}

void zvRecordViewController::switchCameraClick(ui::Control*) {
  if (!zvRecorderManager) return;
  switchCamera();
  // A nonzero device position is logged as "frontcamera", and zero as "backcamera".
  addClickObjectWithPSubStr(zvRecorderManager->captureDevicePosition() != 0 ? "frontcamera" : "backcamera");
}

void zvRecordViewController::switchCamera() {
  // The flash follows once the switch is complete; the tap does not wait for the camera.
  std::weak_ptr<zvRecordViewController> weak = std::static_pointer_cast<zvRecordViewController>(selfPtr());
  // Weak capture, so a screen closed during the switch is not touched by the completion.
  zvRecorderManager->switchCaptureDevicePosition([weak] {
    if (auto self = weak.lock()) self->cameraSwitched();
  });
}

void zvRecordViewController::cameraSwitched() {
  if (!zvRecorderManager) return;
  auto flash = btnFlash.lock();
  // A lit torch is switched off after a camera change, and its image is reset. The button is then
  // enabled according to the new camera's torch support.
  if (zvRecorderManager->isTorchOn()) {
    zvRecorderManager->setTorchOn(false);
    if (flash) flash->setBackgroundImage(tableImage("关闭闪光灯"), ui::control_state::Normal);
  }
  if (flash) flash->setEnabled(zvRecorderManager->isSupportTorchOn());
}

void zvRecordViewController::beautyClick(ui::Control*) {
  // Fades the controls out over 0.3 and hides them when the fade ends. The panel's hide callback
  // in initKR reverses this.
  if (auto controls = controlView.lock()) {
    controls->setAlpha(1);
    ui::View::animate(0.3, [controls] { controls->setAlpha(0); }, [controls](bool) { controls->setHidden(true); });
  }
  if (viewBeauty) viewBeauty->setHiddenWithAnimation(false);
}

void zvRecordViewController::changeBeautyButtonStyleForEnable(bool enabled) {
  auto button = btnBeauty.lock();
  if (!button) return;
  // The highlighted image uses the same key with a "pressed" suffix.
  button->setImage(tableImage(enabled ? "美颜" : "关闭美颜"), ui::control_state::Normal);
  button->setImage(tableImage(enabled ? "美颜pressed" : "关闭美颜pressed"), ui::control_state::Highlighted);
}

void zvRecordViewController::wireCameraButtons() {
  auto self = std::static_pointer_cast<zvRecordViewController>(selfPtr());
  // An outlet that is not set is skipped, so its button stays unwired.
  if (auto b = btnFlash.lock())
    b->addTarget<zvRecordViewController>(self, ui::TouchUpInside, [](zvRecordViewController& s, ui::Control& c) { s.flashClick(&c); });
  if (auto b = btnSwitchCamera.lock())
    b->addTarget<zvRecordViewController>(self, ui::TouchUpInside,
                                         [](zvRecordViewController& s, ui::Control& c) { s.switchCameraClick(&c); });
  if (auto b = btnBeauty.lock())
    b->addTarget<zvRecordViewController>(self, ui::TouchUpInside, [](zvRecordViewController& s, ui::Control& c) { s.beautyClick(&c); });
}

void zvRecordViewController::attachPreview() {
  // The preview goes to the engine only when both exist. Laying the preview out at once sizes it
  // right away.
  auto preview = previewView.lock();
  if (zvRecorderManager && preview) zvRecorderManager->setPreviewView(preview);
  if (preview) preview->layoutIfNeeded();
}
