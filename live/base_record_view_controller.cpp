/*
 * Drives one live broadcast screen from the live button to the end summary. liveClick asks for the
 * push addresses, setAllRtmp and getCurrentRtmpAddress walk through them in order, startRecorder
 * connects the engine, and the engine's state reports, moved to the main queue, open the room,
 * fail over to the next address or end the broadcast. beginAttempt resets the flags that keep a
 * stop, a room close and a save-failure notice from repeating within an attempt. A process-wide
 * slot holds the screen whose broadcast is live, keeping it alive and checking every second that
 * it is still on the window. A quit waits for both the room close's answer and the stream's stop
 * before calling back, or gives up at a timeout. Network loss, backgrounding, room-close notices
 * and violation notices end the broadcast or cover it, and the rest runs the chat area, the speed
 * label and the phone overlay.
 */
#include "live/base_record_view_controller.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "danmaku/core/danmu_manager.h"
#include "engine/recorder/recorder_utils.h"
#include "foundation/api/api_service.h"
#include "foundation/api/click_log.h"
#include "foundation/api/session_store.h"
#include "foundation/strings/zv_received_text.h"
#include "foundation/ui/compatible_alert.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/zv_color.h"
#include "live/live_recordings.h"
#include "live/recorder_end_count_view.h"
#include "live/zv_illegal_views.h"
#include "live/zv_portrait_play_end_view.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"
#include "platform/media/media_libraries.h"
#include "platform/services/local_notifications.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"
#include "foundation/shell/app_delegate.h"
#include "foundation/shell/left_open_room.h"
#include "foundation/shell/recordings_keeper.h"

using namespace platform::ui;
using platform::Json;

namespace {

// Formats a 64-bit value as a plain decimal, for the status fields of click records.
std::string llText(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  return buf;
}

// Resigns the keyboard wherever it is (every window of the application).
void endEditingEverywhere() {
  // Both steps run: the current first responder resigns, then the key window is forced to end
  // editing.
  if (auto responder = View::currentFirstResponder()) responder->resignFirstResponder();
  if (auto w = Application::shared().keyWindow()) w->endEditing(true);
}

// The screen whose broadcast is under way (main thread only). Never destroyed: the application
// lets go of it before it ends, and a static's end must never be what ends a broadcast.
std::shared_ptr<BaseRecordViewController>& broadcastSlot() {
  static auto* slot = new std::shared_ptr<BaseRecordViewController>();
  return *slot;
}

// How often a held broadcast's screen checks that it is still on the window.
constexpr std::chrono::seconds kLeftWindowCheck{1};

// Whether the platform was told a room opened and not yet told it closed (main thread only), and
// the closes the application's end sent that are not answered yet (any thread).
bool gRoomLeftOpen = false;
// Raised before each close that closeRoomLeftOpen sends and lowered in its answer, so
// roomClosesUnderWay counts the requests not yet answered.
std::atomic<int> gRoomClosesUnderWay{0};

}  // namespace

BaseRecordViewController::BaseRecordViewController() = default;

// Both timers are stopped, and the observers that initNotification registered with this screen as
// owner are removed.
BaseRecordViewController::~BaseRecordViewController() {
  rtmpBytesTimer.invalidate();
  leftWindowWatch_.invalidate();
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
}

// Needs the screen to be owned by a shared pointer already; the static cast relies on the owned
// object being this screen.
std::shared_ptr<BaseRecordViewController> BaseRecordViewController::selfPtr() {
  return std::static_pointer_cast<BaseRecordViewController>(shared_from_this());
}

double BaseRecordViewController::now() { return platform::dispatch::wallNow(); }

std::string BaseRecordViewController::currentTimestamp() {
  char buf[32];
  // Gives whole seconds of wall time as text with no decimals: 12.9 gives "12".
  std::snprintf(buf, sizeof buf, "%.f", std::floor(now()));
  return buf;
}

void BaseRecordViewController::toast(const std::string& text) {
  // The toast is dropped without a word when the view is not loaded; showHUD below does the same.
  if (isViewLoaded()) zv::showTextHUD(*view(), text);
}

void BaseRecordViewController::showHUD(bool show) {
  if (isViewLoaded()) zv::showProgress(*view(), show);
}

void BaseRecordViewController::afterDelay(double seconds, std::function<void(BaseRecordViewController&)> step) {
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  // The step runs on the main queue after the delay and is skipped if the screen is gone by then.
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
  // The media libraries load on a worker while the streamer gets ready, so the start's check
  // (on the main thread) finds them open rather than waiting for the load.
  platform::dispatch::globalQueue().async([] {
    // The error text is not used here; refuseStartWithoutMediaLibraries checks again when the
    // streamer starts and reports the error then.
    std::string ignored;
    platform::media::checkMediaLibraries(&ignored);
  });
  auto room = ZVSessionStore::sharedInstance().zvRoomModel();
  // The audience label starts with the session room's online count, when both the room and the
  // count exist.
  if (room && room->online) {
    if (auto lab = personNumLab.lock()) lab->setText(onlineText(room->online->longLongValue()));
  }
}

void BaseRecordViewController::initNotification() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  // Observers are registered with the screen as a ViewController owner, the same pointer that
  // stopObservingNotifications and the destructor remove by; the closures hold only weak
  // references.
  auto owner = std::static_pointer_cast<ViewController>(shared_from_this());
  center.addObserver(owner, kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
    if (auto self = weak.lock()) self->keyboardWillBeHidden(n);
  });
  // Going to the background and coming back share one handler, which tells them apart by the
  // notification's name.
  for (const char* name : {kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification}) {
    center.addObserver(owner, name, [weak](const platform::Notification& n) {
      if (auto self = weak.lock()) self->notifiedWhenAppStateChanged(n);
    });
  }
}

// Called once the summary is shown, so later backgrounding no longer stops a broadcast or offers
// to restart one.
void BaseRecordViewController::stopObservingNotifications() {
  platform::NotificationCenter::defaultCenter().removeObserver(static_cast<ViewController*>(this));
}

void BaseRecordViewController::initViews() { initChatView(); }

void BaseRecordViewController::initChatView() {
  // The weak constraint outlets are locked once into strong copies that danmuExpand changes later;
  // an outlet that is already gone leaves its copy null, and danmuExpand skips it.
  strongChatViewHeightContraint = chatViewHeightContraint.lock();
  strongChatViewTopContraint = chatViewTopContraint.lock();
  auto chat = chatView.lock();
  // Without a chat view, neither delegate is set and the chat manager keeps whatever delegate it
  // had.
  if (!chat) return;
  auto self = selfPtr();
  chat->danmuDelegate = std::static_pointer_cast<ZVChatViewDelegate>(self);
  chat->ownerViewController = std::static_pointer_cast<ViewController>(self);
  // Earlier chats are cleared before the chat manager starts sending to this view.
  chat->cleanChats();
  ZVDanmuManager::sharedInstance()->setDelegate(chat);
}

void BaseRecordViewController::viewWillAppear(bool animated) {
  ZVBaseViewController::viewWillAppear(animated);
  // Each appearance restamps enterTime, which every click record sent from this screen carries.
  enterTime = currentTimestamp();
}

void BaseRecordViewController::viewDidAppear(bool animated) {
  ZVBaseViewController::viewDidAppear(animated);
  // The idle timer stays off while the screen is visible and comes back in viewDidDisappear.
  Application::shared().setIdleTimerDisabled(true);
}

void BaseRecordViewController::viewWillDisappear(bool animated) {
  ZVBaseViewController::viewWillDisappear(animated);
  if (auto key = Application::shared().keyWindow()) {
    for (const auto& sub : key->subviews()) {
      // Any key-window subview with corner radius 5 and border width 1 is hidden by setting its
      // alpha to 0, not removed.
      if (sub->cornerRadius() == 5.0 && sub->borderWidth() == 1.0) sub->setAlpha(0);
    }
  }
}

void BaseRecordViewController::viewDidDisappear(bool animated) {
  ZVBaseViewController::viewDidDisappear(animated);
  Application::shared().setIdleTimerDisabled(false);
  // The chat manager stops whenever the screen disappears, whether live or not;
  // startRecorderStatus starts it again.
  ZVDanmuManager::sharedInstance()->stop();
  // Once whatever took it off has finished (a pop lets go of the screen after this call).
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  platform::dispatch::mainQueue().async([weak] {
    if (auto self = weak.lock()) self->stopIfLeftTheWindow();
  });
}

// ---------------------------------------------------------------------------------------------
// Click records

std::optional<std::string> BaseRecordViewController::clickEventFormat() const {
  // The prefix is chosen by class name; any other screen gets none, so addClickObjectWithPSubStr
  // and addRtmpStateClick send nothing for it.
  if (isKindOf("zvRecordViewController")) return std::string("l_camera_");
  if (isKindOf("zvScreenViewController")) return std::string("l_screen_");
  return std::nullopt;
}

void BaseRecordViewController::addClickObjectWithPSubStr(const std::string& action) {
  auto prefix = clickEventFormat();
  if (!prefix) return;
  // A prefix means the screen is one of the two classes, so anything that is not the camera screen
  // is recorded as the screen page.
  const char* page = isKindOf("zvRecordViewController") ? "ioslive_camera" : "ioslive_screen";
  ZVClickLog::addClickObject(page, *prefix + action, enterTime);
}


// ---------------------------------------------------------------------------------------------
// Labels

std::string BaseRecordViewController::speedText(int64_t rate) {
  char buf[48];
  // Only rates from 1025 to 1048575 bytes a second are shown in whole K, by integer division: 2048
  // gives "2K/s", 1024 gives "1024B/s" and 2000000 gives "2000000B/s".
  if (rate >= 1025 && rate <= 1048575)
    std::snprintf(buf, sizeof buf, "%" PRId64 "K/s", rate / 1024);
  else
    std::snprintf(buf, sizeof buf, "%" PRId64 "B/s", rate);
  return buf;
}

std::string BaseRecordViewController::onlineText(int64_t count) {
  char buf[48];
  // Above 9999 the count is shown in ten-thousands with no decimals: 12345 gives "1万".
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

void BaseRecordViewController::onMain(std::function<void(BaseRecordViewController&)> step) {
  auto queue = platform::dispatch::mainQueue();
  // On the main thread the step runs at once, inside the caller; from any other thread it is
  // queued and skipped if the screen is gone.
  if (queue.isCurrent()) {
    step(*this);
    return;
  }
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  queue.async([weak, step = std::move(step)] {
    if (auto self = weak.lock()) step(*self);
  });
}

// Empty until getCurrentRtmpAddress has chosen an address.
std::string BaseRecordViewController::currentRtmpUrl() const { return zvRtmpBean ? zvRtmpBean->rtmpUrl : ""; }
std::string BaseRecordViewController::currentRtmpId() const { return zvRtmpBean ? zvRtmpBean->rtmpId : ""; }

std::string BaseRecordViewController::unusableRecordingsFolder() {
  // The checks run in order and the first to fail names the reason; an empty result means the
  // folder can be used.
  const std::string folder = zvlive::recordingsDirectory();
  if (folder.empty()) return "文稿目录不可用";
  if (x_utils_pathInRecordings(folder + "/").empty())
    return "录像目录 " + x_utils_recordingsDirectory() + " 不在文稿目录 " + folder + " 之上";
  std::error_code ec;
  // An existing folder is not an error; the write test then runs on whatever is there.
  std::filesystem::create_directories(folder, ec);
  if (ec || ::access(folder.c_str(), W_OK) != 0) return "无法写入文稿目录 " + folder;
  return {};
}

std::string BaseRecordViewController::generatedTemporaryVideoFileURL() {
  // A folder URL ending in "/", not a file name.
  return "file://" + zvlive::recordingsDirectory() + "/";
}

// ---------------------------------------------------------------------------------------------
// The live button and the address list

void BaseRecordViewController::liveClick(Control*) {
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  // The same button stops the broadcast: while connected it asks the stop question instead of
  // starting.
  if (streamState == KRStreamStateConnected) {
    addClickObjectWithPSubStr("closelive");
    askToStop();
    return;
  }
  addClickObjectWithPSubStr("startlive");
  // When the media libraries are unusable, the start ends here with a toast, before any HUD or
  // request.
  if (refuseStartWithoutMediaLibraries()) return;
  auto start = [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->showHUD(true);
    self->getRtmpsAddress(std::nullopt);
  };
  // At reachability value 1 the start waits for the alert's "继续直播" button; the other button does
  // nothing.
  if (currentReachability() == 1) {
    ZVCompatibleAlertController::showAlertViewWithTitle("提示", "正在使用非wifi网络，\n开启直播可能会耗费流量资费",
                                                        std::string("取消直播"), nullptr, std::string("继续直播"),
                                                        start, this);
  } else {
    start();
  }
}

bool BaseRecordViewController::refuseStartWithoutEngine() {
  if (zvRecorderManager) return false;
  // Without an engine nothing would ever end the progress HUD, which would block the screen.
  toast(kNoEngineText);
  return true;
}

bool BaseRecordViewController::refuseStartWithoutMediaLibraries() {
  std::string error;
  if (platform::media::checkMediaLibraries(&error)) return false;
  platform::logf("[live] the broadcast cannot start: %s", error.c_str());
  toast(kNoMediaLibraryText + error);
  return true;
}

void BaseRecordViewController::getRtmpsAddress(const std::optional<std::string>& phone) {
  // Cleared for every request; only an ok answer to a request with a non-empty phone sets it
  // again.
  phoneStr.reset();
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  ZVAPIService::getRtmpListClosingStaleRoom(phone, [weak, phone](bool ok, const std::string& message,
                                                                 const ZVAPIData& data) {
    auto self = weak.lock();
    if (!self) return;
    // The answer is handled on the main thread with copies of its values.
    self->onMain([ok, message, data, phone](BaseRecordViewController& vc) {
      if (ok) {
        auto model = data.model<ZVRtmpsModel>();
        std::weak_ptr<BaseRecordViewController> inner = vc.selfPtr();
        // The list, the phone and the start go through runStartContinuation with a weak reference,
        // so a screen that is gone by then does nothing.
        vc.runStartContinuation([inner, model, phone] {
          auto screen = inner.lock();
          if (!screen) return;
          screen->setAllRtmp(model);
          if (phone && !phone->empty()) screen->phoneStr = *phone;
          screen->onMain([](BaseRecordViewController& s) {
            // The attempt's flags are reset before startRecorder, because its failure path reads
            // stopRequested_ and its folder check reads saveFailureShown_.
            s.beginAttempt();
            s.startRecorder();
          });
        });
        return;
      }
      // Every failure hides the HUD first.
      vc.showHUD(false);
      auto result = data.result();
      // Error 10 opens the phone overlay, whose confirm button calls this method again with the
      // typed phone.
      if (result && result->error == 10) {
        vc.showPhoneConfirmView();
        return;
      }
      // Error 608 gets a toast with the reopening time and the reason only when both fields are
      // present; otherwise the server's message is shown.
      if (result && result->error == 608) {
        const Json* detail = result->data.json();
        if (detail && detail->is_object() && detail->contains("open_time") && detail->contains("reason")) {
          using zv::received::Field;
          vc.toast("您的房间在" + zv::received::shown(platform::stringValue((*detail)["open_time"]), Field::Name).str() +
                   "后才能开启\n关闭原因：" + platformReason(platform::stringValue((*detail)["reason"])));
          return;
        }
      }
      vc.toast(message);
    });
  });
}

bool BaseRecordViewController::setAllRtmp(const std::shared_ptr<ZVRtmpsModel>& model) {
  zvRtmpsModel = model;
  // The walk through the addresses starts again at the first one.
  rtmpIndex = 0;
  if (model && model->list) {
    // The answer's own order: the platform lists its preferred addresses first.
    model->array.clear();
    // Each key becomes an id and its value the URL; a list that is not an object leaves the array
    // empty, so the first getCurrentRtmpAddress fails.
    if (model->list->is_object()) {
      for (auto it = model->list->begin(); it != model->list->end(); ++it) {
        auto entry = std::make_shared<ZVRtmpModel>();
        entry->rtmpId = it.key();
        entry->rtmpUrl = platform::stringValue(it.value());
        model->array.push_back(entry);
      }
    }
  }
  // Returns true in every case.
  return true;
}

bool BaseRecordViewController::getCurrentRtmpAddress() {
  // Hands out the addresses in order: with two, the calls give the first, then the second, then
  // false with rtmpIndex 2 in the log.
  if (zvRtmpsModel && rtmpIndex >= 0 && size_t(rtmpIndex) < zvRtmpsModel->array.size()) {
    zvRtmpBean = zvRtmpsModel->array[size_t(rtmpIndex)];
    ++rtmpIndex;
    return true;
  }
  platform::logf("getCurrentRtmpAddress rtmpIndex:%d", rtmpIndex);
  return false;
}

void BaseRecordViewController::beginAttempt() {
  // Clears every per-attempt flag; the ServerDied fail-over calls startRecorder without this, so
  // its flags carry over.
  summaryShownForAttempt_ = false;
  roomCloseSent_ = false;
  stopRequested_ = false;
  saveFailureShown_ = false;
  attemptFailed_ = false;
  failingOver_ = false;
}

void BaseRecordViewController::startRecorder() {
  // Stamped for each address tried; openLiveRoom reports the seconds from here to the connection.
  startRecoderTime = currentTimestamp();
  endEditingEverywhere();
  // Fails on an empty list at the first try, or once a fail-over has used every address.
  if (!getCurrentRtmpAddress()) {
    // No address left: whatever push the fail-over tried has ended.
    letGoOfBroadcast();
    showHUD(false);
    endOnFailure(kRtmpUnusableText);
    // The summary follows a second later; endOnFailure has already scheduled its own stop for the
    // same delay.
    afterDelay(1.0, [](BaseRecordViewController& vc) { vc.endCountRecorderTime(); });
    return;
  }
  // The stream key stays in the process: logs get the masked address.
  platform::logf("rtmpbean:%s %s", x_utils_maskUrl(zvRtmpBean->rtmpUrl).c_str(), zvRtmpBean->rtmpId.c_str());
  if (!zvRecorderManager) {
    showHUD(false);
    refuseStartWithoutEngine();
    return;
  }
  // The push address is set before the file URL and the connect.
  zvRecorderManager->setPushURL(zvRtmpBean->rtmpUrl);
  if (isSaveDisk) {
    // A folder the engine will not write to would record nothing without a word: the push goes
    // on without the recording, and the streamer is told why before it starts.
    if (std::string why = unusableRecordingsFolder(); !why.empty()) {
      platform::logf("[live] not recording: %s", why.c_str());
      // The notice is shown at most once per attempt, and the push goes ahead with no file URL set
      // here.
      if (!std::exchange(saveFailureShown_, true)) toast("本地录像无法保存（" + why + "），但不影响推送数据。");
    } else {
      zvRecorderManager->setFileURL(generatedTemporaryVideoFileURL());
    }
  }
  // Cleared on every connect, a fail-over's included, so that stopRecorder will disconnect this
  // push.
  stopRequested_ = false;
  // The slot holds the screen from before the connect, so it is already held when the engine's
  // reports come in.
  holdBroadcast();
  zvRecorderManager->connect();
}

void BaseRecordViewController::openLiveRoom() {
  // On connection any fail-over has ended and the attempt counts as good again; the byte baseline
  // restarts at 0 for the new push.
  failingOver_ = false;
  attemptFailed_ = false;
  rtmpBytes = 0;
  // The status is the whole seconds since startRecorder's stamp: a stamp of "100" and a current
  // time of 103.6 give "3".
  const double started = std::atof(startRecoderTime.c_str());
  addRtmpStateClick(currentRtmpUrl(), "rtmpindex",
                    Json{{"id", currentRtmpId()}, {"result", "1"},
                         {"status", llText(static_cast<int64_t>(std::floor(now()) - started))}});
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  const std::string fms = zvRtmpsModel && zvRtmpsModel->fms_val ? *zvRtmpsModel->fms_val : "";
  // The room is marked open before the request is sent; closeRoom and closeRoomLeftOpen clear the
  // mark.
  gRoomLeftOpen = true;
  roomCloseSent_ = false;
  // Remembered across runs: a run killed while live leaves the room for the next start to close.
  if (auto user = ZVSessionStore::sharedInstance().userModel()) ZVLeftOpenRoom::roomOpening(user->uid.value_or(""));
  ZVAPIService::openLiveRoomWithIsVertical(
      isPortraitCameraLive, portraitCameraLiveCategoryID, phoneStr, currentRtmpId(), fms,
      [weak](bool ok, const std::string& message, const ZVAPIData&) {
        auto self = weak.lock();
        if (!self) return;
        self->onMain([ok, message](BaseRecordViewController& vc) {
          vc.showHUD(false);
          // A refused opening ends the attempt through endOnFailure, which stops the push a second
          // later.
          if (!ok) {
            vc.endOnFailure(message);
            return;
          }
          // The duration counts from the room's opening; startCountRecorderTime also clears any
          // stop stamp left by a ServerDied fail-over.
          vc.startCountRecorderTime();
          vc.showSuccessToast();
          if (vc.isSaveDisk) vc.showTongbuLabel();
          vc.startRecorderStatus();
        });
      });
  // The refresh's answer is only logged.
  ZVAPIService::refreshRoom([](bool ok, const std::string& message, const ZVAPIData&) {
    if (ok)
      platform::logf("refreshRoom success");
    else
      platform::logf("refreshRoom error %s", zv::received::logExcerpt(message).c_str());
  });
}

void BaseRecordViewController::addRtmpStateClick(const std::string& page, const std::string& suffix,
                                                 const Json& extra) {
  auto prefix = clickEventFormat();
  if (!prefix) return;
  // The page of an address outcome is the address: masked, so the stream key never leaves.
  ZVClickLog::addClickObject(x_utils_maskUrl(page), *prefix + suffix, enterTime, extra, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Stream states

void BaseRecordViewController::captureManager(KRCaptureManager*, unsigned long state, int32_t info, bool keep,
                                              const std::optional<std::string>& content) {
  // Every report is handled later on the main queue, even one that arrives there, and is dropped
  // if the screen is gone by then.
  std::weak_ptr<BaseRecordViewController> weak =
      std::static_pointer_cast<BaseRecordViewController>(weak_from_this().lock());
  platform::dispatch::mainQueue().async([weak, state, info, keep, content] {
    if (auto self = weak.lock()) self->streamStateDidChange(state, info, keep, content);
  });
}

void BaseRecordViewController::streamStateDidChange(unsigned long state, int32_t info, bool keep,
                                                    const std::optional<std::string>& content) {
  platform::logf("state:%lu", state);
  // A report with keep set still runs through the switch but leaves streamState as it was.
  if (!keep) streamState = state;
  // A quit waiting for the stream (the switch below may end the screen's part first).
  if (quitDone_) {
    // The queued finishQuitStop runs after this report has been handled, so it sees the state and
    // the flags that the switch leaves.
    std::weak_ptr<BaseRecordViewController> weak = selfPtr();
    platform::dispatch::mainQueue().async([weak] {
      if (auto self = weak.lock()) self->finishQuitStop(false);
    });
  }
  switch (state) {
    case KRStreamStateUnknow:
      platform::logf("KRStreamStateUnknow");
      break;
    case KRStreamStateConnecting:
      platform::logf("KRStreamStateConnecting");
      break;
    case KRStreamStateConnected:
      platform::logf("KRStreamStateConnected");
      // Only a connection opens the room, and a fail-over's new connection opens it again.
      openLiveRoom();
      break;
    case KRStreamStateDisconnected:
      platform::logf("KRStreamStateDisconnected");
      // A late report of an address already given up never ends the fail-over.
      if (failingOver_) break;
      // Outside a fail-over, a disconnection ends the broadcast: the slot lets go of the screen
      // and the live controls reset.
      letGoOfBroadcast();
      showHUD(false);
      clearRecorderStatus();
      // After an error or a dead server the summary comes from that path, not from here.
      if (!attemptFailed_) endCountRecorderTime();
      break;
    case KRStreamStateError:
      platform::logf("KRStreamStateError");
      if (content && !content->empty()) platform::logf("the broadcast failed: %s", content->c_str());
      // Marked failed first, so that this attempt's summary comes only from the error alert's
      // button.
      attemptFailed_ = true;
      letGoOfBroadcast();
      // The broadcast is over whatever the streamer presses next or wherever they go: the room
      // closes now, and the alert's button, which stops the rest, does not close it again.
      closeRoom();
      addRtmpStateClick(currentRtmpUrl(), "rtmpindex",
                        Json{{"id", currentRtmpId()}, {"result", "0"}, {"status", "KRStreamStateError"}});
      showHUD(false);
      timeStopRecorder = now();
      clearRecorderStatus();
      // The alert's button stops the push and shows the summary.
      showStreamErrorAlert(info);
      break;
    case KRStreamStateServerDied:
      platform::logf("KRStreamStateServerDied");
      attemptFailed_ = true;
      // Set so that the dead address's Disconnected report is ignored while startRecorder tries
      // the next address; the slot keeps holding the same screen.
      failingOver_ = true;
      addRtmpStateClick(currentRtmpUrl(), "rtmpindex",
                        Json{{"id", currentRtmpId()}, {"result", "0"}, {"status", "KRStreamStateServiceDied"}});
      // The stop stamp ends the duration if no further address connects; a connection clears it
      // through startCountRecorderTime.
      timeStopRecorder = now();
      startRecorder();
      break;
    case KRStreamStateInfo:
      platform::logf("KRStreamStateInfo %d", info);
      // A negative info is a disk write error and is reported once per attempt; each named info
      // code gets its own handling, and any other is only logged.
      if (info < 0) {
        platform::logf("write file to disk error:%d", info);
        if (!std::exchange(saveFailureShown_, true)) sayFailure("本地保存文件失败，但不影响推送数据。");
      } else if (info == KRStreamInfoLocalStopped) {
        platform::logf("write file to dis end:%d", info);
      } else if (info == KRStreamInfoStorageFull) {
        platform::logf("write file to dis enought end:%d", info);
        // Unlike the write error, a full disk is reported every time it comes in.
        sayFailure("存储空间已经满啦。。。");
      } else if (info == KRStreamInfoLocalFileFinished) {
        platform::logf("save file to dis :%d %s", info, content ? content->c_str() : "");
        // The finished file goes to the recordings keeper only when the report names its path.
        if (content) setupAssetsLibrary(*content);
      } else if (info == KRStreamInfoCameraStarting) {
        // A loaded machine or a slow camera: the push waits for the first picture, and the
        // streamer should know why nothing has gone out yet.
        toast("摄像头启动中，请稍候…");
      } else if (info == KRStreamScreenFrozen) {
        platform::logf("KRStreamScreenFrozen **************** :%d ", info);
        showScreenFrozen();
      }
      break;
    default:
      break;
  }
}

void BaseRecordViewController::showStreamErrorAlert(int failure) {
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  // A failed encoder is named: starting again on the same phone may well fail the same way.
  std::string message = "直播错误啦，请重新开始！";
  // Each encoder failure adds its own line to the message.
  if (failure == KRStreamErrorVideoEncoder) message += "\n视频编码器（H.264）编码失败，直播已停止。";
  if (failure == KRStreamErrorAudioEncoder) message += "\n音频编码器（AAC）编码失败，直播已停止。";
  // Whether to end a broadcast that has already ended is moot: the error takes the question's
  // place.
  dropStopQuestion();
  showAlertOnTop("直播错误", message, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->stopRecorder();
    self->endCountRecorderTime();
  });
}

void BaseRecordViewController::dropStopQuestion() {
  // A question still showing is dismissed; in either case the handle resets, and a quit may ask
  // again.
  if (stopQuestion_.isUp()) {
    platform::logf("[live] the broadcast's failure replaces the stop question");
    stopQuestion_.dismiss();
  }
  stopQuestion_ = {};
  quitQuestionUp_ = false;
}

bool BaseRecordViewController::isCovered() {
  // The screen counts as covered when its outermost container presents another controller, when
  // any alert is visible, or when a showing popup is among its window's subviews.
  ViewController* top = this;
  while (top->parentViewController()) top = top->parentViewController();
  if (top->presentedViewController() || !AlertView::visibleAlertViews().empty()) return true;
  Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (!window) return false;
  for (const auto& sub : window->subviews()) {
    auto* popup = dynamic_cast<Popup*>(sub.get());
    if (popup && popup->isShowing()) return true;
  }
  return false;
}

void BaseRecordViewController::sayFailure(const std::string& text) {
  // A covered screen would hide a toast, so the text goes in an alert instead.
  if (isCovered())
    showAlertOnTop("提示", text, nullptr);
  else
    toast(text);
}

void BaseRecordViewController::showAlertOnTop(const std::string& title, const std::string& message,
                                              std::function<void()> pressed) {
  // With no alert up, the compatible alert controller shows this one; with one up, an AlertView is
  // shown through showAlertViewWithCompleteBlock, which ignores the button index and runs pressed
  // when it is set.
  if (AlertView::visibleAlertViews().empty()) {
    ZVCompatibleAlertController::showAlertViewWithTitle(title, message, std::nullopt, nullptr, std::string("确定"),
                                                        std::move(pressed), this);
    return;
  }
  auto alert = AlertView::make(title, message, std::nullopt, {"确定"});
  zv::showAlertViewWithCompleteBlock(*alert, [pressed = std::move(pressed)](int) {
    if (pressed) pressed();
  });
}

void BaseRecordViewController::endOnFailure(const std::string& text) {
  // Any stop question gives way first, so the failure is not shown underneath it.
  dropStopQuestion();
  sayFailure(text);
  // A stop already sent (a question answered "关闭", the screen gone) is not sent again.
  afterDelay(1.0, [](BaseRecordViewController& vc) {
    if (!vc.stopRequested_) vc.stopRecorder();
  });
}

// ---------------------------------------------------------------------------------------------
// Stopping and the summary

void BaseRecordViewController::stopRecorder() {
  // The keyboard, the room close and the controls' reset run on every call, and the room close is
  // sent once per attempt through its own flag; only the engine's disconnect is guarded by
  // stopRequested_.
  endEditingEverywhere();
  closeRoom();
  clearRecorderStatus();
  if (std::exchange(stopRequested_, true)) return;
  // The engine ends its push on its own queue; the screen answers at once.
  if (zvRecorderManager) zvRecorderManager->disconnectInBackground();
}

void BaseRecordViewController::closeRoom() {
  // Sent once per attempt; a second call returns at once.
  if (std::exchange(roomCloseSent_, true)) return;
  // The answer flag and the global mark are cleared before sending, so a waiting quit holds on
  // until the answer and closeRoomLeftOpen sends no second close.
  roomCloseAnswered_ = false;
  gRoomLeftOpen = false;
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  // The ticket is taken when the request is sent and handed back with the outcome, whether or not
  // the screen still exists.
  ZVAPIService::closeRoom([weak, ticket = ZVLeftOpenRoom::closeSending()](bool ok, const std::string& message,
                                                                        const ZVAPIData&) {
    ZVLeftOpenRoom::closeAnswered(ticket, ok);
    if (ok)
      platform::logf("stopRecorder success");
    else
      platform::logf("stopRecorder error %s", zv::received::logExcerpt(message).c_str());
    if (auto self = weak.lock())
      self->onMain([](BaseRecordViewController& vc) {
        // The answer may complete a quit that was waiting for it.
        vc.roomCloseAnswered_ = true;
        vc.finishQuitStop(false);
      });
  });
}

void BaseRecordViewController::askToStop() {
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  askStopQuestion(nullptr, [weak] {
    auto self = weak.lock();
    // Checked again when the answer comes, because the stream may have dropped or a stop may have
    // been sent while the question was up.
    if (self && self->streamState == KRStreamStateConnected && !self->stopRequested_) self->stopRecorder();
  });
}

void BaseRecordViewController::askStopQuestion(std::function<void()> cancel, std::function<void()> close) {
  // One question at a time: a later one (a quit's) takes the place of the one up, its answer
  // serving both.
  stopQuestion_.dismiss();
  // The handle is kept so that dropStopQuestion and the next question can dismiss it.
  stopQuestion_ = ZVCompatibleAlertController::showAlertViewWithTitle(kStopQuestionText, "", std::string("取消"),
                                                                      std::move(cancel), std::string("关闭"),
                                                                      std::move(close), this);
}

bool BaseRecordViewController::stopForQuit(bool ask, std::function<void(const std::string&)> done) {
  // A stop for quitting under way (its question answered "关闭") ends the quit when it is done.
  if (quitDone_) return true;
  // Returns false when the stream is not connected, leaving the caller nothing to wait for; true
  // means a done will be called, but a call that finds a quit stop pending or its question up does
  // not keep its own done.
  if (streamState != KRStreamStateConnected) return false;
  // Without asking, the stop starts at once.
  if (!ask) {
    beginQuitStop(std::move(done));
    return true;
  }
  if (quitQuestionUp_) return true;  // asked already
  quitQuestionUp_ = true;
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  askStopQuestion(
      [weak] {
        if (auto self = weak.lock()) self->quitQuestionUp_ = false;
      },
      [weak, done = std::move(done)] {
        auto self = weak.lock();
        if (!self) return;
        self->quitQuestionUp_ = false;
        // The broadcast may have ended while the question was up.
        if (self->streamState != KRStreamStateConnected) {
          // An empty text means nothing was left unfinished.
          done("");
          return;
        }
        self->beginQuitStop(done);
      });
  return true;
}

void BaseRecordViewController::beginQuitStop(std::function<void(const std::string&)> done) {
  quitDone_ = std::move(done);
  // A stop already sent (the screen left the window) is waited for, not sent twice.
  if (!stopRequested_) {
    addClickObjectWithPSubStr("closelive");
    stopRecorder();
  }
  // The quit gives up after the setting's number of seconds, with 10 as the fallback; if it has
  // finished before then, the timed call finds no done and returns.
  afterDelay(platform::Settings::number("app.quit_timeout_seconds", 10.0),
             [](BaseRecordViewController& vc) { vc.finishQuitStop(true); });
}

void BaseRecordViewController::finishQuitStop(bool timedOut) {
  if (!quitDone_) return;
  // Connecting counts as not stopped, just as Connected does.
  const bool streamStopped = streamState != KRStreamStateConnected && streamState != KRStreamStateConnecting;
  // Before the timeout, both the close's answer and a stopped stream are needed; at the timeout,
  // done gets whatever is missing, so a close that was answered while the stream is still
  // connected gives "the stream did not stop".
  if (!timedOut && !(roomCloseAnswered_ && streamStopped)) return;
  std::string unfinished;
  if (!roomCloseAnswered_) unfinished += "the room's close was not answered";
  if (!streamStopped) unfinished += std::string(unfinished.empty() ? "" : "; ") + "the stream did not stop";
  // Taken out and cleared before the call, so anything that done triggers finds no quit pending.
  auto done = std::move(quitDone_);
  quitDone_ = nullptr;
  done(unfinished);
}

std::shared_ptr<BaseRecordViewController> BaseRecordViewController::broadcastInProgress() { return broadcastSlot(); }

void BaseRecordViewController::holdBroadcast() {
  auto& slot = broadcastSlot();
  // Holding again for the same screen changes nothing, so a fail-over keeps its watch timer.
  if (slot.get() == this) return;
  // One live screen pushes at a time; were another still held, the log says which.
  if (slot) platform::logf("[live] %s starts a broadcast while %s holds one", className(), slot->className());
  slot = selfPtr();
  // The slot holds the screen strongly, while the repeating watch holds it weakly.
  std::weak_ptr<BaseRecordViewController> weak = slot;
  leftWindowWatch_.invalidate();
  leftWindowWatch_ = platform::dispatch::RunLoop::main().scheduleTimer(kLeftWindowCheck, true, slot, [weak] {
    if (auto self = weak.lock()) self->stopIfLeftTheWindow();
  });
}

void BaseRecordViewController::letGoOfBroadcast() {
  auto& slot = broadcastSlot();
  if (slot.get() != this) return;
  leftWindowWatch_.invalidate();
  // The last hold on the screen may be this one: it goes after the call that let go of it.
  platform::dispatch::mainQueue().async([held = std::move(slot)] {});
  slot = nullptr;
}

void BaseRecordViewController::releaseBroadcastInProgress() {
  // The copy of the slot keeps the screen alive through its own letGoOfBroadcast.
  if (auto held = broadcastSlot()) held->letGoOfBroadcast();
}

void BaseRecordViewController::closeRoomLeftOpen() {
  // Sends a close only when a room was marked open and not yet closed, clearing the mark first so
  // that a second call sends nothing.
  if (!std::exchange(gRoomLeftOpen, false)) return;
  platform::logf("[live] closing the room left open by a broadcast that ended");
  gRoomClosesUnderWay.fetch_add(1);
  ZVAPIService::closeRoom([ticket = ZVLeftOpenRoom::closeSending()](bool ok, const std::string& message,
                                                                   const ZVAPIData&) {
    ZVLeftOpenRoom::closeAnswered(ticket, ok);
    if (ok)
      platform::logf("[live] the room left open is closed");
    else
      platform::logf("[live] the room left open could not be closed: %s", zv::received::logExcerpt(message).c_str());
    gRoomClosesUnderWay.fetch_sub(1);
  });
}

int BaseRecordViewController::roomClosesUnderWay() { return gRoomClosesUnderWay.load(); }

void BaseRecordViewController::stopBroadcastInProgress(const char* why) {
  auto held = broadcastSlot();
  // Nothing to do when no screen is held or its stop has already been sent.
  if (!held || held->stopRequested_) return;
  platform::logf("[live] stopping the broadcast of %s: %s", held->className(), why);
  held->addClickObjectWithPSubStr("closelive");
  held->stopRecorder();
}

bool BaseRecordViewController::isOnWindow() {
  Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (!window) return false;
  // Climbs from each controller to its outermost parent and compares that with the window's root,
  // then continues from the controller that presented it; a screen pushed in a navigation
  // controller that the root presented is found on the second step.
  for (ViewController* vc = this; vc;) {
    while (vc->parentViewController()) vc = vc->parentViewController();
    if (vc == window->rootViewController().get()) return true;
    vc = vc->presentingViewController();
  }
  return false;
}

void BaseRecordViewController::stopIfLeftTheWindow() {
  // Only the held screen is stopped, and only when it is not already stopping and is off every
  // window chain.
  if (broadcastSlot().get() != this || stopRequested_ || isOnWindow()) return;
  stopBroadcastInProgress("its screen left the window while live");
}

void BaseRecordViewController::startRecorderStatus() {
  if (auto live = btnLive.lock()) live->setBackgroundImage(Image::named("停止直播"));
  // The speed timer and the chat manager start only once the room has opened.
  initRtmpBytesTimer();
  ZVDanmuManager::sharedInstance()->start();
}

void BaseRecordViewController::clearRecorderStatus() {
  if (auto live = btnLive.lock()) live->setBackgroundImage(Image::named("开始直播"));
  cancelRtmpBytesTimer();
  if (auto lab = labSpeed.lock()) lab->setText("");
  if (auto lab = personNumLab.lock()) lab->setText("");
  ZVDanmuManager::sharedInstance()->stop();
}

void BaseRecordViewController::startCountRecorderTime() {
  clearCountRecorderTime();
  timeStartRecorder = now();
}

void BaseRecordViewController::clearCountRecorderTime() {
  timeStartRecorder = 0;
  timeStopRecorder = 0;
}

void BaseRecordViewController::endCountRecorderTime() {
  auto shown = liveEndView_.lock();
  // A summary already shown for this attempt is not shown again while it is still in a view; one
  // that was removed from its superview can be shown again.
  if (summaryShownForAttempt_ && shown && shown->superview()) return;
  double duration = 0;
  // With no opening the duration is 0, and without a stop stamp the end is now: a start of 100 and
  // a stop of 160 give 60, and a stop before the start gives 0.
  if (std::fabs(timeStartRecorder) >= 0.001) {
    const double end = timeStopRecorder != 0 ? timeStopRecorder : now();
    duration = std::max(0.0, end - timeStartRecorder);
  }
  zv::received::Text nickname;
  std::optional<std::string> avatar;
  if (auto user = ZVSessionStore::sharedInstance().userModel()) {
    nickname = zvShown(user->nickname, zv::received::Field::Name);
    if (user->avatar && user->avatar->is_object() && user->avatar->contains("middle"))
      avatar = platform::stringValue((*user->avatar)["middle"]);
  }
  const Rect b = view()->bounds();
  // isMemberOf matches the exact class: the landscape screen, and the screen-recording screen when
  // not portrait, get the full-size count view with a back action, while every other screen gets
  // the portrait end view.
  if (isMemberOf("zvLandscapeRecordViewController") || (isMemberOf("zvScreenViewController") && !isPortrait_)) {
    auto summary = RecorderEndCountView::initWithFrame(Rect(0, 0, b.width(), b.height()));
    view()->addSubview(summary);
    summary->configWithAudienceNumberText(audienceNumberText, duration, nickname, avatar);
    std::weak_ptr<BaseRecordViewController> weak = selfPtr();
    summary->liveEndAction = [weak] {
      if (auto self = weak.lock()) self->backClick(nullptr);
    };
    liveEndView_ = summary;
  } else {
    auto summary = ZVPortraitPlayEndView::initWithAudienceNumberText(audienceNumberText, duration, nickname, avatar);
    summary->setFrame(b);
    summary->vc = std::static_pointer_cast<ViewController>(selfPtr());
    summary->showOnView(*view());
    liveEndView_ = summary;
  }
  summaryShownForAttempt_ = true;
  // Once the summary is up, background and foreground notices no longer reach this screen.
  stopObservingNotifications();
}

void BaseRecordViewController::backClick(Control*) {
  // Leaving is refused while the push is connecting or connected, so the streamer must stop first.
  if (streamState == KRStreamStateConnecting || streamState == KRStreamStateConnected) {
    toast(kBackWhileLiveText);
    return;
  }
  // Dismisses through the navigation controller when there is one.
  if (auto* nav = navigationController())
    nav->dismissViewController(true);
  else
    dismissViewController(true);
}

// ---------------------------------------------------------------------------------------------
// Speed label

void BaseRecordViewController::initRtmpBytesTimer() {
  cancelRtmpBytesTimer();
  std::weak_ptr<BaseRecordViewController> weak = selfPtr();
  // The timer repeats every second, with the screen as its owner and a weak reference in the
  // closure.
  rtmpBytesTimer = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::seconds(1), true, selfPtr(), [weak] {
    if (auto self = weak.lock()) self->getCurrentRtmpBytes();
  });
}

void BaseRecordViewController::cancelRtmpBytesTimer() {
  rtmpBytesTimer.invalidate();
  // Reset to an empty timer after invalidating, so the next initRtmpBytesTimer starts from
  // nothing.
  rtmpBytesTimer = {};
}

void BaseRecordViewController::getCurrentRtmpBytes() {
  // Readings are taken only while connected with an engine; a negative count leaves both the label
  // and the baseline as they were.
  if (streamState != KRStreamStateConnected || !zvRecorderManager) return;
  const int64_t count = zvRecorderManager->getRtmpWriteBytes();
  if (count < 0) return;
  // Shown at every rate: a 1,024 kbit/s stream writes more than 100 KB a second.
  if (auto lab = labSpeed.lock()) lab->setText(speedText(count - rtmpBytes));
  // The baseline moves to this reading, so readings of 500000 and then 650000 show 150000, as
  // "146K/s".
  rtmpBytes = count;
}

// ---------------------------------------------------------------------------------------------
// Network, background, room notices, violations

void BaseRecordViewController::networkChange(unsigned status) {
  ZVBaseViewController::networkChange(status);
  // Only status value 2 is acted on: a live push ends through endOnFailure, and otherwise a toast
  // is shown.
  if (status != 2) return;
  if (streamState == KRStreamStateConnected)
    endOnFailure(kNetworkLostText);
  else
    toast(kNetworkLostText);
}

void BaseRecordViewController::notifiedWhenAppStateChanged(const platform::Notification& n) {
  // When background runs are allowed, neither notice changes anything.
  if (allowBackgroundRun) return;
  if (n.name == kApplicationDidEnterBackgroundNotification) {
    if (streamState == KRStreamStateConnected) {
      // A live push stopped by going to the background is remembered, and on return an alert a
      // second later offers to start again through liveClick.
      resumeLive = true;
      stopRecorder();
    } else {
      resumeLive = false;
    }
  } else if (n.name == kApplicationWillEnterForegroundNotification && resumeLive) {
    resumeLive = false;
    afterDelay(1.0, [](BaseRecordViewController& vc) {
      std::weak_ptr<BaseRecordViewController> weak = vc.selfPtr();
      ZVCompatibleAlertController::showAlertViewWithTitle("提示", "请重新开始直播", std::string("取消"), nullptr,
                                                          std::string("确定"),
                                                          [weak] {
                                                            if (auto self = weak.lock()) self->liveClick(nullptr);
                                                          },
                                                          &vc);
    });
  }
}

void BaseRecordViewController::danmuNoticationCloseRoom(int64_t, const std::string& message) {
  // A room-close notice ends the broadcast on the main thread with the notice's text.
  onMain([message](BaseRecordViewController& vc) { vc.endOnFailure(message); });
}

void BaseRecordViewController::socketRoomHasIllegal(uint64_t kind, const std::string& content) {
  onMain([kind, content](BaseRecordViewController& vc) {
    // The flag follows every notice, but the overlay is used only for kind 3.
    vc.isIllegal = true;
    if (kind != 3) return;
    // The overlay is made once, portrait or landscape by the orientation at that time, and stays
    // hidden until showWithType.
    if (!vc.illegalView) {
      if (vc.isPortrait_)
        vc.illegalView = ZVPortraitIllegalView::init();
      else
        vc.illegalView = ZVLandscapeIllegalView::init();
      vc.illegalView->setFrame(vc.view()->bounds());
      vc.illegalView->setHidden(true);
    }
    // The overlay goes under the control view when that is a direct subview, so the controls stay
    // above it; otherwise it is added on top.
    if (auto control = vc.controlView.lock(); control && control->superview() == vc.view())
      vc.view()->insertSubviewBelow(vc.illegalView, control.get());
    else
      vc.view()->addSubview(vc.illegalView);
    vc.illegalView->showWithType(kind, content);
  });
}

void BaseRecordViewController::socketRoomIllegalPass(uint64_t kind) {
  onMain([kind](BaseRecordViewController& vc) {
    vc.isIllegal = false;
    if (kind != 3 || !vc.illegalView) return;
    // The overlay is brought to the front before hideWithType runs.
    vc.view()->bringSubviewToFront(vc.illegalView.get());
    vc.illegalView->hideWithType(kind);
  });
}

// ---------------------------------------------------------------------------------------------
// Recordings and the frozen picture

void BaseRecordViewController::setupAssetsLibrary(const std::string& path) {
  // The application's keeper saves it: it outlives this screen, which may be gone before the
  // copy is done.
  ZVRecordingsKeeper::shared()->recordingFinished(path);
}

void BaseRecordViewController::tryRemoveTemporaryVideoFile(const std::string& path) { zvlive::removeRecording(path); }

void BaseRecordViewController::showScreenFrozen() {
  auto app = ZVAppDelegate::shared();
  // A local notification is posted only while the application is in the background.
  if (app && app->isBackGround()) platform::services::postLocalNotification(kFrozenNoticeText);
}

// ---------------------------------------------------------------------------------------------
// Chat area

void BaseRecordViewController::danmuExpand(Control*) {
  expandDanmu = !expandDanmu;
  // Expanding lets the top constraint win over the height constraint; folding swaps their
  // priorities.
  if (expandDanmu) {
    addClickObjectWithPSubStr("expanddanmu");
    if (auto image = expandBgImage.lock()) image->setImage(Image::named("收起"));
    if (auto button = expandDanmuBtn.lock()) button->setTitle(std::string("收起弹幕"));
    if (strongChatViewHeightContraint) strongChatViewHeightContraint->setPriority(layout_priority::kDefaultLow);
    if (strongChatViewTopContraint) strongChatViewTopContraint->setPriority(layout_priority::kDefaultHigh);
  } else {
    addClickObjectWithPSubStr("folddanmu");
    if (auto image = expandBgImage.lock()) image->setImage(Image::named("展开"));
    if (auto button = expandDanmuBtn.lock()) button->setTitle(std::string("展开弹幕"));
    if (strongChatViewTopContraint) strongChatViewTopContraint->setPriority(layout_priority::kDefaultLow);
    if (strongChatViewHeightContraint) strongChatViewHeightContraint->setPriority(layout_priority::kDefaultHigh);
  }
  // Each constraint's owner lays out before the chat view does, and the chat view then scrolls to
  // the bottom only when its first section has rows.
  for (const auto& c : {strongChatViewHeightContraint, strongChatViewTopContraint})
    if (c && c->owner()) c->owner()->layoutIfNeeded();
  if (auto chat = chatView.lock()) {
    chat->layoutIfNeeded();
    if (chat->tableView && chat->tableView->numberOfSections() > 0 && chat->tableView->numberOfRows(0) > 0) chat->scrollToTableBottom();
  }
}

void BaseRecordViewController::danmuClose(Control*) {
  auto area = danmuView.lock();
  if (!area) return;
  // Toggles the chat area and records which way it went.
  area->setHidden(!area->isHidden());
  if (area->isHidden()) {
    addClickObjectWithPSubStr("closedanmu");
    if (auto b = danmuBtn.lock()) b->setBackgroundImage(Image::named("关闭弹幕"));
  } else {
    addClickObjectWithPSubStr("showdanmu");
    if (auto b = danmuBtn.lock()) b->setBackgroundImage(Image::named("弹幕"));
  }
}

// ---------------------------------------------------------------------------------------------
// Phone confirmation

void BaseRecordViewController::showPhoneConfirmView() {
  // The overlay is built once and reused; every call unhides it and brings it to the front.
  if (!phoneConfirm) {
    phoneConfirm = phoneConfirmView::loadFromNib();
    const Rect b = view()->bounds();
    phoneConfirm->setFrame(Rect(0, 0, b.width(), b.height()));
    phoneConfirm->setBackgroundColor(Color(0, 0, 0, 0.5));
    auto self = selfPtr();
    if (auto confirm = phoneConfirm->phoneConfirm.lock()) {
      confirm->setBackgroundColor(zv::colorWithHexString("#da5851"));
      confirm->setTitle(std::string("确定开播"));
      confirm->setCornerRadius(4.0);
      confirm->setClipsToBounds(true);
      confirm->addTarget<BaseRecordViewController>(
          self, TouchUpInside, [](BaseRecordViewController& vc, Control& c) { vc.phoneConfirmClick(&c); });
    }
    // The screen becomes the phone field's delegate, which moves the overlay up while the phone is
    // typed.
    if (auto field = phoneConfirm->phoneTF.lock())
      field->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
    if (auto cancel = phoneConfirm->phoneCancel.lock()) {
      cancel->setBackgroundColor(zv::colorWithHexString("#f1f1f1"));
      cancel->setTitleColor(zv::colorWithHexString("#999999"));
      cancel->setTitle(std::string("取消开播"));
      cancel->setCornerRadius(4.0);
      cancel->setClipsToBounds(true);
      cancel->addTarget<BaseRecordViewController>(
          self, TouchUpInside, [](BaseRecordViewController& vc, Control& c) { vc.phoneConfirmDismiss(&c); });
    }
    view()->addSubview(phoneConfirm);
  }
  phoneConfirm->setHidden(false);
  view()->bringSubviewToFront(phoneConfirm.get());
}

namespace {

void moveOverlay(phoneConfirmView& overlay, double y) {
  Rect f = overlay.frame();
  overlay.setFrame(Rect(0, y, f.width(), f.height()));
}

}  // namespace

void BaseRecordViewController::textFieldDidBeginEditing(TextField&) {
  // The overlay moves up 100 points while the phone is typed; return, the keyboard hiding, confirm
  // and cancel each put it back at 0.
  if (phoneConfirm) moveOverlay(*phoneConfirm, -100);
}

bool BaseRecordViewController::textFieldShouldReturn(TextField& field) {
  field.resignFirstResponder();
  if (phoneConfirm) moveOverlay(*phoneConfirm, 0);
  return true;
}

void BaseRecordViewController::keyboardWillBeHidden(const platform::Notification&) {
  if (phoneConfirm) moveOverlay(*phoneConfirm, 0);
}

void BaseRecordViewController::phoneConfirmClick(Control*) {
  if (!phoneConfirm) return;
  auto field = phoneConfirm->phoneTF.lock();
  const std::string text = field ? field->text() : "";
  // An empty phone is refused with a toast, and the overlay stays up.
  if (text.empty()) {
    toast("手机号不能为空");
    return;
  }
  moveOverlay(*phoneConfirm, 0);
  phoneConfirm->setHidden(true);
  if (field) field->resignFirstResponder();
  // The typed text was copied before the field is cleared, so the request carries it.
  getRtmpsAddress(text);
  if (field) field->setText("");
}

void BaseRecordViewController::phoneConfirmDismiss(Control*) {
  if (!phoneConfirm) return;
  auto field = phoneConfirm->phoneTF.lock();
  if (field) {
    // Cancel clears the field and sends no request.
    field->setText("");
    field->resignFirstResponder();
  }
  phoneConfirm->setHidden(true);
  moveOverlay(*phoneConfirm, 0);
}
