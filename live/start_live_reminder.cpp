#include "live/start_live_reminder.h"

#include "foundation/api/api_service.h"

namespace ui = platform::ui;

ZVStartLiveReminder::~ZVStartLiveReminder() {
  if (timerNotice) timerNotice->invalidate();
}

void ZVStartLiveReminder::onNoticeBtnClick(ui::Control*) { showNoticeAlert(); }

void ZVStartLiveReminder::showNoticeAlert() {
  auto alert = ui::AlertView::make(kTitle, kMessage, std::string(kSendButton), {kLaterButton});
  alert->setDelegate(reminderSelf());
  alert->show();
}

void ZVStartLiveReminder::startDelayAdjust() {
  cancelDelayAdjust();
  auto weak = reminderSelf();
  timerNotice = ui::runtime::scheduleTimer(kDelaySeconds, false, [weak] {
    if (auto self = weak.lock()) self->adjustNoticeStatus();
  });
}

void ZVStartLiveReminder::cancelDelayAdjust() {
  if (timerNotice) timerNotice->invalidate();
}

void ZVStartLiveReminder::adjustNoticeStatus() {
  if (timerNotice) timerNotice->invalidate();
  auto weak = reminderSelf();
  ZVAPIService::queryRemind([weak](bool success, const std::string&, const ZVAPIData&) {
    auto self = weak.lock();
    if (!self || !success || self->reminderSuppressed()) return;
    self->showNoticeAlert();
  });
}

void ZVStartLiveReminder::alertViewClickedButton(ui::AlertView&, int index) {
  if (index != 0) {
    setNoticeButtonHidden(false);
    return;
  }
  auto weak = reminderSelf();
  ZVAPIService::sendRemind([weak](bool success, const std::string& message, const ZVAPIData& data) {
    auto self = weak.lock();
    if (!self) return;
    if (success) {
      self->setNoticeButtonHidden(true);
      self->reminderToast(kSentText);
    } else if (!data.isNil()) {
      self->reminderToast(message);
      self->setNoticeButtonHidden(true);
    } else {
      // No answer at all: the streamer may try again.
      self->setNoticeButtonHidden(false);
    }
  });
}

void ZVStartLiveReminder::setNoticeButtonHidden(bool hidden) {
  if (auto button = btnNotice.lock()) button->setHidden(hidden);
}
