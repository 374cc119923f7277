#pragma once
// What the danmaku manager reports to its one delegate (the live screen's chat view or the
// assistant's chat pane). The first four operations are required; every other one has a
// default that does nothing and is called only when the delegate answers it (answers()).
//
// Threads: danmuOtherError, connectServerDisconnect, startShowingShowTime and
// endShowingShowTime arrive on the main thread; every other operation on the manager's work
// queue, one message at a time in arrival order. A delegate never waits for the main thread
// there: it hands screen work to the main queue asynchronously.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "danmaku/core/zv_danmu_model.h"
#include "danmaku/core/rank_model.h"
#include "foundation/api/number.h"

using ZVRankList = std::vector<std::shared_ptr<ZVRankModel>>;

// The optional operations, for answers().
enum class ZVDanmuDelegateOp {
  senddanmufail,
  socketNeedWatchingTime,
  socketUserSendGift,
  socketRoomNoticeRoomEndLive,
  socketRoomRankhasList,
  socketDanmuDidRead,
  socketDanmuHasNewUserEnter,
  socketUserLevelUpgradeWithUserName,
  socketAchieveGiftTitleWithUserName,
  socketDanmuNoticeRoomEndLive,
  socketDanmuReceiveGiftAiring,
  socketWeekRankLvlUp,
  socketKeepLive,
  socketDanmuReceiveJiaHu,
  startShowingShowTime,
  endShowingShowTime,
  socketRoomWeekRank,
  socketRoomHasIllegal,
  socketRoomIllegalPass,
  setAdministratorSuccessWithUserName,
};

class ZVDanmuManagerDelegate {
 public:
  virtual ~ZVDanmuManagerDelegate() = default;

  // Whether the delegate implements that optional operation.
  virtual bool answers(ZVDanmuDelegateOp) const { return false; }

  // 1-4, required.
  virtual void danmuOtherError(const std::string& text) = 0;
  virtual void connectToServerSuccess() = 0;
  virtual void connectToServerFailure() = 0;
  virtual void connectServerDisconnect() = 0;
  // Both links of a session have lasted past every deadline that could end them: the chat is
  // back for good, not just logged in again.
  virtual void connectionLasted() {}
  // After a failure, the first chat line (or keep-alive answer) of a later session is about to
  // be delivered: the chat flows again, though its session is not proved yet. Once after each
  // failure.
  virtual void chatBack() {}

  // 5: the server refused the streamer's own line.
  virtual void senddanmufail(const std::string& /*text*/) {}
  // 6: declared, never sent.
  virtual void socketNeedWatchingTime(int64_t /*time*/, int /*level*/, bool /*isValid*/) {}
  // 7: "dgb", "dgn".
  virtual void socketUserSendGift(const std::string& /*giftId*/, const std::string& /*nickName*/,
                                  const std::string& /*sid*/, const std::string& /*ic*/, int64_t /*userLevel*/,
                                  uint64_t /*identity*/, bool /*isNotManager*/, int /*hits*/) {}
  // 8: "rss" on the main link.
  virtual void socketRoomNoticeRoomEndLive(const std::string& /*rid*/, int64_t /*reason*/, int64_t /*endLive*/,
                                           int64_t /*endCode*/) {}
  // 9: declared, never sent.
  virtual void socketRoomRankhasList(bool /*has*/, const ZVRankList& /*rankList*/) {}
  // 10: "chatmsg", "chatmessage".
  virtual void socketDanmuDidRead(const std::string& /*text*/, const std::string& /*uid*/, const std::string& /*ic*/,
                                  const std::string& /*nickName*/, const std::string& /*chatmsgID*/,
                                  uint64_t /*identity*/, bool /*isPayMessage*/, bool /*isNotManager*/,
                                  int64_t /*userLevel*/, uint64_t /*bestDeserveLevel*/, uint64_t /*deserveLevel*/,
                                  int64_t /*giftLevel*/, int /*color*/) {}
  // 11: "uenter", "userenter".
  virtual void socketDanmuHasNewUserEnter(const std::string& /*nickName*/, const std::string& /*uid*/,
                                          int64_t /*userLevel*/, uint64_t /*identity*/, bool /*isNotManager*/,
                                          uint64_t /*bestDeserveLevel*/, uint64_t /*deserveLevel*/,
                                          int64_t /*giftLevel*/) {}
  // 12: "upgrade" to level 10, 20, 30, 40 or 50.
  virtual void socketUserLevelUpgradeWithUserName(const std::string& /*nickName*/, int64_t /*userLevel*/) {}
  // 13: "gift_title", with a model of type 4.
  virtual void socketAchieveGiftTitleWithUserName(const std::string& /*nickName*/, const std::string& /*uid*/,
                                                  int64_t /*giftLevel*/, const ZVDanMuModelPtr& /*model*/) {}
  // 14: "rss" on the group link.
  virtual void socketDanmuNoticeRoomEndLive(const std::string& /*rid*/, int64_t /*reason*/, int64_t /*endLive*/,
                                            int64_t /*endCode*/) {}
  // 15: "spbc".
  virtual void socketDanmuReceiveGiftAiring(const std::string& /*sender*/, const std::string& /*owner*/,
                                            const std::string& /*rid*/, const std::string& /*gift*/) {}
  // 16: "rankup" of the week rank, with a model of type 6.
  virtual void socketWeekRankLvlUp(const ZVDanMuModelPtr& /*model*/) {}
  // 17: "keeplive" on the main link: the audience count.
  virtual void socketKeepLive(const std::string& /*uc*/) {}
  // 18: "bc_buy_deserve".
  virtual void socketDanmuReceiveJiaHu(const std::string& /*nickName*/, const std::string& /*sid*/,
                                       uint64_t /*identity*/, const std::string& /*icon*/, int64_t /*userLevel*/,
                                       int /*lev*/, int /*hits*/) {}
  // 19, 20: after every usable server list.
  virtual void startShowingShowTime(const ZVNumber& /*showTime*/) {}
  virtual void endShowingShowTime() {}
  // 21: "ranklist": week, total, day.
  virtual void socketRoomWeekRank(const ZVRankList& /*week*/, const ZVRankList& /*total*/, const ZVRankList& /*day*/) {}
  // 22, 23: violation notices.
  virtual void socketRoomHasIllegal(uint64_t /*illIdenType*/, const std::string& /*content*/) {}
  virtual void socketRoomIllegalPass(uint64_t /*illIdenType*/) {}
  // 24: "setadminres" with rescode 0.
  virtual void setAdministratorSuccessWithUserName(const std::string& /*nickName*/, const std::string& /*uid*/,
                                                   bool /*isCancel*/) {}
};
