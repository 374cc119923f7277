#include "live/base_record_view_controller.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "danmaku/core/danmu_manager.h"
#include "engine/recorder/recorder_utils.h"
#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/api/session_store.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
// (summary views come next)


#include "platform/base/log.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/services/local_notifications.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "foundation/shell/app_delegate.h"

using namespace platform::ui;
using platform::Json;

namespace {

[[maybe_unused]] std::string llText(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  return buf;
}

[[maybe_unused]] // Resigns the keyboard wherever it is (every window of the application).
void endEditingEverywhere() {
  if (auto responder = View::currentFirstResponder()) responder->resignFirstResponder();
  if (auto w = Application::shared().keyWindow()) w->endEditing(true);
}

}  // namespace

BaseRecordViewController::BaseRecordViewController() = default;

BaseRecordViewController::~BaseRecordViewController() {
  rtmpBytesTimer.invalidate();
  stopObservingNotifications();
}

std::shared_ptr<BaseRecordViewController> BaseRecordViewController::selfPtr() {
  return std::static_pointer_cast<BaseRecordViewController>(shared_from_this());
}

double BaseRecordViewController::now() { return platform::dispatch::wallNow(); }

std::string BaseRecordViewController::currentTimestamp() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.f", std::floor(now()));
  return buf;
}

void BaseRecordViewController::toast(const std::string& text) {
  if (isViewLoaded()) zv::showTextHUD(*view(), text);
}

void BaseRecordViewController::showHUD(bool show) {
  if (isViewLoaded()) zv::showProgress(*view(), show);
}

void BaseRecordViewController::afterDelay(double seconds, std::function<void(BaseRecordViewController&)> step) {
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  platform::dispatch::mainQueue().after(platform::dispatch::secondsToNanos(seconds), [weak, step = std::move(step)] {
    if (auto self = weak.lock()) step(*self);
  });
}

// ---------------------------------------------------------------------------------------------
// Loading and appearance

void BaseRecordViewController::viewDidLoad() {
  ZVBaseViewController::viewDidLoad();
  expandDanmu = true;
  showNavigationBar = false;
  initKR();
  initNotification();
  initViews();
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  if (room && room->online) {
    if (auto lab = personNumLab.lock()) lab->setText(onlineText(room->online->longLongValue()));
  }
}

void BaseRecordViewController::initNotification() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  auto owner = std::static_pointer_cast<ViewController>(shared_from_this());
  center.addObserver(owner, kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto self = weak.lock()) self->keyboardWillBeHidden(n);
  });
  for (const char* name : {kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification}) {
    center.addObserver(owner, name, [weak](const platform::Notification& n) {
      if (auto self = weak.lock()) self->notifiedWhenAppStateChanged(n);
    });
  }
  observing_ = true;
}

void BaseRecordViewController::stopObservingNotifications() {
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
  observing_ = false;
}

void BaseRecordViewController::initViews() { initChatView(); }

void BaseRecordViewController::initChatView() {
  auto chat = chatView.lock();
  if (!chat) return;
  auto self = selfPtr();
  chat->danmuDelegate = std::static_pointer_cast<ZVChatViewDelegate>(self);
  chat->ownerViewController = std::static_pointer_cast<ViewController>(self);
  chat->cleanChats();
  ZVDanmuManager::sharedInstance()->setDelegate(chat);
}

void BaseRecordViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  enterTime = currentTimestamp();
}

void BaseRecordViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  Application::shared().setIdleTimerDisabled(true);
}

void BaseRecordViewController::viewWillDisappear(bool animated) {
  ZVBaseViewController::viewWillDisappear(animated);
  if (auto key = Application::shared().keyWindow()) {
    for (const auto& sub : key->subviews()) {
      if (sub->cornerRadius() == 5.0 && sub->borderWidth() == 1.0) sub->setAlpha(0);
    }
  }
}

void BaseRecordViewController::viewDidDisappear(bool animated) {
  ZVBaseViewController::viewDidDisappear(animated);
  Application::shared().setIdleTimerDisabled(false);
  ZVDanmuManager::sharedInstance()->stop();
}

// ---------------------------------------------------------------------------------------------
// Click records

std::optional<std::string> BaseRecordViewController::clickEventFormat() const {
  if (isKindOf("zvRecordViewController")) return std::string("l_camera_");
  if (isKindOf("zvScreenViewController")) return std::string("l_screen_");
  return std::nullopt;
}

void BaseRecordViewController::addClickObjectWithPSubStr(const std::string& action) {
  auto prefix = clickEventFormat();
  if (!prefix) return;
  const char* page = isKindOf("zvRecordViewController") ? "ioslive_camera" : "ioslive_screen";
  ZVClickLog::addClickObject(page, *prefix + action, enterTime);
}

void BaseRecordViewController::addRtmpStateClick(const std::string& page, const std::string& suffix,
                                                 const Json& extra) {
  auto prefix = clickEventFormat();
  if (!prefix) return;
  ZVClickLog::addClickObject(page, *prefix + suffix, enterTime, extra, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Labels

std::string BaseRecordViewController::speedText(int64_t rate) {
  char buf[48];
  if (rate >= 1025 && rate <= 1048575)
    std::snprintf(buf, sizeof buf, "%" PRId64 "K/s", rate / 1024);
  else
    std::snprintf(buf, sizeof buf, "%" PRId64 "B/s", rate);
  return buf;
}

std::string BaseRecordViewController::onlineText(int64_t count) {
  char buf[48];
  if (count > 9999)
    std::snprintf(buf, sizeof buf, "%.f万", double(count) / 10000.0);
  else
    std::snprintf(buf, sizeof buf, "%" PRId64, count);
  return buf;
}

void BaseRecordViewController::setPersonNum(const std::string& text, int64_t number) {
  (void)number;
  audienceNumberText = text;
  if (auto lab = personNumLab.lock()) lab->setText(text);
}

// The remaining operations are completed in the next steps.
void BaseRecordViewController::startCountRecorderTime() {
  clearCountRecorderTime();
  timeStartRecorder = now();
}
void BaseRecordViewController::clearCountRecorderTime() {
  timeStartRecorder = 0;
  timeStopRecorder = 0;
}
void BaseRecordViewController::endCountRecorderTime() {}
void BaseRecordViewController::liveClick(Control*) {}
void BaseRecordViewController::captureManager(KRCaptureManager*, unsigned long, int32_t, bool,
                                              const std::optional<std::string>&) {}
void BaseRecordViewController::streamStateDidChange(unsigned long, int32_t, bool, const std::optional<std::string>&) {}
void BaseRecordViewController::danmuNoticationCloseRoom(int64_t, const std::string&) {}
void BaseRecordViewController::socketRoomHasIllegal(uint64_t, const std::string&) {}
void BaseRecordViewController::socketRoomIllegalPass(uint64_t) {}
void BaseRecordViewController::backClick(Control*) {}
void BaseRecordViewController::getRtmpsAddress(const std::optional<std::string>&) {}
bool BaseRecordViewController::setAllRtmp(const std::shared_ptr<ZVRtmpsModel>& model) {
  zvRtmpsModel = model;
  rtmpIndex = 0;
  return true;
}
bool BaseRecordViewController::getCurrentRtmpAddress() { return false; }
void BaseRecordViewController::startRecorder() {}
void BaseRecordViewController::stopRecorder() {}
void BaseRecordViewController::startRecorderStatus() {}
void BaseRecordViewController::clearRecorderStatus() {}
void BaseRecordViewController::danmuExpand(Control*) {}
void BaseRecordViewController::danmuClose(Control*) {}
void BaseRecordViewController::phoneConfirmClick(Control*) {}
void BaseRecordViewController::phoneConfirmDismiss(Control*) {}
void BaseRecordViewController::showPhoneConfirmView() {}
void BaseRecordViewController::textFieldDidBeginEditing(TextField&) {}
bool BaseRecordViewController::textFieldShouldReturn(TextField&) { return true; }
void BaseRecordViewController::keyboardWillBeHidden(const platform::Notification&) {}
void BaseRecordViewController::networkChange(unsigned) {}
void BaseRecordViewController::notifiedWhenAppStateChanged(const platform::Notification&) {}
void BaseRecordViewController::initRtmpBytesTimer() {}
void BaseRecordViewController::cancelRtmpBytesTimer() {}
void BaseRecordViewController::getCurrentRtmpBytes() {}
void BaseRecordViewController::setupAssetsLibrary(const std::string&) {}
void BaseRecordViewController::tryRemoveTemporaryVideoFile(const std::string&) {}
void BaseRecordViewController::showScreenFrozen() {}
void BaseRecordViewController::openLiveRoom() {}
void BaseRecordViewController::stopForMissingAddress() {}
void BaseRecordViewController::showStreamErrorAlert() {}
