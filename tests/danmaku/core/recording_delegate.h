#pragma once
// A delegate of the danmaku manager that writes every call as one line of text, with the
// thread it came on, for tests to compare and wait for.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "danmaku/core/danmu_manager_delegate.h"

struct RecordedCall {
  std::string text;
  bool onMain = false;
};

class RecordingDelegate : public ZVDanmuManagerDelegate {
 public:
  // Which optional operations it answers (all by default).
  std::set<ZVDanmuDelegateOp> unanswered;

  bool answers(ZVDanmuDelegateOp op) const override { return !unanswered.count(op); }

  std::vector<RecordedCall> calls() const;
  std::vector<std::string> texts() const;
  void clear();
  // What the chat shows for the calls so far: its connection lines, by the chat's own notice
  // rules, and with `withChat` each chat line as "chat:" and its text.
  std::vector<std::string> chatRows(bool withChat) const;
  // Calls whose text starts with the prefix.
  int count(const std::string& prefix) const;
  // The index of the first call at or after `from` that starts with the prefix, or -1.
  int find(const std::string& prefix, size_t from = 0) const;
  // Waits (real time) for the condition over the calls; true when it held.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

  // Canonical texts of values.
  static std::string quote(const std::string& text);
  static std::string model(const ZVDanMuModelPtr& model);
  static std::string ranks(const ZVRankList& list);

  void danmuOtherError(const std::string& text) override;
  void connectToServerSuccess() override;
  void connectToServerFailure() override;
  void connectServerDisconnect() override;
  void connectionLasted() override;
  void chatBack() override;
  void senddanmufail(const std::string& text) override;
  void socketNeedWatchingTime(int64_t time, int level, bool isValid) override;
  void socketUserSendGift(const std::string& giftId, const std::string& nickName, const std::string& sid,
                          const std::string& ic, int64_t userLevel, uint64_t identity, bool isNotManager,
                          int hits) override;
  void socketRoomNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive, int64_t endCode) override;
  void socketRoomRankhasList(bool has, const ZVRankList& rankList) override;
  void socketDanmuDidRead(const std::string& text, const std::string& uid, const std::string& ic,
                          const std::string& nickName, const std::string& chatmsgID, uint64_t identity,
                          bool isPayMessage, bool isNotManager, int64_t userLevel, uint64_t bestDeserveLevel,
                          uint64_t deserveLevel, int64_t giftLevel, int color) override;
  void socketDanmuHasNewUserEnter(const std::string& nickName, const std::string& uid, int64_t userLevel,
                                  uint64_t identity, bool isNotManager, uint64_t bestDeserveLevel,
                                  uint64_t deserveLevel, int64_t giftLevel) override;
  void socketUserLevelUpgradeWithUserName(const std::string& nickName, int64_t userLevel) override;
  void socketAchieveGiftTitleWithUserName(const std::string& nickName, const std::string& uid, int64_t giftLevel,
                                          const ZVDanMuModelPtr& model) override;
  void socketDanmuNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive, int64_t endCode) override;
  void socketDanmuReceiveGiftAiring(const std::string& sender, const std::string& owner, const std::string& rid,
                                    const std::string& gift) override;
  void socketWeekRankLvlUp(const ZVDanMuModelPtr& model) override;
  void socketKeepLive(const std::string& uc) override;
  void socketDanmuReceiveJiaHu(const std::string& nickName, const std::string& sid, uint64_t identity,
                               const std::string& icon, int64_t userLevel, int lev, int hits) override;
  void startShowingShowTime(const ZVNumber& showTime) override;
  void endShowingShowTime() override;
  void socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) override;
  void socketRoomHasIllegal(uint64_t illIdenType, const std::string& content) override;
  void socketRoomIllegalPass(uint64_t illIdenType) override;
  void setAdministratorSuccessWithUserName(const std::string& nickName, const std::string& uid,
                                           bool isCancel) override;

  // Models and rank lists as received, for field checks.
  std::vector<ZVDanMuModelPtr> models;
  std::vector<ZVRankList> rankLists;

 private:
  void add(std::string text);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedCall> calls_;
};
