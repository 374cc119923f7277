#include "live/zv_start_live_reminder.h"

#include "foundation/api/api_service.h"
#include "foundation/ui/progress.h"
#include "live/base_record_view_controller.h"

using namespace platform::ui;

ZVStartLiveReminder::ZVStartLiveReminder(std::weak_ptr<BaseRecordViewController> screen) : screen_(std::move(screen)) {}

// A pending timer would only find the reminder gone; it need not stay on the run loop.
ZVStartLiveReminder::~ZVStartLiveReminder() { timerNotice.invalidate(); }

void ZVStartLiveReminder::startDelayAdjust() {
  cancelDelayAdjust();
  std::weak_ptr<ZVStartLiveReminder> weak = weak_from_this();
  timerNotice = platform::dispatch::RunLoop::main().scheduleTimer(std::chrono::duration<double>(kDelaySeconds), false,
                                                                  [weak] {
                                                                    if (auto self = weak.lock()) self->adjustNoticeStatus();
                                                                  });
}

void ZVStartLiveReminder::cancelDelayAdjust() {
  timerNotice.invalidate();
  timerNotice = {};
}

void ZVStartLiveReminder::withdraw() {
  cancelDelayAdjust();
  // Taken down as by "暂不发送", but without its answer: nothing is asked of an ended broadcast.
  if (auto alert = alert_.lock(); alert && alert->isVisible()) alert->dismiss(1);
  alert_.reset();
}

bool ZVStartLiveReminder::broadcastOn() const {
  auto screen = screen_.lock();
  return screen && screen->isBroadcasting();
}

void ZVStartLiveReminder::adjustNoticeStatus() {
  cancelDelayAdjust();
  std::weak_ptr<ZVStartLiveReminder> weak = weak_from_this();
  ZVAPIService::queryRemind([weak](bool ok, const std::string&, const ZVAPIData&) {
    auto self = weak.lock();
    if (!self || !ok) return;
    auto screen = self->screen_.lock();
    if (!screen || screen->isIllegal || !self->broadcastOn()) return;
    self->showNoticeAlert();
  });
}

void ZVStartLiveReminder::showNoticeAlert() {
  auto alert = AlertView::make(kAlertTitle, kAlertMessage, std::string("是"), {"暂不发送"});
  // Its cancel button sends the once-a-day message: Escape takes "暂不发送".
  alert->setDeclineButtonIndex(1);
  alert->setDelegate(alertDelegate);
  alert->show();
  alert_ = alert;
}

void ZVStartLiveReminder::setButtonHidden(bool hidden) {
  if (auto button = btnNotice.lock()) button->setHidden(hidden);
}

void ZVStartLiveReminder::alertViewClickedButtonAtIndex(int index) {
  if (index != 0) {
    setButtonHidden(false);
    return;
  }
  // An answer that comes after the broadcast ended (the alert was up over a failure's notice).
  if (!broadcastOn()) return;
  std::weak_ptr<ZVStartLiveReminder> weak = weak_from_this();
  ZVAPIService::sendRemind([weak](bool ok, const std::string& message, const ZVAPIData& data) {
    auto self = weak.lock();
    if (!self) return;
    auto screen = self->screen_.lock();
    if (ok) {
      self->setButtonHidden(true);
      if (screen && screen->isViewLoaded()) zv::showTextHUD(*screen->view(), kSentText);
    } else if (!data.isNil()) {
      if (screen && screen->isViewLoaded()) zv::showTextHUD(*screen->view(), message);
      self->setButtonHidden(true);
    } else {
      // No answer at all: the streamer may try again.
      self->setButtonHidden(false);
    }
  });
}

void ZVStartLiveReminder::onNoticeBtnClick(Control*) { showNoticeAlert(); }
