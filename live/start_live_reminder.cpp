/*
 * Drives the reminder alert from three entries: the button press, the delayed timer and the
 * alert's answer. startDelayAdjust restarts the one-shot timer, whose firing calls queryRemind and
 * shows the alert only on success while no violation notice is up. The alert's choice decides
 * through sendRemind whether the reminder button stays.
 */
#include "live/start_live_reminder.h"

#include "foundation/api/api_service.h"

namespace ui = platform::ui;

ZVStartLiveReminderMixin::~ZVStartLiveReminderMixin() {
  if (timerNotice) timerNotice->invalidate();
}

void ZVStartLiveReminderMixin::onNoticeBtnClick(ui::Control*) { showNoticeAlert(); }

void ZVStartLiveReminderMixin::showNoticeAlert() {
  auto alert = ui::AlertView::make(kTitle, kMessage, std::string(kSendButton), {kLaterButton});
  alert->setDelegate(reminderSelf());
  alert->show();
}

void ZVStartLiveReminderMixin::startDelayAdjust() {
  cancelDelayAdjust();
  auto weak = reminderSelf();
  timerNotice = ui::runtime::scheduleTimer(kDelaySeconds, false, [weak] {
    if (auto self = weak.lock()) self->adjustNoticeStatus();
  });
}

void ZVStartLiveReminderMixin::cancelDelayAdjust() {
  if (timerNotice) timerNotice->invalidate();
}

void ZVStartLiveReminderMixin::adjustNoticeStatus() {
  if (timerNotice) timerNotice->invalidate();
  auto weak = reminderSelf();
  ZVAPIService::queryRemind([weak](bool success, const std::string&, const ZVAPIData&) {
    auto self = weak.lock();
    if (!self || !success || self->reminderSuppressed()) return;
    self->showNoticeAlert();
  });
}

void ZVStartLiveReminderMixin::alertViewClickedButton(ui::AlertView&, int index) {
  // Any index but 0 is the later button, and the reminder button stays visible for another try.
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

void ZVStartLiveReminderMixin::setNoticeButtonHidden(bool hidden) {
  if (auto button = btnNotice.lock()) button->setHidden(hidden);
}
