#pragma once
// The process-wide link between the application and its room's danmaku servers. It asks the
// platform for the room's server list, logs in through the protocol library, logs in again to
// the next server after every error (asking for the room again when the list is used up, and
// after six errors in a row only after a back-off; after a back-off, one walk over the list
// ends in the next, longer one), passes the streamer's requests to the
// library, and turns every delivered message into one call of its delegate.
//
// The session's life is one state (ZVDanmuSessionState) whose transitions all go through
// moveTo(): asking for the room, connecting, up but not yet proved, proved, paused, stopped. A
// link that ends moves it at once, whatever ended the link. A session is proved only by having
// lasted: both links up and error-free past every deadline of the main link that stood at its
// proof point (unanswered keep-alives, silence on both links) plus a margin, with the main
// server heard from within the last keep-alive interval, so no deadline that can end it is
// still ahead; until then its end counts as a failure for the back-off, unless its links
// carried chat for longer than the first pause right up to its end (a server that ends sessions
// on a schedule): that end, like a proved session's, is the first failure of a new round. A
// pause closes the attempt it ends (both links: nothing is delivered during it) and always ends
// in a new login; only a stop or a new start cancels it. After a failure the
// delegate hears chatBack() with the first chat line (or keep-alive answer) of a later attempt
// whose main link has logged in, once until the next failure, and connectionLasted() when a
// session is proved.
//
// Threads: every public call is made on the main thread and returns at once. The session
// state lives on one serial executor (workQueue), which makes every library call that opens or
// closes a link, sends the requests, and interprets the delivered messages in arrival order,
// so the main thread never waits for the network or for the other threads (a report goes out
// at once or not at all). A start queues behind the last stop's disconnect; after stop() returns no
// message from before it reaches the delegate. The reader's bound ("danmaku.queue_limit")
// holds through here: while the work queue holds that many library messages the dispatcher
// waits (until the next disconnect), and while the main queue holds that many pieces of danmaku
// work the work queue waits before the next message (until a stop, or a queue wait's time).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "danmaku/core/danmu_manager_delegate.h"
#include "danmaku/core/danmu_manager_handover.h"
#include "danmaku/core/danmu_socket_message.h"
#include "foundation/api/models.h"
#include "foundation/dispatch/zv_dispatch_queue.h"

class ZVDanmuTextDecoder;

enum class ZVDanmuSessionState {
  Stopped,     // no start, or stopped
  AskingRoom,  // the room's server list is asked for
  Connecting,  // a login is under way: not both links have answered it
  Unproved,    // both links up, not yet for long enough to count as good
  Proved,      // both links up for longer than anything that could end them: counts start anew
  Paused,      // the back-off after six failures in a row; it ends in asking for the room
};
const char* zvDanmuSessionStateName(ZVDanmuSessionState state);

class ZVDanmuManager : public std::enable_shared_from_this<ZVDanmuManager> {
 public:
  static constexpr const char* kConnectingText = "正在连接弹幕服务器...";
  static constexpr const char* kRoomErrorText = "请求弹幕连接数据错误，请稍候重试！";
  // Longest chat text the library sends, in bytes; longer texts are cut before a character.
  static constexpr size_t kChatLimitBytes = 998;
  // Longest uid or chat message id a request carries; longer ones send nothing.
  static constexpr size_t kIdLimitBytes = 64;

  static std::shared_ptr<ZVDanmuManager> sharedInstance();
  // Tests: stops the shared manager, waits for its work queue and makes a new one.
  static void resetForTests();

  void start();
  void stop();
  void setDelegate(const std::shared_ptr<ZVDanmuManagerDelegate>& delegate);  // held weakly
  std::shared_ptr<ZVDanmuManagerDelegate> delegate() const;

  void sendDanmu(const std::string& text);
  // Sends the report at once from the calling thread, never waiting: true only when it went on
  // the wire of a logged-in main link of a session no stop() has ended. Nothing is sent
  // without both ids or when one is longer than kIdLimitBytes.
  bool reportIllDanmu(const std::optional<std::string>& suid, const std::optional<std::string>& chatmsgid);
  // Group 1 removes a room manager, 4 appoints one.
  void setAdministrator(const std::optional<std::string>& uid, bool isCancel);
  void getRankList(int kind);
  // 2 when pg is 5; else 3 when rg is 5; else 1 when rg is 2 or 4; else 0.
  static uint64_t getIdentity(int rg, int pg);

  // Interprets one delivered message. Runs on the work queue.
  void handleSocketMessage(const ZVDanmuSocketMessage& message);

  // Role code of the violation notices, from the main link's login answer.
  uint64_t illIdenType() const { return illIdenType_.load(); }
  // The main link of the current login attempt has answered its login.
  bool isLoggedIn() const { return loggedIn_.load(); }
  ZVDanmuSessionState sessionState() const { return state_.load(); }
  // When a session's proof begins, from the login of its second link: once three keep-alives
  // have been answered, plus proofMarginSeconds() (off the keep-alive cadence, so it never
  // coincides with the end of a server that falls silent after one of its answers). The
  // session is then checked past the main link's deadline as it stood at that point (plus the
  // margin), and proved only when both links are up and the main link received something
  // within the last keep-alive interval; otherwise it is checked again past the deadline that
  // stands then. So no deadline set before the check can end a proved session.
  static double proofSeconds();
  // Half a keep-alive interval, at least a second: the slack after a deadline within which the
  // library has marked a link that the deadline ended as down.
  static double proofMarginSeconds();
  const std::shared_ptr<ZVDispatchQueue>& workQueue() const { return workQueue_; }

  // The text as the library receives it: at most kChatLimitBytes, never cut inside a UTF-8
  // sequence.
  static std::string chatTextForWire(const std::string& text);
  // The application version as the login sends it: the short version as a float times 100 in
  // single precision, truncated ("2.1" gives 209; the servers check this exact value).
  static int loginVersion(const std::string& shortVersion);

  // Tests: the room whose id "rss" is compared with, as a server list would set it.
  void setRoomModelForTests(std::shared_ptr<ZVRoomModel> room);

  ZVDanmuManager();
  ~ZVDanmuManager();
  ZVDanmuManager(const ZVDanmuManager&) = delete;
  ZVDanmuManager& operator=(const ZVDanmuManager&) = delete;

 private:
  struct Credentials {
    std::string username;
    std::string pwd;
    std::string deviceId;
    int envFlag = 0;
    int aver = 0;
  };
  struct RoomAnswer {
    bool usable = false;
    bool isNull = false;
    std::shared_ptr<ZVRoomModel> room;
    Credentials credentials;
  };

  // Work-queue steps of a session.
  void beginSession(uint64_t session);
  void endSession();
  void requestRoomServers();
  void scheduleRoomServersRequest();
  void onRoomAnswer(uint64_t session, const RoomAnswer& answer);
  void connect();
  void disconnect();
  void updateShowTime();
  void reportStatusText(const std::string& text);
  void onLibraryMessage(uint64_t session, uint64_t era, uint32_t login, const ZVDanmuSocketMessage& message);
  void onFailedAttempt(uint64_t session, uint64_t attempt);
  // The one place the session's state changes (logged, so each transition can be followed).
  void moveTo(ZVDanmuSessionState next, const char* why);
  // A link of the current attempt ended (or its login failed): while an attempt is under way or
  // up, that attempt has failed and is counted; in any other state it only marks the links down.
  void handleError();
  void disconnectLibrary();
  // One more error of the round: a link's (told to the delegate, the next server follows) or a
  // failed room request (the room is asked for again); the sixth in a row starts the back-off.
  void countError(bool linkError);
  void noteLinkUp(int link);
  void onProofDue(uint64_t session, uint64_t attempt);
  // Checks the proof after the deadline that stood at the proof point (or at the last check).
  void scheduleProofCheck(uint64_t session, uint64_t attempt, int64_t afterNs);
  void onProofCheck(uint64_t session, uint64_t attempt);
  // The error count and the back-off begin afresh: the next failure is the first of a round.
  void startNewRound();
  // The first pause of the back-off ("danmaku.relogin_backoff_seconds").
  static double firstPauseSeconds();
  // The attempt's links delivered for longer than the first pause and were still delivering when
  // it ended (within an interval and a half): its end is a server's choice, not a dead server.
  bool attemptCarriedChat() const;
  void scheduleBackoff();
  void cancelBackoff();
  void onBackoff(uint64_t session, uint64_t token);
  void execute(std::function<void(ZVDanmuManager&)> step);

  // Interpretation (danmu_manager_messages.cpp).
  void interpret(const std::string& type, int link, ZVDanmuTextDecoder& decoder);
  void readChatLine(ZVDanmuTextDecoder& decoder, const std::string& content);
  void readRankList(ZVDanmuTextDecoder& decoder);
  void readRoomState(ZVDanmuTextDecoder& decoder, int link);
  void answerOwnLine(ZVDanmuTextDecoder& decoder, const std::string& content);

  // Delegate pass-throughs that log first.
  void connectToServerSuccess();
  void connectToServerFailure();
  void senddanmufail(const std::string& text);
  void socketKeepLive(const std::string& uc);
  void socketAchieveGiftTitleWithUserName(const std::string& name, const std::string& uid, int64_t giftLevel);

  // Calls the delegate on the work queue when one is set (and answers an optional operation),
  // unless the message being handled belongs to a session that has been stopped.
  void tell(std::optional<ZVDanmuDelegateOp> op, const std::function<void(ZVDanmuManagerDelegate&)>& call);
  bool delegateAnswers(ZVDanmuDelegateOp op) const;
  // The same on the main thread, in the order the work queue asks.
  void tellOnMain(std::optional<ZVDanmuDelegateOp> op, std::function<void(ZVDanmuManagerDelegate&)> call);

  const std::shared_ptr<ZVDispatchQueue> workQueue_;

  // Main thread.
  uint64_t sessionCounter_ = 0;

  // Shared: the session the main thread last started and has not stopped (0: none). Written
  // under deliveryMutex_, so once stop() returns no delegate call of the old session runs.
  std::atomic<uint64_t> liveSession_{0};
  mutable std::recursive_mutex deliveryMutex_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<ZVDanmuManagerDelegate> delegate_;
  // Library messages handed to the work queue and not yet handled.
  const std::shared_ptr<ZVDanmuHandOver> messages_ = std::make_shared<ZVDanmuHandOver>();
  std::atomic<uint64_t> illIdenType_{0};
  std::atomic<bool> loggedIn_{false};
  // Written on the work queue only (by moveTo).
  std::atomic<ZVDanmuSessionState> state_{ZVDanmuSessionState::Stopped};

  // Work queue only.
  uint64_t session_ = 0;
  // Login attempts so far. A message belongs to the attempt when it comes through the callback
  // of the current era (one per library connect) with the library's login of the attempt.
  uint64_t attempt_ = 0;
  uint64_t era_ = 0;
  uint32_t attemptLogin_ = 0;
  bool attemptLive_ = false;     // the library took the attempt's login; its messages count
  uint64_t gate_ = 0;  // session of the message or step being handled; 0: not gated
  bool isStop_ = true;
  bool isInit_ = false;
  std::shared_ptr<ZVRoomModel> roomModel_;
  int serverIndex_ = -1;
  int reconnectCount_ = 0;
  std::optional<int> roomId_;  // the room the library logged in to
  Credentials credentials_;
  uint64_t backoffToken_ = 0;
  int backoffRound_ = 0;  // back-offs since the last good session: each pause doubles
  // After a pause the round is one walk over the room's list (at most six attempts).
  bool pausedRound_ = false;
  bool roomErrorShown_ = false;
  bool mainUp_ = false;  // the links of the current attempt that answered their login (Connecting)
  bool groupUp_ = false;
  bool outage_ = false;    // a failure was told and no session has been proved since
  bool backTold_ = false;  // chatBack() was told since the last failure
  // The attempt's first and last delivered message other than an error (danma_monotonic_ns);
  // 0: none yet.
  int64_t firstDeliveryNs_ = 0;
  int64_t lastDeliveryNs_ = 0;
  std::mt19937 random_;
};
