#pragma once
// The start-of-live reminder of the camera screens: two minutes after the stream connects the
// screen asks the platform whether the reminder to the fans may be sent now and offers it; the
// reminder button offers it again at any time. Each screen owns its timer and its button. A
// screen mixes this in and is the alert's delegate.

#include <memory>
#include <string>

#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/runtime.h"

class ZVStartLiveReminderMixin : public platform::ui::AlertViewDelegate {
 public:
  static constexpr double kDelaySeconds = 120.0;
  static constexpr const char* kTitle = "是否发送开播提醒？";
  static constexpr const char* kMessage = "发送开播提醒，召集岚舟app的粉丝，每天一次机会请谨慎使用。";
  static constexpr const char* kSendButton = "是";
  static constexpr const char* kLaterButton = "暂不发送";
  static constexpr const char* kSentText = "开播提醒发送成功";

  ~ZVStartLiveReminderMixin() override;

  std::weak_ptr<platform::ui::Button> btnNotice;
  platform::ui::TimerPtr timerNotice;

  void onNoticeBtnClick(platform::ui::Control* sender);
  void showNoticeAlert();
  void adjustNoticeStatus();
  void startDelayAdjust();
  void cancelDelayAdjust();
  void alertViewClickedButton(platform::ui::AlertView& alert, int index) override;

 protected:
  // A violation notice is on screen.
  virtual bool reminderSuppressed() const = 0;
  virtual void reminderToast(const std::string& text) = 0;
  // The screen, weakly: timers, answers and the alert hold it so.
  virtual std::weak_ptr<ZVStartLiveReminderMixin> reminderSelf() = 0;

 private:
  void setNoticeButtonHidden(bool hidden);
};
