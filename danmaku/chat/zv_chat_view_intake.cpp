// The chat view as the danmaku manager's delegate: which message becomes which row, the
// notifications for the overlays, and what goes on to the host.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "danmaku/notices/zv_danmaku_notices.h"
#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmu_manager_handover.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/api/session_store.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "platform/base/log.h"
#include "platform/store/notification_center.h"

namespace {

void postModel(const char* name, const ZVDanMuModelPtr& model) {
  platform::Notification n;
  n.name = name;
  // Observers find the model under kModelKey among the user objects.
  n.userObjects[zvnotice::kModelKey] = model;
  platform::NotificationCenter::defaultCenter().post(n);
}

std::string formatName(const char* format, const std::string& name) {
  std::string out = format;
  // Only the first "%@" is replaced. The format must contain one: with none, find gives npos and
  // std::string::replace throws std::out_of_range.
  out.replace(out.find("%@"), 2, name);
  return out;
}

std::string sessionUid() {
  auto user = ZVSessionStore::sharedInstance().userModel();
  // Empty when no user is signed in or the user has no uid.
  return user && user->uid ? *user->uid : std::string();
}

}  // namespace

void ZVChatView::onMain(std::function<void(ZVChatView&)> work) {
  std::weak_ptr<ZVChatView*> weakSelf = alive_;
  // Counted while it waits on the main queue, so the manager holds back its next message when
  // the screen falls behind.
  ZVDispatchQueue::executeOnMainQueue([weakSelf, work = std::move(work), token = ZVDanmuHandOver::toMain()->take()] {
    // Work queued before the view died is dropped when it reaches the main queue.
    if (auto self = weakSelf.lock()) work(**self);
  });
}

void ZVChatView::addNotice(const std::string& text) {
  auto model = std::make_shared<ZVDanMuModel>();
  // Notices are type 0 rows with no sender. They count toward the 500-row cap and can raise
  // background alerts in mode 0.
  model->type = 0;
  model->content = text;
  refreshChatTable(model);
}

bool ZVChatView::answers(ZVDanmuDelegateOp op) const {
  // Only socketNeedWatchingTime and socketRoomRankhasList are declined.
  return op != ZVDanmuDelegateOp::socketNeedWatchingTime && op != ZVDanmuDelegateOp::socketRoomRankhasList;
}

void ZVChatView::danmuOtherError(const std::string& text) {
  onMain([text](ZVChatView& v) { v.addNotice(text); });
}

void ZVChatView::connectToServerSuccess() {
  onMain([](ZVChatView& v) {
    // connectionNotice_ decides whether a line appears; the host is told in either case.
    if (const char* notice = v.connectionNotice_.onSuccess()) v.addNotice(notice);
    v.forward([](ZVChatViewDelegate& d) { d.connectToServerSuccess(); });
  });
}

void ZVChatView::connectToServerFailure() {
  onMain([](ZVChatView& v) {
    if (const char* notice = v.connectionNotice_.onFailure()) v.addNotice(notice);
    v.forward([](ZVChatViewDelegate& d) { d.connectToServerFailure(); });
  });
}

void ZVChatView::connectionLasted() {
  onMain([](ZVChatView& v) {
    // A line is added only when connectionNotice_ supplies one.
    if (const char* notice = v.connectionNotice_.onLasted()) v.addNotice(notice);
  });
}

void ZVChatView::chatBack() {
  onMain([](ZVChatView& v) {
    // As with connectionLasted, nothing is forwarded to the host.
    if (const char* notice = v.connectionNotice_.onChatBack()) v.addNotice(notice);
  });
}

void ZVChatView::connectServerDisconnect() {
  onMain([](ZVChatView& v) {
    v.connectionNotice_.onDisconnect();
    // The closing line is reloaded at once rather than waiting for a tick.
    v.addNotice("弹幕连接关闭");
    v.reloadChatTable();
    std::weak_ptr<ZVChatView*> weakSelf = v.alive_;
    // The tick is released one second later. The next row that enters restarts it through
    // refreshChatTable.
    ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds(
        [weakSelf] {
          if (auto self = weakSelf.lock()) (*self)->releaseTimer();
        },
        1.0);
    v.forward([](ZVChatViewDelegate& d) { d.connectServerDisconnect(); });
  });
}

void ZVChatView::senddanmufail(const std::string& text) {
  onMain([text](ZVChatView& v) {
    auto model = std::make_shared<ZVDanMuModel>();
    model->type = 2;
    model->isSelf = true;
    model->content = text;
    auto user = ZVSessionStore::sharedInstance().userModel();
    // The failed line is shown as the user's own message, named by the session user, or unnamed
    // when no user is signed in.
    model->userName = user ? zvShown(user->username, zv::received::Field::Name).str() : std::string();
    model->color = v.danmakuDefaultColorString;
    v.refreshChatTable(model);
  });
}

void ZVChatView::setAdministratorSuccessWithUserName(const std::string& nickName, const std::string& uid,
                                                     bool isCancel) {
  onMain([nickName, uid, isCancel](ZVChatView& v) {
    v.addNotice(formatName(isCancel ? "%@被罢免管理员身份。" : "%@被任命管理员身份。", nickName));
    zvDanmukuManagerDictionary::sharedInstance().addOrUpdateRecordWithSuid(
        uid.empty() ? zvDanmukuManagerDictionary::Uid{} : zvDanmukuManagerDictionary::Uid{uid}, !isCancel);
  });
}

void ZVChatView::socketDanmuDidRead(const std::string& text, const std::string& uid, const std::string& ic,
                                    const std::string& nickName, const std::string& chatmsgID, uint64_t identity,
                                    bool isPayMessage, bool isNotManager, int64_t userLevel,
                                    uint64_t bestDeserveLevel, uint64_t deserveLevel, int64_t giftLevel, int color) {
  // Fields that need no main-thread state are filled on the socket's thread. isSelf and colour are
  // resolved on the main queue.
  auto model = std::make_shared<ZVDanMuModel>();
  model->type = 2;
  model->ic = ic;
  model->content = text;
  model->userName = nickName;
  model->isNotManager = isNotManager;
  model->identity = identity;
  model->userLevel = userLevel;
  model->bestDeserveLevel = bestDeserveLevel;
  model->deserveLevel = deserveLevel;
  model->giftLevel = giftLevel;
  model->suid = uid;
  model->chatmsgid = chatmsgID;
  model->isPayMessage = isPayMessage;
  model->showAsBroadcast = ZVDanMuModel::showsAsBroadcast(identity, isPayMessage);
  onMain([model, color](ZVChatView& v) {
    platform::logLine(platform::LogLevel::Info, "socketDanmuDidRead");
    // An empty uid never counts as the user's own message.
    model->isSelf = !model->suid.empty() && model->suid == sessionUid();
    model->color = ZVDanMuModel::colorForIndex(color);
    // When the colour index yields no colour, the default text colour is used.
    if (model->color.empty()) model->color = v.danmakuDefaultColorString;
    v.refreshChatTable(model);
    // The overlay notification goes out even when refreshChatTable dropped the row for a hidden
    // sender.
    postModel(zvnotice::kBroadcastDanmuDidRecive, model);
  });
}

void ZVChatView::socketDanmuHasNewUserEnter(const std::string& nickName, const std::string& uid, int64_t userLevel,
                                            uint64_t identity, bool isNotManager, uint64_t bestDeserveLevel,
                                            uint64_t deserveLevel, int64_t giftLevel) {
  onMain([=](ZVChatView& v) {
    // Entries below level 20 and the user's own entry add no row.
    if (userLevel < 20 || uid == sessionUid()) return;
    auto model = std::make_shared<ZVDanMuModel>();
    model->type = 3;
    model->content = formatName("欢迎%@进入直播间", nickName);
    model->suid = uid;
    model->userName = nickName;
    model->userLevel = userLevel;
    model->identity = identity;
    model->isNotManager = isNotManager;
    model->bestDeserveLevel = bestDeserveLevel;
    model->deserveLevel = deserveLevel;
    model->giftLevel = giftLevel;
    v.refreshChatTable(model);
  });
}

void ZVChatView::socketUserLevelUpgradeWithUserName(const std::string& nickName, int64_t userLevel) {
  onMain([nickName, userLevel](ZVChatView& v) {
    auto model = std::make_shared<ZVDanMuModel>();
    // A type 8 row carries only the name and the new level.
    model->type = 8;
    model->userName = nickName;
    model->userLevel = userLevel;
    v.refreshChatTable(model);
  });
}

void ZVChatView::socketUserSendGift(const std::string& giftId, const std::string& nickName, const std::string& sid,
                                    const std::string& ic, int64_t userLevel, uint64_t identity, bool isNotManager,
                                    int hits) {
  onMain([=](ZVChatView& v) {
    auto gift = ZVSessionStore::sharedInstance().giftForId(giftId);
    auto model = std::make_shared<ZVDanMuModel>();
    model->type = 1;
    model->suid = sid;
    model->ic = ic;
    // An unknown gift id still adds a row, just without the gift's fields.
    if (gift) model->setGift(*gift);
    model->userName = nickName;
    model->userLevel = userLevel;
    model->identity = identity;
    model->isNotManager = isNotManager;
    model->hits = hits;
    v.refreshChatTable(model);
    // The host hears about the gift only when the id resolved.
    if (!gift) return;
    v.forward([&](ZVChatViewDelegate& d) {
      ZVGiftPanelModel panel;
      panel.level = std::to_string(userLevel);
      panel.giftModel = gift;
      panel.senderName = nickName;
      panel.senderIcon = ic;
      panel.hits = hits;
      panel.senderId = sid;
      d.userSendGift(panel);
    });
  });
}

void ZVChatView::socketDanmuReceiveJiaHu(const std::string& nickName, const std::string& sid, uint64_t identity,
                                         const std::string& icon, int64_t userLevel, int lev, int hits) {
  onMain([=](ZVChatView& v) {
    auto model = std::make_shared<ZVDanMuModel>();
    model->type = 1;
    model->suid = sid;
    model->identity = identity;
    model->userName = nickName;
    model->userLevel = userLevel;
    model->ic = icon;
    model->hits = hits;
    // setJiahuTier fills the gift name, which the panel's gift model below takes.
    model->setJiahuTier(lev);
    v.refreshChatTable(model);
    // The host is always told; this panel carries no senderId.
    v.forward([&](ZVChatViewDelegate& d) {
      ZVGiftPanelModel panel;
      panel.level = std::to_string(userLevel);
      panel.senderName = nickName;
      panel.senderIcon = icon;
      panel.hits = hits;
      panel.giftModel = ZVGiftPanelModel::jiahuGiftModel(lev, model->giftName);
      d.userSendGift(panel);
    });
  });
}

void ZVChatView::socketWeekRankLvlUp(const ZVDanMuModelPtr& model) {
  // Null models are dropped before anything is queued.
  if (!model) return;
  onMain([model](ZVChatView& v) {
    v.refreshChatTable(model);
    postModel(zvnotice::kSocketWeekRankLvlUp, model);
  });
}

void ZVChatView::socketAchieveGiftTitleWithUserName(const std::string& nickName, const std::string& uid,
                                                    int64_t /*giftLevel*/, const ZVDanMuModelPtr& model) {
  // Requires a name, a uid and a model. The gift level is ignored.
  if (nickName.empty() || uid.empty() || !model) return;
  onMain([model](ZVChatView& v) {
    v.refreshChatTable(model);
    postModel(zvnotice::kAchieveMedal, model);
  });
}

void ZVChatView::socketDanmuReceiveGiftAiring(const std::string& sender, const std::string& owner,
                                              const std::string& /*rid*/, const std::string& /*gift*/) {
  // No chat row is added; only the overlay notification goes out, as a type 9 model with sender
  // and owner.
  onMain([sender, owner](ZVChatView&) {
    auto model = std::make_shared<ZVDanMuModel>();
    model->type = 9;
    model->userName = sender;
    model->ownerName = owner;
    postModel(zvnotice::kReceiveGiftAiring, model);
  });
}

std::string ZVChatView::closedRoomText(int64_t endCode) {
  // Codes 2 and 4 share one text; any unlisted code gets the generic line.
  switch (endCode) {
    case 1: return "房间被自己关闭";
    case 2:
    case 4: return "房间被超管关闭";
    case 3: return "房间被系统关闭";
    default: return "房间被关闭";
  }
}

void ZVChatView::roomEndLive(int64_t reason, int64_t endLive, int64_t endCode) {
  onMain([reason, endLive, endCode](ZVChatView& v) {
    // Only an end with both reason and endLive at 0 shows the line and tells the host. Both end
    // notices share this path.
    if (reason != 0 || endLive != 0) return;
    std::string text = closedRoomText(endCode);
    v.addNotice(text);
    v.forward([&](ZVChatViewDelegate& d) { d.danmuNoticationCloseRoom(endCode, text); });
  });
}

void ZVChatView::socketRoomNoticeRoomEndLive(const std::string&, int64_t reason, int64_t endLive, int64_t endCode) {
  roomEndLive(reason, endLive, endCode);
}

void ZVChatView::socketDanmuNoticeRoomEndLive(const std::string&, int64_t reason, int64_t endLive, int64_t endCode) {
  roomEndLive(reason, endLive, endCode);
}

std::string ZVChatView::audienceText(int64_t count) {
  char buffer[32];
  // "%.f" rounds to whole ten-thousands: 10001 gives "1万" and 123456 gives "12万". Counts up to
  // 10000 print as plain numbers.
  if (count >= 10001)
    std::snprintf(buffer, sizeof buffer, "%.f万", static_cast<double>(count) / 10000.0);
  else
    std::snprintf(buffer, sizeof buffer, "%" PRId64, count);
  return buffer;
}

void ZVChatView::socketKeepLive(const std::string& uc) {
  // The leading digits, as the server sends a bare count; anything else counts 0.
  int64_t count = std::strtoll(uc.c_str(), nullptr, 10);
  onMain([count](ZVChatView& v) {
    std::string text = audienceText(count);
    // The label is optional; the host gets both the text and the raw count.
    if (v.labOnline) v.labOnline->setText(text);
    v.forward([&](ZVChatViewDelegate& d) { d.setPersonNum(text, count); });
  });
}

void ZVChatView::socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) {
  // Pure forwarding, moved to the main queue so the host is always called there.
  onMain([week, total, day](ZVChatView& v) { v.forward([&](ZVChatViewDelegate& d) { d.socketRoomWeekRank(week, total, day); }); });
}

void ZVChatView::startShowingShowTime(const ZVNumber& showTime) {
  // Forwarded unchanged on the main queue.
  onMain([showTime](ZVChatView& v) { v.forward([&](ZVChatViewDelegate& d) { d.startShowingShowTime(showTime); }); });
}

void ZVChatView::endShowingShowTime() {
  onMain([](ZVChatView& v) { v.forward([](ZVChatViewDelegate& d) { d.endShowingShowTime(); }); });
}

void ZVChatView::socketRoomHasIllegal(uint64_t illIdenType, const std::string& content) {
  onMain([illIdenType, content](ZVChatView& v) {
    // The kind and content pass through untouched.
    v.forward([&](ZVChatViewDelegate& d) { d.socketRoomHasIllegal(illIdenType, content); });
  });
}

void ZVChatView::socketRoomIllegalPass(uint64_t illIdenType) {
  // Forwarded on the main queue like the other room events.
  onMain([illIdenType](ZVChatView& v) { v.forward([&](ZVChatViewDelegate& d) { d.socketRoomIllegalPass(illIdenType); }); });
}
