#include "live/zv_record_view_controller.h"

#include <algorithm>

#include "foundation/ui/compatible_alert.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"

zvRecordViewController::zvRecordViewController() = default;
zvRecordViewController::~zvRecordViewController() = default;

void zvRecordViewController::initKR() {
  const bool landscape = isLandscapeScreen();
  if (!mZvVideoParam)
    mZvVideoParam = landscape ? ZVVideoParam::initWithDefault() : ZVVideoParamPresets::sharedInstance().mPortraitCameraParam;
  double w = mZvVideoParam->mSize ? mZvVideoParam->mSize->width : 0;
  double h = mZvVideoParam->mSize ? mZvVideoParam->mSize->height : 0;
  const int fps = mZvVideoParam->mfps;
  const int bitrate = mZvVideoParam->mbps << 10;
  platform::logf("w:%f,h:%f frameRate:%d,bitrate:%d,mbps:%d", w, h, fps, bitrate, mZvVideoParam->mbps);
  if (!landscape) {
    addClickObjectWithPSubStr("bps_" + std::to_string(mZvVideoParam->mbps));
    const double shorter = std::min(w, h), longer = std::max(w, h);
    w = shorter;
    h = longer;
  }
  resumeLive = false;
  zvRecorderManager = KRCaptureManager::initWithVideoSize(w, h, fps, bitrate, landscape ? 0 : 1);
  if (zvRecorderManager)
    zvRecorderManager->setDelegate(std::static_pointer_cast<KRCaptureManagerDelegate>(selfPtr()));

  switch (KRCaptureManager::captureDeviceAuthorizedStatus()) {
    case 1:
      attachPreview();
      break;
    case 0: {
      std::weak_ptr<zvRecordViewController> weak =
          std::static_pointer_cast<zvRecordViewController>(selfPtr());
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
}

void zvRecordViewController::attachPreview() {
  auto preview = previewView.lock();
  if (zvRecorderManager && preview) zvRecorderManager->setPreviewView(preview);
  if (preview) preview->layoutIfNeeded();
}
