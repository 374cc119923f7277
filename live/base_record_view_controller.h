#pragma once
// The live session every live screen stands on: it drives the screen's capture engine, asks the
// platform for the RTMP address list and tries its addresses in the answer's order, opens the
// live room once the stream is connected, wires the chat view and the danmaku manager, keeps the
// speed, audience and live-time labels, follows the engine's stream states, stops on every cause
// and ends with one live-end summary per attempt. Everything runs on the main thread; engine and
// chat reports are queued there in arrival order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "danmaku/chat/zv_chat_view.h"
#include "engine/capture/kr_capture_manager.h"
#include "foundation/api/neighbour_models.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/compatible_alert.h"
#include "live/phone_confirm_view.h"
#include "live/zv_video_param.h"
#include "platform/base/value.h"
#include "platform/dispatch/run_loop.h"
#include "platform/store/notification_center.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"

class ZVPortraitIllegalView;

class BaseRecordViewController : public ZVBaseViewController,
                                 public KRCaptureManagerDelegate,
                                 public ZVChatViewDelegate {
  PLATFORM_CLASS(BaseRecordViewController, ZVBaseViewController)
 public:
  static constexpr const char* kRtmpUnusableText = "rtmp地址打不开，请重试！";
  static constexpr const char* kNoEngineText = "当前页面无法开启直播";
  static constexpr const char* kNoMediaLibraryText = "无法开启直播：";  // + the library and why
  static constexpr const char* kNetworkLostText = "网络连接已断开，请检查网络设置";
  static constexpr const char* kBackWhileLiveText = "正在直播不能返回，请先停止直播！";
  static constexpr const char* kStopQuestionText = "是否关闭直播？";
  static constexpr const char* kFrozenNoticeText =
      "屏幕好像没有动了....尝试来回切换桌面,或者点击Assistive Touch按钮试试.";

  BaseRecordViewController();
  ~BaseRecordViewController() override;

  // ---- parameters set by the screen that presents this one ----
  ZVVideoParamPtr mZvVideoParam;
  bool isSaveDisk = false;
  // Laid out in portrait; the navigation controller asks through isPortrait().
  void setIsPortrait(bool portrait) { isPortrait_ = portrait; }
  bool isPortrait() const override { return isPortrait_; }
  bool allowBackgroundRun = false;
  bool isPortraitCameraLive = false;
  std::string portraitCameraLiveCategoryID;

  // ---- session state (main thread) ----
  std::shared_ptr<KRCaptureManager> zvRecorderManager;
  unsigned long streamState = KRStreamStateUnknow;
  std::shared_ptr<ZVRtmpsModel> zvRtmpsModel;
  int rtmpIndex = 0;
  std::shared_ptr<ZVRtmpModel> zvRtmpBean;
  std::optional<std::string> phoneStr;
  std::shared_ptr<phoneConfirmView> phoneConfirm;
  std::string startRecoderTime;
  std::string enterTime;
  bool expandDanmu = true;
  bool resumeLive = false;
  // Connected, and no stop sent for the attempt.
  bool isBroadcasting() const { return streamState == KRStreamStateConnected && !stopRequested_; }
  double timeStartRecorder = 0;
  double timeStopRecorder = 0;
  platform::dispatch::Timer rtmpBytesTimer;
  int64_t rtmpBytes = 0;
  // Empty until the first audience report; the summaries then show "0".
  std::optional<std::string> audienceNumberText;
  bool isIllegal = false;
  std::shared_ptr<ZVPortraitIllegalView> illegalView;

  // ---- views of the subclass's layout resource (held by the view tree) ----
  std::weak_ptr<platform::ui::View> controlView;
  std::weak_ptr<platform::ui::View> bottomBtnContainerView;
  std::weak_ptr<platform::ui::Button> btnBack;
  std::weak_ptr<platform::ui::Button> btnLive;
  std::weak_ptr<platform::ui::Button> danmuBtn;
  std::weak_ptr<platform::ui::Label> labSpeed;
  std::weak_ptr<platform::ui::View> danmuView;
  std::weak_ptr<ZVChatView> chatView;
  std::weak_ptr<platform::ui::LayoutConstraint> chatViewHeightContraint;
  std::weak_ptr<platform::ui::LayoutConstraint> chatViewTopContraint;
  std::weak_ptr<platform::ui::Button> expandDanmuBtn;
  std::weak_ptr<platform::ui::View> expandBtnLine;
  std::weak_ptr<platform::ui::ImageView> expandBgImage;
  std::weak_ptr<platform::ui::Label> personNumLab;
  // Kept so the two constraints outlive their priority switches.
  std::shared_ptr<platform::ui::LayoutConstraint> strongChatViewHeightContraint;
  std::shared_ptr<platform::ui::LayoutConstraint> strongChatViewTopContraint;

  // ---- life cycle ----
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- hooks the subclasses extend (call the inherited one first unless replacing it) ----
  virtual void initKR() {}
  virtual void showSuccessToast() {}
  virtual void showTongbuLabel() {}
  virtual void startCountRecorderTime();
  virtual void endCountRecorderTime();
  virtual void liveClick(platform::ui::Control* sender);
  virtual void initChatView();
  virtual void addClickObjectWithPSubStr(const std::string& action);
  // KRCaptureManagerDelegate: called on an engine thread; queues the report to the main thread,
  // where streamStateDidChange handles it. An override calls this first, then queues its own step.
  void captureManager(KRCaptureManager* manager, unsigned long state, int32_t info, bool keep,
                      const std::optional<std::string>& content) override;
  // The main-thread half of a stream report.
  virtual void streamStateDidChange(unsigned long state, int32_t info, bool keep,
                                    const std::optional<std::string>& content);
  // Runs the start after the address list arrived; a screen that must do something first (the
  // portrait screen saves its category) overrides it and runs the continuation only on success.
  virtual void runStartContinuation(std::function<void()> continuation) { continuation(); }
  // ZVChatViewDelegate
  void setPersonNum(const std::string& text, int64_t number) override;
  void danmuNoticationCloseRoom(int64_t code, const std::string& message) override;
  void socketRoomHasIllegal(uint64_t kind, const std::string& content) override;
  void socketRoomIllegalPass(uint64_t kind) override;

  // ---- going live ----
  // Quitting the application while live: with `ask`, the live button's stop question comes up;
  // "关闭" stops the broadcast the usual way and "取消" keeps it (the quit is dropped). Without
  // `ask` (a signal) the broadcast stops at once. `done` runs once the room's close was answered
  // and the stream has stopped, or at the end of "app.quit_timeout_seconds" with what was left
  // unfinished (empty when all was). Asked again while the question is up, the question stays;
  // while a stop for quitting is under way, a further call waits for it. False when nothing is
  // live (quit at once).
  bool stopForQuit(bool ask, std::function<void(const std::string& unfinished)> done);

  // ---- the broadcast in progress ----
  // The screen whose broadcast is under way, from its push's start until the engine reports the
  // push ended (or failed), whether the screen is on the window or not; null when none. Held
  // here, the screen (which owns the engine) lives as long as its broadcast, and a screen that
  // left the window for good ends its broadcast as its stop button would.
  static std::shared_ptr<BaseRecordViewController> broadcastInProgress();
  // The application's end: a broadcast still under way is stopped, as by its stop button.
  static void stopBroadcastInProgress(const char* why);
  // Lets go of the broadcast in progress whatever is left of it: the screen goes once nothing
  // else holds it, and its engine ends the push on its own queue.
  static void releaseBroadcastInProgress();
  // The application's end: a room the platform was told was opened and not yet told was closed
  // (the broadcast ended by an error or the server, its alert or summary still up) is closed, as
  // their buttons would. roomClosesUnderWay() counts the closes sent and not yet answered.
  static void closeRoomLeftOpen();
  static int roomClosesUnderWay();
  // Reachable from its window's root through containers and presentations: on screen, or
  // covered by something it or its stack presented.
  bool isOnWindow();

  // A screen without a capture engine (once the start needs one) cannot go live: says so with
  // a toast and answers true.
  bool refuseStartWithoutEngine();
  // The media libraries a broadcast needs (the encoders, the recording's muxer) open and hold
  // what is called in them; a missing or broken one refuses the start, naming it on screen and
  // in the log, and answers true.
  bool refuseStartWithoutMediaLibraries();
  // The share panel's step before a start is under way; live-button presses wait for it.
  bool shareStepPending = false;
  void backClick(platform::ui::Control* sender);
  void getRtmpsAddress(const std::optional<std::string>& phone);
  bool setAllRtmp(const std::shared_ptr<ZVRtmpsModel>& model);
  bool getCurrentRtmpAddress();
  void startRecorder();
  void stopRecorder();
  // "是否关闭直播？" with "取消" and "关闭"; an error that ends the broadcast takes its place.
  void askStopQuestion(std::function<void()> cancel, std::function<void()> close);
  // The live button's and the end button's question: "关闭" stops the broadcast it asked about,
  // and only while that broadcast is still live (an answer that comes after it ended does nothing).
  void askToStop();
  void startRecorderStatus();
  void clearRecorderStatus();
  void clearCountRecorderTime();
  void addRtmpStateClick(const std::string& page, const std::string& suffix, const platform::Json& extra);

  // ---- chat area and phone overlay ----
  void danmuExpand(platform::ui::Control* sender);
  void danmuClose(platform::ui::Control* sender);
  void phoneConfirmClick(platform::ui::Control* sender);
  void phoneConfirmDismiss(platform::ui::Control* sender);
  void showPhoneConfirmView();
  void textFieldDidBeginEditing(platform::ui::TextField& field) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  void keyboardWillBeHidden(const platform::Notification& notification);

  // ---- stopping, background, network, recordings ----
  void networkChange(unsigned status) override;
  void notifiedWhenAppStateChanged(const platform::Notification& notification);
  void initRtmpBytesTimer();
  void cancelRtmpBytesTimer();
  void getCurrentRtmpBytes();
  void setupAssetsLibrary(const std::string& path);
  void tryRemoveTemporaryVideoFile(const std::string& path);
  void showScreenFrozen();

  // "%lldB/s" or "%lldK/s" for a rate in bytes per second.
  static std::string speedText(int64_t bytesPerSecond);
  // "%.f万" above 9999, else "%lld".
  static std::string onlineText(int64_t count);

  // The summary shown for the current attempt, when there is one.
  std::shared_ptr<platform::ui::View> liveEndView() const { return liveEndView_.lock(); }
  // The documents directory the engine writes recordings into ("file://…/").
  static std::string generatedTemporaryVideoFileURL();
  // Why the engine could not record into that directory (empty when it can).
  static std::string unusableRecordingsFolder();

 protected:
  virtual void initNotification();
  virtual void initViews();
  // "l_camera_%@" for camera screens, "l_screen_%@" for the screen broadcast, nothing else.
  std::optional<std::string> clickEventFormat() const;
  // Seconds since 1970 from the clock the screens use; now() for the live time.
  static double now();
  static std::string currentTimestamp();
  void toast(const std::string& text);
  void showHUD(bool show);
  // A main-queue step after `seconds`, holding this screen weakly.
  void afterDelay(double seconds, std::function<void(BaseRecordViewController&)> step);
  std::shared_ptr<BaseRecordViewController> selfPtr();

 private:
  void beginAttempt();
  void openLiveRoom();
  // failure: the engine's code of what failed (KRStreamErrorCode), named in the message.
  void showStreamErrorAlert(int failure = 0);
  // A failure that ends the broadcast (the room closed by the platform, no address left, the
  // room not opened, the network gone): the stop question goes and the failure is said where
  // the streamer sees it; the stop, which closes the room, follows a second later (once: a stop
  // already sent is not sent again).
  void endOnFailure(const std::string& text);
  // Takes down a stop question that has become moot, running none of its blocks (a quit waiting
  // on it is dropped, as by "取消").
  void dropStopQuestion();
  // Something is up over the screen (a presented screen or alert, a stand-alone alert, a popup
  // on its window): a toast on the screen would be drawn under it.
  bool isCovered();
  // Says a failure over whatever is up: a toast when nothing covers the screen, else an alert
  // on top of what covers it.
  void sayFailure(const std::string& text);
  // An alert with one button over everything that is up: stand-alone alerts are drawn above
  // every window, so while one is up the alert joins them on top.
  void showAlertOnTop(const std::string& title, const std::string& message, std::function<void()> pressed);
  void stopObservingNotifications();
  void onMain(std::function<void(BaseRecordViewController&)> step);
  std::string currentRtmpUrl() const;
  std::string currentRtmpId() const;

  bool isPortrait_ = false;
  // A quit waiting for the broadcast to stop.
  void beginQuitStop(std::function<void(const std::string&)> done);
  void holdBroadcast();
  void letGoOfBroadcast();
  void stopIfLeftTheWindow();
  // A stop was sent for the current attempt (the engine has not reported its end yet).
  bool stopRequested_ = false;
  // While the broadcast is held: how often the screen checks that it is still on the window
  // (a root replaced under a covered screen tells it nothing).
  platform::dispatch::Timer leftWindowWatch_;
  void finishQuitStop(bool timedOut);
  std::function<void(const std::string&)> quitDone_;
  bool quitQuestionUp_ = false;
  ZVCompatibleAlertController::Shown stopQuestion_;
  // Tells the platform the room is closed (the answer is only logged and awaited by a quit),
  // once for the room opened last: a failure's path, the stop that follows it and a late answer
  // of a question all end the same room.
  void closeRoom();
  bool roomCloseSent_ = false;
  bool roomCloseAnswered_ = false;
  // One summary per attempt (a press of the live button and its fail-over): the engine may
  // report 3 after a 4 or a 5, which then only clears the status.
  bool summaryShownForAttempt_ = false;
  bool attemptFailed_ = false;   // a 4 or 5 since the last connected state
  bool failingOver_ = false;     // a 5 moved on to the next address, not yet connected
  // The local file's failure was told once in this attempt: a full disk fails every write
  // after it, and the stop's close once more.
  bool saveFailureShown_ = false;
  std::weak_ptr<platform::ui::View> liveEndView_;
};
