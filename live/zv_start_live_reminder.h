#pragma once
// The start-of-live reminder of a camera screen: 120 s after the stream connected the platform
// is asked whether the reminder may go out today; if so, and no violation notice is on screen,
// the streamer is offered to send it. Each camera screen owns one and wires it: connected state
// → startDelayAdjust; disconnected state → withdraw; end of the live time and disappearing →
// cancelDelayAdjust; the alert's answers (the screen is the alert's delegate) →
// alertViewClickedButtonAtIndex; the reminder button → onNoticeBtnClick. Main thread only.

#include <memory>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"

class BaseRecordViewController;

class ZVStartLiveReminder : public std::enable_shared_from_this<ZVStartLiveReminder> {
 public:
  static constexpr const char* kAlertTitle = "是否发送开播提醒？";
  static constexpr const char* kAlertMessage = "发送开播提醒，召集岚舟app的粉丝，每天一次机会请谨慎使用。";
  static constexpr const char* kSentText = "开播提醒发送成功";
  static constexpr double kDelaySeconds = 120.0;

  explicit ZVStartLiveReminder(std::weak_ptr<BaseRecordViewController> screen);
  ~ZVStartLiveReminder();
  ZVStartLiveReminder(const ZVStartLiveReminder&) = delete;
  ZVStartLiveReminder& operator=(const ZVStartLiveReminder&) = delete;

  platform::dispatch::Timer timerNotice;
  std::weak_ptr<platform::ui::Button> btnNotice;
  // The alert's delegate (the screen); the answers come back through alertViewClickedButtonAtIndex.
  std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate;

  void startDelayAdjust();
  void cancelDelayAdjust();
  // The broadcast ended (stopped, failed, dropped): the question about it goes unanswered and a
  // platform answer still on its way asks nothing.
  void withdraw();
  void adjustNoticeStatus();
  void showNoticeAlert();
  void alertViewClickedButtonAtIndex(int index);
  void onNoticeBtnClick(platform::ui::Control* sender);
  // The alert on screen, if any.
  std::shared_ptr<platform::ui::AlertView> alert() const { return alert_.lock(); }

 private:
  void setButtonHidden(bool hidden);
  // The screen's broadcast is on and no stop was sent: only then is the reminder offered or sent.
  bool broadcastOn() const;
  std::weak_ptr<BaseRecordViewController> screen_;
  std::weak_ptr<platform::ui::AlertView> alert_;
};
