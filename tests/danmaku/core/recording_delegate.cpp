/*
 * Turns each delegate callback into one text line, built from fixed encodings of its arguments and
 * tagged with whether it came on the main thread, and appends it to a mutex-guarded list. Readers
 * such as calls, texts, count, find and chatRows take a copy under the lock and then work on that
 * copy unlocked. Each append wakes waitFor through a condition variable. Callbacks that carry
 * models or rank lists store them under the same lock before their line is added, so a test that
 * sees the line can read the stored value.
 */
#include "tests/danmaku/core/recording_delegate.h"

#include "danmaku/core/danmu_connection_notice.h"

#include "platform/base/settings.h"
#include "platform/dispatch/queue.h"

namespace {

// Short encoders: b writes true or false, n a signed number and u an unsigned one.
std::string b(bool v) { return v ? "true" : "false"; }
std::string n(int64_t v) { return std::to_string(v); }
std::string u(uint64_t v) { return std::to_string(v); }

// Puts ", " between parts with none leading; an empty list gives an empty string.
std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// Leaves out empty strings, so model lines list only the fields that are set.
void field(std::string& out, const char* name, const std::string& v) {
  if (!v.empty()) out += std::string(" ") + name + ":" + RecordingDelegate::quote(v);
}

}  // namespace

// Encodes the text as a JSON string literal, so quotes and backslashes inside it are escaped and
// each argument stays one token.
std::string RecordingDelegate::quote(const std::string& text) { return platform::Json(text).dump(); }

// A null model prints "null". type is always printed, while zero levels and a zero identity are
// left out; a type-1 row named a prints {type:1 userName:"a"}.
std::string RecordingDelegate::model(const ZVDanMuModelPtr& m) {
  if (!m) return "null";
  std::string out = "{type:" + n(m->type);
  field(out, "userName", m->userName);
  field(out, "suid", m->suid);
  field(out, "content", m->content);
  field(out, "rankName", m->rankName);
  if (m->giftLevel) out += " giftLevel:" + n(m->giftLevel);
  if (m->userLevel) out += " userLevel:" + n(m->userLevel);
  if (m->identity) out += " identity:" + u(m->identity);
  return out + "}";
}

// Absent optional fields print as "", so absent and empty read the same. The separator test is
// size above 1 because out already holds "[".
std::string RecordingDelegate::ranks(const ZVRankList& list) {
  std::string out = "[";
  for (const auto& r : list) {
    if (out.size() > 1) out += ", ";
    out += "{uid:" + quote(r->uid.value_or("")) + " nickname:" + quote(r->nickname.value_or("")) +
           " strength:" + quote(r->strength.value_or("")) + " gold:" + quote(r->gold.value_or("")) +
           " level:" + quote(r->level.value_or("")) + " rs:" + quote(r->rs.value_or("")) +
           " icon:" + quote(r->icon.value_or("")) + "}";
  }
  return out + "]";
}

// The thread is read at the moment of the call, so onMain records the thread the manager called
// the delegate on.
void RecordingDelegate::add(std::string text) {
  std::lock_guard lock(mutex_);
  calls_.push_back({std::move(text), platform::dispatch::isMainThread()});
  changed_.notify_all();
}

std::vector<RecordedCall> RecordingDelegate::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers never hold the lock while they read.
  return calls_;
}

std::vector<std::string> RecordingDelegate::texts() const {
  std::vector<std::string> out;
  for (auto& c : calls()) out.push_back(c.text);
  return out;
}

// A fresh notice replays the whole call sequence from its starting state on each call, so the rows
// do not depend on earlier calls to chatRows.
std::vector<std::string> RecordingDelegate::chatRows(bool withChat) const {
  ZVDanmuConnectionNotice notice;
  std::vector<std::string> rows;
  for (const auto& call : texts()) {
    const char* line = call == "connectToServerSuccess()"   ? notice.onSuccess()
                       : call == "connectToServerFailure()" ? notice.onFailure()
                       : call == "chatBack()"               ? notice.onChatBack()
                       : call == "connectionLasted()"       ? notice.onLasted()
                                                            : nullptr;
    // A call that is not one of the four connection calls, or a null line from the notice, adds no
    // row.
    if (line) rows.emplace_back(line);
    static const std::string kRead = "socketDanmuDidRead(\"";
    // Takes the text from after the opening quote up to the next quote: socketDanmuDidRead("hi",
    // "7", ...) gives chat:hi.
    if (withChat && call.rfind(kRead, 0) == 0)
      rows.push_back("chat:" + call.substr(kRead.size(), call.find('"', kRead.size()) - kRead.size()));
  }
  return rows;
}

// Also empties models and rankLists, so a cleared recorder holds nothing from earlier calls.
void RecordingDelegate::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  models.clear();
  rankLists.clear();
}

int RecordingDelegate::count(const std::string& prefix) const {
  int k = 0;
  // rfind at position 0 is a starts-with test.
  for (auto& c : calls()) k += c.text.rfind(prefix, 0) == 0 ? 1 : 0;
  return k;
}

// The index points into a snapshot; later calls only append, so it stays valid until clear.
int RecordingDelegate::find(const std::string& prefix, size_t from) const {
  auto all = calls();
  for (size_t i = from; i < all.size(); ++i)
    if (all[i].text.rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

// The condition runs without the lock, because it usually calls calls(), which takes the same
// non-recursive mutex. Each wait lasts at most 20 ms, so the condition is checked again even when
// no call arrives.
bool RecordingDelegate::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    std::unique_lock lock(mutex_);
    if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      // Once the deadline has passed, one last check decides the result, so a condition that
      // became true during the final wait still counts.
      lock.unlock();
      return condition();
    }
  }
  return true;
}

// Each callback writes its name and then its arguments in declaration order, so tests can compare
// whole lines.
void RecordingDelegate::danmuOtherError(const std::string& text) { add("danmuOtherError(" + quote(text) + ")"); }
void RecordingDelegate::connectToServerSuccess() { add("connectToServerSuccess()"); }
void RecordingDelegate::connectToServerFailure() { add("connectToServerFailure()"); }
void RecordingDelegate::connectServerDisconnect() { add("connectServerDisconnect()"); }
void RecordingDelegate::connectionLasted() { add("connectionLasted()"); }
void RecordingDelegate::chatBack() { add("chatBack()"); }
void RecordingDelegate::senddanmufail(const std::string& text) { add("senddanmufail(" + quote(text) + ")"); }
void RecordingDelegate::socketNeedWatchingTime(int64_t time, int level, bool isValid) {
  add("socketNeedWatchingTime(" + join({n(time), n(level), b(isValid)}) + ")");
}
void RecordingDelegate::socketUserSendGift(const std::string& giftId, const std::string& nickName,
                                           const std::string& sid, const std::string& ic, int64_t userLevel,
                                           uint64_t identity, bool isNotManager, int hits) {
  add("socketUserSendGift(" +
      join({quote(giftId), quote(nickName), quote(sid), quote(ic), n(userLevel), u(identity), b(isNotManager), n(hits)}) +
      ")");
}
void RecordingDelegate::socketRoomNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive,
                                                    int64_t endCode) {
  add("socketRoomNoticeRoomEndLive(" + join({quote(rid), n(reason), n(endLive), n(endCode)}) + ")");
}
void RecordingDelegate::socketRoomRankhasList(bool has, const ZVRankList& rankList) {
  add("socketRoomRankhasList(" + join({b(has), ranks(rankList)}) + ")");
}
void RecordingDelegate::socketDanmuDidRead(const std::string& text, const std::string& uid, const std::string& ic,
                                           const std::string& nickName, const std::string& chatmsgID,
                                           uint64_t identity, bool isPayMessage, bool isNotManager, int64_t userLevel,
                                           uint64_t bestDeserveLevel, uint64_t deserveLevel, int64_t giftLevel,
                                           int color) {
  add("socketDanmuDidRead(" +
      join({quote(text), quote(uid), quote(ic), quote(nickName), quote(chatmsgID), u(identity), b(isPayMessage),
            b(isNotManager), n(userLevel), u(bestDeserveLevel), u(deserveLevel), n(giftLevel), n(color)}) +
      ")");
}
void RecordingDelegate::socketDanmuHasNewUserEnter(const std::string& nickName, const std::string& uid,
                                                   int64_t userLevel, uint64_t identity, bool isNotManager,
                                                   uint64_t bestDeserveLevel, uint64_t deserveLevel,
                                                   int64_t giftLevel) {
  add("socketDanmuHasNewUserEnter(" +
      join({quote(nickName), quote(uid), n(userLevel), u(identity), b(isNotManager), u(bestDeserveLevel),
            u(deserveLevel), n(giftLevel)}) +
      ")");
}
void RecordingDelegate::socketUserLevelUpgradeWithUserName(const std::string& nickName, int64_t userLevel) {
  add("socketUserLevelUpgradeWithUserName(" + join({quote(nickName), n(userLevel)}) + ")");
}
void RecordingDelegate::socketAchieveGiftTitleWithUserName(const std::string& nickName, const std::string& uid,
                                                           int64_t giftLevel, const ZVDanMuModelPtr& m) {
  {
    std::lock_guard lock(mutex_);
    // The model is stored before its line is added, so a waiter that sees the line finds the model
    // already in models.
    models.push_back(m);
  }
  add("socketAchieveGiftTitleWithUserName(" + join({quote(nickName), quote(uid), n(giftLevel), model(m)}) + ")");
}
void RecordingDelegate::socketDanmuNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive,
                                                     int64_t endCode) {
  add("socketDanmuNoticeRoomEndLive(" + join({quote(rid), n(reason), n(endLive), n(endCode)}) + ")");
}
void RecordingDelegate::socketDanmuReceiveGiftAiring(const std::string& sender, const std::string& owner,
                                                     const std::string& rid, const std::string& gift) {
  add("socketDanmuReceiveGiftAiring(" + join({quote(sender), quote(owner), quote(rid), quote(gift)}) + ")");
}
void RecordingDelegate::socketWeekRankLvlUp(const ZVDanMuModelPtr& m) {
  {
    std::lock_guard lock(mutex_);
    models.push_back(m);
  }
  add("socketWeekRankLvlUp(" + model(m) + ")");
}
void RecordingDelegate::socketKeepLive(const std::string& uc) { add("socketKeepLive(" + quote(uc) + ")"); }
void RecordingDelegate::socketDanmuReceiveJiaHu(const std::string& nickName, const std::string& sid, uint64_t identity,
                                                const std::string& icon, int64_t userLevel, int lev, int hits) {
  add("socketDanmuReceiveJiaHu(" +
      join({quote(nickName), quote(sid), u(identity), quote(icon), n(userLevel), n(lev), n(hits)}) + ")");
}
// The number is written through stringValue rather than one of the local encoders.
void RecordingDelegate::startShowingShowTime(const ZVNumber& showTime) {
  add("startShowingShowTime(" + showTime.stringValue() + ")");
}
void RecordingDelegate::endShowingShowTime() { add("endShowingShowTime()"); }
void RecordingDelegate::socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) {
  {
    std::lock_guard lock(mutex_);
    // Replaced rather than appended: only the latest week-rank call is kept, in the order week,
    // total, day.
    rankLists = {week, total, day};
  }
  add("socketRoomWeekRank(" + join({ranks(week), ranks(total), ranks(day)}) + ")");
}
void RecordingDelegate::socketRoomHasIllegal(uint64_t illIdenType, const std::string& content) {
  add("socketRoomHasIllegal(" + join({u(illIdenType), quote(content)}) + ")");
}
void RecordingDelegate::socketRoomIllegalPass(uint64_t illIdenType) { add("socketRoomIllegalPass(" + u(illIdenType) + ")"); }
void RecordingDelegate::setAdministratorSuccessWithUserName(const std::string& nickName, const std::string& uid,
                                                            bool isCancel) {
  add("setAdministratorSuccessWithUserName(" + join({quote(nickName), quote(uid), b(isCancel)}) + ")");
}
