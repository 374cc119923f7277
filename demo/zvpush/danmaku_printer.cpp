/*
 * Turns each danmaku delegate callback into one printed line through line(), which prefixes
 * "danmaku " and passes the text to the say function given at construction. The connection events
 * also step the shared ZVDanmuConnectionNotice under noticeMutex_ through notice(), and print the
 * chat line it returns through chatNotice() only after that lock is let go. Most handlers ignore
 * identity, level, icon and id arguments and format only names, counts and codes.
 */
#include "demo/zvpush/danmaku_printer.h"

namespace zvpush {

void DanmakuPrinter::danmuOtherError(const std::string& text) { line(text); }
void DanmakuPrinter::connectToServerSuccess() {
  line("logged in to the room");
  // The lambda captures by reference and runs inside notice() under the lock; chatNotice() gets a
  // copied string, so say_ is never called while noticeMutex_ is held.
  chatNotice(notice([&] { return notice_.onSuccess(); }));
}
void DanmakuPrinter::connectToServerFailure() {
  line("link failed, logging in again");
  chatNotice(notice([&] { return notice_.onFailure(); }));
}
void DanmakuPrinter::connectionLasted() {
  line("the session lasted");
  chatNotice(notice([&] { return notice_.onLasted(); }));
}
void DanmakuPrinter::chatBack() {
  line("chat flows again");
  chatNotice(notice([&] { return notice_.onChatBack(); }));
}
void DanmakuPrinter::connectServerDisconnect() {
  line("disconnected");
  // Disconnect only steps the notice state: the lambda returns a null pointer, which notice()
  // turns into an empty string, and that result is discarded, so no chat notice line is printed.
  notice([&] { notice_.onDisconnect(); return static_cast<const char*>(nullptr); });
}
void DanmakuPrinter::senddanmufail(const std::string& text) { line("own line refused: " + text); }

void DanmakuPrinter::socketUserSendGift(const std::string& giftId, const std::string& nickName, const std::string&,
                                        const std::string&, int64_t, uint64_t, bool, int hits) {
  // For example, giftId "rose", nickName "A" and hits 3 print "danmaku A 送出礼物 rose x3".
  line(nickName + " 送出礼物 " + giftId + " x" + std::to_string(hits));
}

void DanmakuPrinter::socketRoomNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive,
                                                 int64_t endCode) {
  // The numbers are printed raw; reason, endLive and endCode are not interpreted here.
  line("room " + rid + " state: show " + std::to_string(endLive) + ", reason " + std::to_string(reason) +
       ", code " + std::to_string(endCode));
}

void DanmakuPrinter::socketDanmuDidRead(const std::string& text, const std::string&, const std::string&,
                                        const std::string& nickName, const std::string&, uint64_t, bool isPayMessage,
                                        bool, int64_t, uint64_t, uint64_t, int64_t, int) {
  // For example, nickName "B", text "hi" and a paid message print "danmaku B: hi (paid)".
  line(nickName + ": " + text + (isPayMessage ? " (paid)" : ""));
}

void DanmakuPrinter::socketDanmuHasNewUserEnter(const std::string& nickName, const std::string&, int64_t userLevel,
                                                uint64_t, bool, uint64_t, uint64_t, int64_t) {
  line(nickName + " 进入直播间 (level " + std::to_string(userLevel) + ")");
}

void DanmakuPrinter::socketUserLevelUpgradeWithUserName(const std::string& nickName, int64_t userLevel) {
  line(nickName + " reached level " + std::to_string(userLevel));
}

void DanmakuPrinter::socketAchieveGiftTitleWithUserName(const std::string& nickName, const std::string&,
                                                        int64_t giftLevel, const ZVDanMuModelPtr&) {
  line(nickName + " earned fan title " + std::to_string(giftLevel));
}

void DanmakuPrinter::socketDanmuNoticeRoomEndLive(const std::string& rid, int64_t reason, int64_t endLive,
                                                  int64_t endCode) {
  // Both end-of-live callbacks print the same line.
  socketRoomNoticeRoomEndLive(rid, reason, endLive, endCode);
}

void DanmakuPrinter::socketDanmuReceiveGiftAiring(const std::string& sender, const std::string& owner,
                                                  const std::string& rid, const std::string& gift) {
  line(sender + " sent " + gift + " to " + owner + " (room " + rid + ")");
}

void DanmakuPrinter::socketWeekRankLvlUp(const ZVDanMuModelPtr& model) {
  // Only the model's userName and rankName are printed.
  line(model->userName + " rose to place " + model->rankName + " of the week");
}

void DanmakuPrinter::socketKeepLive(const std::string& uc) { line("audience " + uc); }

void DanmakuPrinter::socketDanmuReceiveJiaHu(const std::string& nickName, const std::string&, uint64_t,
                                             const std::string&, int64_t, int lev, int hits) {
  // lev becomes a readable tier name through zvJiahuTierName.
  line(nickName + " bought " + zvJiahuTierName(lev) + " x" + std::to_string(hits));
}

void DanmakuPrinter::startShowingShowTime(const ZVNumber& showTime) { line("live since " + showTime.stringValue()); }
void DanmakuPrinter::endShowingShowTime() { line("the room is not live yet"); }

void DanmakuPrinter::socketRoomWeekRank(const ZVRankList& week, const ZVRankList& total, const ZVRankList& day) {
  // Only the sizes of the three lists are printed, not their entries.
  line("ranks: week " + std::to_string(week.size()) + ", total " + std::to_string(total.size()) + ", day " +
       std::to_string(day.size()));
}

void DanmakuPrinter::socketRoomHasIllegal(uint64_t, const std::string& content) { line("violation notice: " + content); }
void DanmakuPrinter::socketRoomIllegalPass(uint64_t) { line("violation cleared"); }

void DanmakuPrinter::setAdministratorSuccessWithUserName(const std::string& nickName, const std::string&,
                                                         bool isCancel) {
  // isCancel picks between the two wordings.
  line(nickName + (isCancel ? " is no longer a room manager" : " is a room manager now"));
}

}  // namespace zvpush
