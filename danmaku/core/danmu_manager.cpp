#include "danmaku/core/danmu_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "danmaku/core/danmu_text_decoder.h"
#include "foundation/api/api_config.h"
#include "foundation/api/api_service.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_device_info.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"
#include "protocol/danma_settings.h"
#include "protocol/danma_thread.h"
#include "protocol/danma_util.h"

namespace {

std::mutex gSharedMutex;
std::shared_ptr<ZVDanmuManager> gShared;

const DanmaFunctionTable* library() { return _DanmaUtil::sharedUtil(); }

// Client type of the login: the phone application.
constexpr int kLoginCt = 3;

// A setting in seconds within [low, high]; the fallback when missing or outside.
double secondsSetting(const char* key, double fallback, double low, double high) {
  double seconds = platform::Settings::number(key, fallback);
  if (!(seconds >= low && seconds <= high)) {
    platform::logf("ZVDanmuManager setting %s out of range [%g, %g]: %g s used", key, low, high, fallback);
    return fallback;
  }
  return seconds;
}

// How long the work queue waits for room on the main queue before it passes the next message
// on anyway, so a main thread that ever waits for the work queue is slowed, never deadlocked.
std::chrono::milliseconds mainRoomWait() {
  double seconds = platform::Settings::number("danmaku.queue_wait_seconds", 10.0, 0.1, 3600.0);
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

// The code of a refused login or a local error, as far as it is plain text, for the log.
std::string codeForLog(const std::string& code) {
  std::string shown = code.substr(0, 32);
  for (char& c : shown)
    if (c < 0x20 || c > 0x7e) c = '?';
  return shown;
}

}  // namespace

ZVDanmuManager::ZVDanmuManager()
    : workQueue_(ZVDispatchQueue::initSerialWithLabel("danmaku.manager")), random_(std::random_device{}()) {}

ZVDanmuManager::~ZVDanmuManager() { messages_->close(); }

std::shared_ptr<ZVDanmuManager> ZVDanmuManager::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  if (!gShared) gShared = std::make_shared<ZVDanmuManager>();
  return gShared;
}

void ZVDanmuManager::resetForTests() {
  std::shared_ptr<ZVDanmuManager> old;
  {
    std::lock_guard lock(gSharedMutex);
    old.swap(gShared);
  }
  if (!old) return;
  old->stop();
  old->workQueue_->executeAndWait([] {});
}

// ---------------------------------------------------------------------------------------------
// Public calls (main thread)

void ZVDanmuManager::start() {
  uint64_t session;
  {
    std::lock_guard lock(deliveryMutex_);
    session = ++sessionCounter_;
    liveSession_.store(session);
  }
  execute([session](ZVDanmuManager& self) { self.beginSession(session); });
}

void ZVDanmuManager::stop() {
  {
    std::lock_guard lock(deliveryMutex_);
    liveSession_.store(0);
  }
  // A work queue waiting for room on the main queue drops the stopped session's message now.
  ZVDanmuHandOver::toMain()->wake();
  execute([](ZVDanmuManager& self) { self.endSession(); });
}

void ZVDanmuManager::setDelegate(const std::shared_ptr<ZVDanmuManagerDelegate>& delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = delegate;
}

std::shared_ptr<ZVDanmuManagerDelegate> ZVDanmuManager::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

std::string ZVDanmuManager::chatTextForWire(const std::string& text) {
  if (text.size() <= kChatLimitBytes) return text;
  size_t cut = kChatLimitBytes;
  // text[cut] is the first byte left out: while it continues a sequence, that character
  // started before the cut and goes as a whole.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

int ZVDanmuManager::loginVersion(const std::string& shortVersion) {
  // Rounded to float at each step, as the servers compute it.
  const float version = std::strtof(shortVersion.c_str(), nullptr);
  const float scaled = version * 100.0f;
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
  return static_cast<int>(scaled);
}

void ZVDanmuManager::sendDanmu(const std::string& text) {
  std::string wire = chatTextForWire(text);
  execute([wire](ZVDanmuManager&) { library()->danma_send_chat(wire); });
}

bool ZVDanmuManager::reportIllDanmu(const std::optional<std::string>& suid, const std::optional<std::string>& chatmsgid) {
  if (!suid || !chatmsgid || suid->empty() || chatmsgid->empty()) return false;
  if (suid->size() > kIdLimitBytes || chatmsgid->size() > kIdLimitBytes) {
    platform::logf("ZVDanmuManager report not sent: an id is longer than %zu bytes", kIdLimitBytes);
    return false;
  }
  // Sent from here, so the answer is what happened on the wire: the work queue may be waiting
  // for this very thread, and a link can die between a state read here and a send there.
  if (liveSession_.load() == 0) {
    platform::logf("ZVDanmuManager report not sent: the danmaku session is stopped");
    return false;
  }
  // Another send (a keep-alive, a manager change) may hold the link for a moment: a few short tries,
  // 100 ms at most, before the report is called not sent.
  int sent = -1;
  for (int attempt = 0; attempt < 20 && (sent = library()->danma_report_chat(*suid, *chatmsgid)) != 0; ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (sent != 0) {
    platform::logf("ZVDanmuManager report not sent: the main link is not logged in or cannot take it now");
    return false;
  }
  return true;
}

void ZVDanmuManager::setAdministrator(const std::optional<std::string>& uid, bool isCancel) {
  if (!uid || uid->empty()) return;
  if (uid->size() > kIdLimitBytes) {
    platform::logf("ZVDanmuManager manager change not sent: the uid is longer than %zu bytes", kIdLimitBytes);
    return;
  }
  int group = isCancel ? 1 : 4;
  execute([id = *uid, group](ZVDanmuManager&) { library()->danma_set_admin(id, group); });
}

void ZVDanmuManager::getRankList(int kind) {
  execute([kind](ZVDanmuManager&) { library()->danma_query_rank_list(kind); });
}

uint64_t ZVDanmuManager::getIdentity(int rg, int pg) {
  if (pg == 5) return 2;
  if (rg == 5) return 3;
  if (rg == 2 || rg == 4) return 1;
  return 0;
}

void ZVDanmuManager::setRoomModelForTests(std::shared_ptr<ZVRoomModel> room) {
  workQueue_->executeAndWait([this, room] {
    roomModel_ = room;
    if (room && room->room_id)
      roomId_ = zvDanmuIntValue(room->room_id->forSending());
    else
      roomId_.reset();
  });
}

// ---------------------------------------------------------------------------------------------
// Delegate calls

void ZVDanmuManager::tell(std::optional<ZVDanmuDelegateOp> op,
                          const std::function<void(ZVDanmuManagerDelegate&)>& call) {
  std::lock_guard lock(deliveryMutex_);
  if (gate_ != 0 && gate_ != liveSession_.load()) return;
  auto d = delegate();
  if (!d || (op && !d->answers(*op))) return;
  call(*d);
}

bool ZVDanmuManager::delegateAnswers(ZVDanmuDelegateOp op) const {
  auto d = delegate();
  return d && d->answers(op);
}

void ZVDanmuManager::tellOnMain(std::optional<ZVDanmuDelegateOp> op,
                                std::function<void(ZVDanmuManagerDelegate&)> call) {
  std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
  platform::dispatch::mainQueue().async([weak, op, call = std::move(call), token = ZVDanmuHandOver::toMain()->take()] {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate();
    if (!d || (op && !d->answers(*op))) return;
    call(*d);
  });
}

void ZVDanmuManager::reportStatusText(const std::string& text) {
  tellOnMain(std::nullopt, [text](ZVDanmuManagerDelegate& d) { d.danmuOtherError(text); });
}

void ZVDanmuManager::connectToServerSuccess() {
  platform::logf("ZVDanmuManager connectToServerSuccess");
  tell(std::nullopt, [](ZVDanmuManagerDelegate& d) { d.connectToServerSuccess(); });
}

void ZVDanmuManager::connectToServerFailure() {
  platform::logf("ZVDanmuManager connectToServerFailure");
  tell(std::nullopt, [](ZVDanmuManagerDelegate& d) { d.connectToServerFailure(); });
}

void ZVDanmuManager::senddanmufail(const std::string& text) {
  platform::logf("ZVDanmuManager senddanmufail:%s", text.c_str());
  tell(ZVDanmuDelegateOp::senddanmufail, [&](ZVDanmuManagerDelegate& d) { d.senddanmufail(text); });
}

void ZVDanmuManager::socketKeepLive(const std::string& uc) {
  platform::logf("ZVDanmuManager socketKeepLive uc:%s", uc.c_str());
  tell(ZVDanmuDelegateOp::socketKeepLive, [&](ZVDanmuManagerDelegate& d) { d.socketKeepLive(uc); });
}

void ZVDanmuManager::socketAchieveGiftTitleWithUserName(const std::string& name, const std::string& uid,
                                                        int64_t giftLevel) {
  // The row is made only for a delegate that shows it.
  if (!delegateAnswers(ZVDanmuDelegateOp::socketAchieveGiftTitleWithUserName)) return;
  auto model = std::make_shared<ZVDanMuModel>();
  model->type = kZVDanMuGiftTitle;
  model->userName = name;
  model->suid = uid;
  model->giftLevel = giftLevel;
  tell(ZVDanmuDelegateOp::socketAchieveGiftTitleWithUserName,
       [&](ZVDanmuManagerDelegate& d) { d.socketAchieveGiftTitleWithUserName(name, uid, giftLevel, model); });
}

// ---------------------------------------------------------------------------------------------
// The session on the work queue

void ZVDanmuManager::execute(std::function<void(ZVDanmuManager&)> step) {
  std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
  workQueue_->execute([weak, step = std::move(step)] {
    if (auto self = weak.lock()) step(*self);
  });
}

const char* zvDanmuSessionStateName(ZVDanmuSessionState state) {
  switch (state) {
    case ZVDanmuSessionState::Stopped: return "stopped";
    case ZVDanmuSessionState::AskingRoom: return "asking for the room";
    case ZVDanmuSessionState::Connecting: return "connecting";
    case ZVDanmuSessionState::Unproved: return "up, not yet proved";
    case ZVDanmuSessionState::Proved: return "proved";
    case ZVDanmuSessionState::Paused: return "paused";
  }
  return "?";
}

double ZVDanmuManager::proofMarginSeconds() {
  return std::max(static_cast<double>(danma_keepalive_interval_ns()) / 2e9, 1.0);
}

double ZVDanmuManager::proofSeconds() {
  return 3 * static_cast<double>(danma_keepalive_interval_ns()) / 1e9 + proofMarginSeconds();
}

void ZVDanmuManager::moveTo(ZVDanmuSessionState next, const char* why) {
  ZVDanmuSessionState from = state_.exchange(next);
  if (from == next) return;
  platform::logf("ZVDanmuManager session: %s -> %s (%s)", zvDanmuSessionStateName(from),
                 zvDanmuSessionStateName(next), why);
  // Leaving a pause any other way than at its end (a stop, a new start) cancels it.
  if (from == ZVDanmuSessionState::Paused) cancelBackoff();
  if (next == ZVDanmuSessionState::Proved) {
    startNewRound();
    outage_ = backTold_ = false;
  }
}

void ZVDanmuManager::startNewRound() {
  reconnectCount_ = 0;
  backoffRound_ = 0;
  pausedRound_ = false;
}

double ZVDanmuManager::firstPauseSeconds() {
  return secondsSetting("danmaku.relogin_backoff_seconds", 10.0, 0.0, 86400.0);
}

bool ZVDanmuManager::attemptCarriedChat() const {
  if (firstDeliveryNs_ == 0) return false;
  const int64_t span = lastDeliveryNs_ - firstDeliveryNs_;
  const int64_t quiet = danma_monotonic_ns() - lastDeliveryNs_;
  // A server that fell silent is ended by its deadlines two intervals or more after its last
  // answer; one that closes while it carries chat has answered within the last interval.
  return span > platform::dispatch::secondsToNanos(firstPauseSeconds()).count() &&
         quiet <= danma_keepalive_interval_ns() * 3 / 2;
}

void ZVDanmuManager::beginSession(uint64_t session) {
  session_ = session;
  isStop_ = false;
  isInit_ = false;
  // Every start begins with a clean count, also after a session that ended given up.
  reconnectCount_ = 0;
  backoffRound_ = 0;
  pausedRound_ = false;
  roomErrorShown_ = false;
  outage_ = backTold_ = false;
  cancelBackoff();
  loggedIn_.store(false);
  reportStatusText(kConnectingText);
  requestRoomServers();
}

void ZVDanmuManager::endSession() {
  isStop_ = true;
  moveTo(ZVDanmuSessionState::Stopped, "stopped");
  cancelBackoff();
  disconnect();
  // Also a stop in an outage whose last login never reached a server: the chat's failure notice
  // ends with it, so the next start's outages and returns are told afresh.
  if (isInit_ || outage_) tellOnMain(std::nullopt, [](ZVDanmuManagerDelegate& d) { d.connectServerDisconnect(); });
  isInit_ = false;
  outage_ = backTold_ = false;
}

void ZVDanmuManager::disconnect() {
  loggedIn_.store(false);
  disconnectLibrary();
}

void ZVDanmuManager::disconnectLibrary() {
  attemptLive_ = false;
  // The dispatcher may be waiting for room on this queue; the disconnect joins it.
  messages_->close();
  library()->danma_disconnect();
}

void ZVDanmuManager::requestRoomServers() {
  if (isStop_) {
    platform::logf("dan is stop");
    return;
  }
  roomModel_.reset();
  serverIndex_ = -1;
  moveTo(ZVDanmuSessionState::AskingRoom, "the room's servers are asked for");
  uint64_t session = session_;
  std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
  // The API client and the session store belong to the main thread.
  platform::dispatch::mainQueue().async([weak, session] {
    ZVAPIService::getMyRoom([weak, session](bool ok, const std::string&, const ZVAPIData& payload) {
      auto self = weak.lock();
      if (!self) return;
      RoomAnswer answer;
      auto room = payload.model<ZVRoomModel>();
      answer.isNull = ok && !room && (payload.isNil() || (payload.json() && payload.json()->is_null()));
      answer.usable = ok && room && room->servers && !room->servers->empty();
      if (answer.usable) {
        answer.room = room;
        auto user = ZVSessionStore::sharedInstance().userModel();
        answer.credentials.username = user ? zvForSending(user->username) : "";
        answer.credentials.pwd = user ? user->pwd.value_or("") : "";
        answer.credentials.deviceId = ZVDeviceInfo::persistentDeviceUUID();
        answer.credentials.envFlag = ZVAPIConfig::signMode() == 2 ? 1 : 0;
        answer.credentials.aver = loginVersion(ZVAPIConfig::shortVersion());
      }
      self->execute([session, answer](ZVDanmuManager& m) { m.onRoomAnswer(session, answer); });
    });
  });
}

void ZVDanmuManager::scheduleRoomServersRequest() {
  uint64_t session = session_;
  execute([session](ZVDanmuManager& self) {
    if (session == self.session_) self.requestRoomServers();
  });
}

void ZVDanmuManager::onRoomAnswer(uint64_t session, const RoomAnswer& answer) {
  // An answer to a request of an earlier session would log in twice.
  if (session != session_) {
    platform::logf("ZVDanmuManager room answer of an earlier start dropped");
    return;
  }
  // An answer already on its way when the pause began waits for it: the pause's end asks again.
  if (state_.load() == ZVDanmuSessionState::Paused) {
    platform::logf("ZVDanmuManager room answer during the pause dropped: the room is asked for again after it");
    return;
  }
  if (!answer.usable) {
    if (answer.isNull) platform::logf("get room is null");
    // Shown once for a run of failed requests; each one counts as an error of the round, so
    // the room is asked for again, after the back-off once six errors are in a row.
    if (!roomErrorShown_) reportStatusText(kRoomErrorText);
    roomErrorShown_ = true;
    countError(false);
    return;
  }
  roomErrorShown_ = false;
  roomModel_ = answer.room;
  credentials_ = answer.credentials;
  if (pausedRound_) {
    // The round after a pause tries each server of the list once before the next pause.
    pausedRound_ = false;
    int servers = static_cast<int>(std::min<size_t>(roomModel_->servers->size(), 6));
    reconnectCount_ = std::max(reconnectCount_, 6 - servers);
  }
  connect();
  updateShowTime();
}

void ZVDanmuManager::connect() {
  if (isStop_) {
    platform::logf("danmu is stop");
    return;
  }
  serverIndex_ += 1;
  size_t count = roomModel_ && roomModel_->servers ? roomModel_->servers->size() : 0;
  if (serverIndex_ < 0 || static_cast<size_t>(serverIndex_) >= count) {
    serverIndex_ = -1;
    // No attempt is under way until the room answers: what the last one still delivers is old.
    attemptLive_ = false;
    moveTo(ZVDanmuSessionState::AskingRoom, "the list is used up");
    scheduleRoomServersRequest();
    return;
  }
  const auto& server = (*roomModel_->servers)[static_cast<size_t>(serverIndex_)];
  std::string ip = server ? server->ip.value_or("") : "";
  int port = server ? static_cast<int>(static_cast<unsigned>(longLongValueOf(server->port))) : 0;
  // Messages of earlier attempts are dropped from here on; this one's count once the library
  // has taken its login (they are handled on this queue, so only after this step).
  uint64_t attempt = ++attempt_;
  attemptLive_ = false;
  firstDeliveryNs_ = lastDeliveryNs_ = 0;
  loggedIn_.store(false);
  mainUp_ = groupUp_ = false;
  moveTo(ZVDanmuSessionState::Connecting, "logging in");
  uint64_t session = session_;
  const DanmaFunctionTable* table = library();
  if (!isInit_) {
    isInit_ = true;
    // A failed first connect leaves the library's client allocated: clear it first.
    disconnectLibrary();
    messages_->open();
    std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
    uint64_t era = ++era_;
    table->danma_set_callback([weak, gate = messages_, session, era](int code, const std::string& text) {
      uint32_t login = danma_delivery_generation();
      // The reader's bound goes on through here: while the work queue is full the dispatcher
      // waits, and the library's reader behind it; the next disconnect lets it go.
      if (!gate->waitForRoom()) return;
      auto self = weak.lock();
      if (!self) return;
      self->execute([session, era, login, code, text, token = gate->take()](ZVDanmuManager& m) {
        m.onLibraryMessage(session, era, login, ZVDanmuSocketMessage(code, text));
      });
    });
    int roomId = roomModel_->room_id ? zvDanmuIntValue(roomModel_->room_id->forSending()) : 0;
    roomId_ = roomId;
    table->danma_init(credentials_.username, credentials_.pwd, roomId, credentials_.deviceId, kLoginCt,
                      credentials_.envFlag, credentials_.aver);
    if (table->danma_connect(ip, port) != 0) {
      // Counted here, once; nothing the failed connect queued is delivered.
      platform::logf("ZVDanmuManager login at %s:%d failed", ip.c_str(), port);
      isInit_ = false;
      disconnectLibrary();
      execute([session, attempt](ZVDanmuManager& m) { m.onFailedAttempt(session, attempt); });
      return;
    }
  } else {
    platform::logf("relogin ip:%s prot:%d", ip.c_str(), port);
    if (table->danma_reconnect(ip, port) != 0) {
      // Counted here, once: the library's own error for it belongs to no live attempt.
      platform::logf("ZVDanmuManager relogin at %s:%d failed", ip.c_str(), port);
      execute([session, attempt](ZVDanmuManager& m) { m.onFailedAttempt(session, attempt); });
      return;
    }
  }
  attemptLogin_ = danma_generation();
  attemptLive_ = true;
}

void ZVDanmuManager::updateShowTime() {
  auto room = roomModel_;
  if (room && room->show_status && room->show_status->intValue() == 1 && room->show_time) {
    ZVNumber showTime = *room->show_time;
    tellOnMain(ZVDanmuDelegateOp::startShowingShowTime,
               [showTime](ZVDanmuManagerDelegate& d) { d.startShowingShowTime(showTime); });
  } else {
    tellOnMain(ZVDanmuDelegateOp::endShowingShowTime, [](ZVDanmuManagerDelegate& d) { d.endShowingShowTime(); });
  }
}

void ZVDanmuManager::onLibraryMessage(uint64_t session, uint64_t era, uint32_t login,
                                      const ZVDanmuSocketMessage& message) {
  if (session != session_ || isStop_ || session != liveSession_.load()) return;
  // Of an earlier attempt: the library drops what it still holds at a re-login, and so do we.
  if (era != era_ || !attemptLive_ || login != attemptLogin_) return;
  // The screen's bound: the next message waits while the main queue holds its limit of danmaku
  // work; a stop ends the wait, and so does the queue wait's time.
  auto deadline = std::chrono::steady_clock::now() + mainRoomWait();
  ZVDanmuHandOver::toMain()->waitForRoom([this, session, deadline] {
    return session != liveSession_.load() || std::chrono::steady_clock::now() >= deadline;
  });
  if (session != liveSession_.load()) return;
  gate_ = session;
  handleSocketMessage(message);
  gate_ = 0;
}

void ZVDanmuManager::onFailedAttempt(uint64_t session, uint64_t attempt) {
  if (session != session_ || isStop_ || session != liveSession_.load() || attempt != attempt_) return;
  gate_ = session;
  handleError();
  gate_ = 0;
}

void ZVDanmuManager::handleError() {
  // Whatever the state: the attempt's links are broken, nothing goes out on them.
  loggedIn_.store(false);
  switch (state_.load()) {
    case ZVDanmuSessionState::Connecting:
    case ZVDanmuSessionState::Unproved:
      if (attemptCarriedChat()) {
        // A server that ends its sessions on a schedule: what it carried counts, not its end.
        platform::logf("ZVDanmuManager the session carried chat until its end: its end begins a new round");
        startNewRound();
      }
      countError(true);
      return;
    case ZVDanmuSessionState::Proved:
    // Outside a session the error policy applies as it is (the next connect finds the stop).
    case ZVDanmuSessionState::Stopped:
      countError(true);
      return;
    case ZVDanmuSessionState::AskingRoom:
    case ZVDanmuSessionState::Paused:
      // The attempt's failure was counted when the state left it; a pause still ends in a login.
      return;
  }
}

void ZVDanmuManager::countError(bool linkError) {
  if (linkError) {
    connectToServerFailure();
    // Also after the back line: the chat is down again, and its return is told again.
    outage_ = true;
    backTold_ = false;
  }
  if (reconnectCount_ <= 4) {
    reconnectCount_ += 1;
    // The next server, or the room again once the list is used up.
    if (linkError) {
      connect();
    } else {
      scheduleRoomServersRequest();
    }
    return;
  }
  // Six errors in a row: the next round starts from the room after a pause, so a dead room
  // neither spins nor goes quiet.
  reconnectCount_ = 6;
  scheduleBackoff();
}

void ZVDanmuManager::noteLinkUp(int link) {
  if (state_.load() != ZVDanmuSessionState::Connecting) return;
  (link == kZVDanmuMainLink ? mainUp_ : groupUp_) = true;
  if (!mainUp_ || !groupUp_) return;
  moveTo(ZVDanmuSessionState::Unproved, "both links logged in");
  uint64_t session = session_, attempt = attempt_;
  std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
  workQueue_->executeAfterDelay(
      [weak, session, attempt] {
        if (auto self = weak.lock()) self->onProofDue(session, attempt);
      },
      platform::dispatch::secondsToNanos(proofSeconds()).count());
}

void ZVDanmuManager::onProofDue(uint64_t session, uint64_t attempt) {
  if (session != session_ || attempt != attempt_ || state_.load() != ZVDanmuSessionState::Unproved) return;
  // A link that ended has lost its login in the library before its end is queued here: its end
  // decides, however late it is delivered.
  int64_t untilIdle = 0;
  if (!danma_links_up(attemptLogin_) || !danma_main_idle_state(attemptLogin_, &untilIdle, nullptr)) {
    platform::logf("ZVDanmuManager session not proved: a link ended, its end is on the way");
    return;
  }
  // A server that answered the keep-alives so far and then fell silent still holds the link
  // until the deadline its last answer set: the session is judged only past it.
  platform::logf("ZVDanmuManager session at its proof point: judged once both links outlast the main link's "
                 "deadline in %.1f s",
                 static_cast<double>(untilIdle) / 1e9);
  scheduleProofCheck(session, attempt, untilIdle);
}

void ZVDanmuManager::scheduleProofCheck(uint64_t session, uint64_t attempt, int64_t afterNs) {
  std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
  workQueue_->executeAfterDelay(
      [weak, session, attempt] {
        if (auto self = weak.lock()) self->onProofCheck(session, attempt);
      },
      afterNs + platform::dispatch::secondsToNanos(proofMarginSeconds()).count());
}

void ZVDanmuManager::onProofCheck(uint64_t session, uint64_t attempt) {
  if (session != session_ || attempt != attempt_ || state_.load() != ZVDanmuSessionState::Unproved) return;
  int64_t untilIdle = 0, receipt = 0;
  if (!danma_links_up(attemptLogin_) || !danma_main_idle_state(attemptLogin_, &untilIdle, &receipt)) {
    platform::logf("ZVDanmuManager session not proved: a link ended, its end is on the way");
    return;
  }
  const int64_t sinceReceipt = danma_monotonic_ns() - receipt;
  if (sinceReceipt > danma_keepalive_interval_ns()) {
    // The main server has said nothing for longer than an interval: it may have fallen silent,
    // and the deadline its last answer set is still ahead. Looked at again past the deadline
    // that stands now.
    platform::logf("ZVDanmuManager session not yet proved: nothing on the main link for %.1f s",
                   static_cast<double>(sinceReceipt) / 1e9);
    scheduleProofCheck(session, attempt, untilIdle);
    return;
  }
  moveTo(ZVDanmuSessionState::Proved, "both links outlasted the deadlines standing at the proof point");
  tell(std::nullopt, [](ZVDanmuManagerDelegate& d) { d.connectionLasted(); });
}

void ZVDanmuManager::scheduleBackoff() {
  if (isStop_) return;
  uint64_t token = ++backoffToken_;
  uint64_t session = session_;
  // Doubling from the first pause at every round that ends given up, up to the longest; then up
  // to a quarter more at random, also at the longest, so that many clients of one room cut by
  // one outage do not come back at the same moment.
  double first = firstPauseSeconds();
  double longest = std::max(first, secondsSetting("danmaku.relogin_backoff_max_seconds", 300.0, 0.0, 86400.0));
  double seconds = std::min(longest, first * std::ldexp(1.0, std::min(backoffRound_, 30)));
  seconds *= std::uniform_real_distribution<double>(1.0, 1.25)(random_);
  backoffRound_ += 1;
  platform::logf("ZVDanmuManager %d errors in a row: asking for the room again in %.3f s", reconnectCount_, seconds);
  moveTo(ZVDanmuSessionState::Paused, "six failures in a row");
  // The attempt the pause ends goes with it, both links: a group link that outlived its main
  // link would go on showing chat under the failure notice for the whole pause, and the pause's
  // end logs in afresh anyway.
  if (isInit_) {
    platform::logf("ZVDanmuManager the pause closes the last attempt's links");
    isInit_ = false;
    disconnect();
  }
  std::weak_ptr<ZVDanmuManager> weak = weak_from_this();
  workQueue_->executeAfterDelay(
      [weak, session, token] {
        if (auto self = weak.lock()) self->onBackoff(session, token);
      },
      platform::dispatch::secondsToNanos(seconds).count());
}

void ZVDanmuManager::cancelBackoff() { ++backoffToken_; }

void ZVDanmuManager::onBackoff(uint64_t session, uint64_t token) {
  if (state_.load() != ZVDanmuSessionState::Paused || token != backoffToken_ || session != session_ || isStop_)
    return;
  reconnectCount_ = 0;
  pausedRound_ = true;
  platform::logf("ZVDanmuManager pause over: asking for the room again");
  requestRoomServers();
}

void ZVDanmuManager::handleSocketMessage(const ZVDanmuSocketMessage& message) {
  ZVDanmuTextDecoder decoder;
  decoder.parse(message.data());
  std::string type = decoder.getItem("type");
  platform::logLevelf(platform::LogLevel::Debug, "ZVDanmuManager message %s on link %d", type.c_str(), message.type());
  if (type == "error") {
    // The code is not acted on, but a refused login says why only through it.
    platform::logf("ZVDanmuManager error code %s on the %s link", codeForLog(decoder.getItem("code")).c_str(),
                   message.type() == kZVDanmuMainLink ? "main" : "group");
    handleError();
    return;
  }
  // Neither a login answer, nor room lines, nor a keep-alive answer prove the session: a
  // server may answer all of them and still end a link moments later. Only lasting does. But the
  // chat is back for the person as soon as it flows again: its first line (or the main server's
  // first keep-alive answer) after an outage says so, ahead of the line itself. That holds from
  // the main link's login on, before the group link's too: a line shown is chat that came back,
  // and the end of the attempt that carried it is a new outage with its own notice.
  lastDeliveryNs_ = danma_monotonic_ns();
  if (firstDeliveryNs_ == 0) firstDeliveryNs_ = lastDeliveryNs_;
  if (type == "loginres") noteLinkUp(message.type());
  const bool flows = type == "chatmsg" || type == "chatmessage" || (type == "keeplive" && message.type() == kZVDanmuMainLink);
  const ZVDanmuSessionState state = state_.load();
  const bool attemptUp = state == ZVDanmuSessionState::Unproved || (state == ZVDanmuSessionState::Connecting && mainUp_);
  if (flows && outage_ && !backTold_ && attemptUp) {
    backTold_ = true;
    platform::logf("ZVDanmuManager chat flows again after an outage");
    tell(std::nullopt, [](ZVDanmuManagerDelegate& d) { d.chatBack(); });
  }
  interpret(type, message.type(), decoder);
}
