#pragma once
// The demo's danmaku delegate: one printed line per event of the room, as the danmaku manager
// reports it (chat, gifts, entries, ranks, room events and the state of the link).

#include <functional>
#include <mutex>
#include <string>

#include "danmaku/core/danmu_connection_notice.h"
#include "danmaku/core/danmu_manager_delegate.h"

namespace zvpush {

class DanmakuPrinter : public ZVDanmuManagerDelegate {
 public:
  // `say` prints one line; it is called on the manager's work queue and on the main thread.
  explicit DanmakuPrinter(std::function<void(const std::string&)> say) : say_(std::move(say)) {}

  bool answers(ZVDanmuDelegateOp) const override { return true; }

  void danmuOtherError(const std::string& text) override;
  void connectToServerSuccess() override;
  void connectToServerFailure() override;
  void connectServerDisconnect() override;
  void connectionLasted() override;
  void chatBack() override;
  void senddanmufail(const std::string& text) override;
  void socketUserSendGift(const std::string& giftId, const std::string& nickName, const std::string& sid,
                          const std::string& ic, int64_t userLevel, uint64_t identity, bool isNotManager,
                          int hits) override;
  void socketRoomNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive, int64_t endCode) override;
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

 private:
  void line(const std::string& text) { say_("danmaku " + text); }
  // The connection notices' step for an event, under their lock: the line the chat would show
  // for it (empty when none), copied out so that it is said after the lock is let go.
  template <class Step>
  std::string notice(Step step) {
    std::lock_guard lock(noticeMutex_);
    const char* text = step();
    return text ? text : "";
  }
  // Says the chat's line for a connection event, when it shows one; never under noticeMutex_.
  void chatNotice(const std::string& text) {
    if (!text.empty()) line("chat notice: " + text);
  }
  std::function<void(const std::string&)> say_;
  std::mutex noticeMutex_;  // the connection events come on the work queue and the main thread
  ZVDanmuConnectionNotice notice_;
};

}  // namespace zvpush
