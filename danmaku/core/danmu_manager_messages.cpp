// The interpretation of delivered messages: one row per message type, each turning the
// message's records into one call of the delegate. Absent strings read as "", absent numbers
// as 0; a type without a row does nothing more.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "danmaku/core/danmu_manager.h"
#include "danmaku/core/danmu_text_decoder.h"
#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"

namespace {

using Op = ZVDanmuDelegateOp;
using Delegate = ZVDanmuManagerDelegate;
using Field = zv::received::Field;

// A stranger's text of the record, bounded for its field before anyone shows it.
std::string received(const ZVDanmuTextDecoder& d, std::string_view key, Field field) {
  // Every displayed field goes through this bound, while ids and numbers are read raw with
  // getItem.
  return zv::received::bounded(d.getItem(key), field);
}

// An id of the record (a uid, a room, a gift) as a log line may carry it: the server's text
// bounded to one short line, so no value forges or floods the log.
std::string logged(std::string_view id) { return zv::received::bounded(id, Field::Name); }

// Entries kept of each rank list: the rows the contribution popup lists (the day strip shows
// the first 30). A longer list's tail would only take memory, a model per entry.
constexpr size_t kRankEntriesKept = 100;

// Negative levels count as 0: -1 gives 0, 7 gives 7.
uint64_t level(int value) { return value < 0 ? 0 : static_cast<uint64_t>(value); }

// Whether the whole text matches ".*\[room=\d+\].*"; a received text holds no line break that
// "." would not cross.
bool hasRoomTag(const std::string& text) {
  static const std::string kOpen = "[room=";
  // Each "[room=" is tried in turn, searching again one byte past it: in "a[room=[room=12]b" the
  // first try finds no digit, the second finds "12" followed by "]" and matches.
  for (size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at + 1)) {
    size_t i = at + kOpen.size(), digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (digits > 0 && i < text.size() && text[i] == ']') return true;
  }
  return false;
}

void removeAll(std::string& text, const std::string& fragment) {
  // After an erase the search restarts at the same position, since the following text has moved
  // into it: "a]]b" loses its first "]" at index 1, then the second, giving "ab".
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at)) text.erase(at, fragment.size());
}

// A chat text with its room tag taken out: "[room=" and "]" go, the room number stays.
std::string withoutRoomTag(std::string content) {
  // Text without a complete tag keeps every bracket. Once a tag is found, every "[room=" and every
  // "]" in the text goes, not only the tag's own: "hi [room=12] x]" becomes "hi 12 x".
  if (!hasRoomTag(content)) return content;
  removeAll(content, "[room=");
  removeAll(content, "]");
  return content;
}

std::shared_ptr<ZVRankModel> rankEntry(const ZVDanmuTextDecoder& d) {
  auto m = std::make_shared<ZVRankModel>();
  m->uid = d.getItem("uid");
  m->nickname = received(d, "nickname", Field::Name);
  m->strength = d.getItem("strength");
  m->gold = d.getItem("gold");
  m->level = d.getItem("level");
  m->rs = d.getItem("rs");
  m->icon = d.getItem("icon");
  return m;
}

}  // namespace

void ZVDanmuManager::interpret(const std::string& type, int link, ZVDanmuTextDecoder& d) {
  // A link that is neither constant matches none of the link-specific branches below.
  const bool main = link == kZVDanmuMainLink, group = link == kZVDanmuGroupLink;
  if (type == "loginres") {
    if (main) {
      // Only the main link's login answer sets this flag and the violation role.
      loggedIn_.store(true);
      int roomgroup = d.intValue("roomgroup"), pg = d.intValue("pg");
      // The room group decides first: roomgroup 5 gives 3 even when pg is also 5, the reverse of
      // getIdentity's order, where pg 5 wins.
      uint64_t ill = roomgroup == 5 ? 3 : pg == 5 ? 2 : 0;
      illIdenType_.store(ill);
      if (d.intValue("is_illegal") != 0) {
        std::string content = received(d, "ill_ct", Field::Broadcast);
        tell(Op::socketRoomHasIllegal, [&](Delegate& x) { x.socketRoomHasIllegal(ill, content); });
      }
    } else if (group) {
      // Success is reported only when the group link answers its login; the main link's answer
      // reports nothing here.
      connectToServerSuccess();
    }
  } else if (type == "chatmsg") {
    int rg = d.intValue("rg"), pg = d.intValue("pg"), bdlv = d.intValue("bdlv"), dlv = d.intValue("dlv");
    std::string txt = received(d, "txt", Field::Chat), uid = d.getItem("uid"), nn = received(d, "nn", Field::Name),
                cid = d.getItem("cid"),
                ic = d.getItem("ic");
    int col = d.intValue("col");
    // Only comment type 3 is a paid line.
    bool pay = d.integerValue("cmt") == 3;
    int64_t lv = d.integerValue("level"), gt = d.integerValue("gt");
    platform::logf("ZVDanmuManager socketDanmuDidRead uid:%s", logged(uid).c_str());
    tell(Op::socketDanmuDidRead, [&](Delegate& x) {
      // A viewer counts as not a manager unless rg is 2 or 4; the best level is the larger of bdlv
      // and dlv after clamping: bdlv -1 and dlv 3 give best 3 and deserve 3.
      x.socketDanmuDidRead(txt, uid, ic, nn, cid, getIdentity(rg, pg), pay, rg != 2 && rg != 4, lv,
                           std::max(level(bdlv), level(dlv)), level(dlv), gt, col);
    });
  } else if (type == "chatmessage") {
    std::string content = received(d, "content", Field::Chat);
    content = withoutRoomTag(content);
    // The group link carries the room's chat; on the main link a chatmessage is the answer to the
    // streamer's own line.
    if (group) {
      readChatLine(d, content);
    } else if (main) {
      answerOwnLine(d, content);
    }
  } else if (type == "ranklist") {
    readRankList(d);
  } else if (type == "rankup") {
    // Rank ups of any other rkt produce no model and no call.
    if (d.intValue("rkt") == 1) {
      auto model = std::make_shared<ZVDanMuModel>();
      model->type = kZVDanMuWeekRankUp;
      model->userName = received(d, "nk", Field::Name);
      model->suid = d.getItem("uid");
      model->rankName = received(d, "rn", Field::Name);
      tell(Op::socketWeekRankLvlUp, [&](Delegate& x) { x.socketWeekRankLvlUp(model); });
    }
  } else if (type == "keeplive") {
    // Keep-alive answers on the group link are ignored.
    if (main) socketKeepLive(received(d, "uc", Field::Name));
  } else if (type == "uenter" || type == "userenter") {
    const bool nested = type == "userenter";
    // The user fields sit in the nested "userinfo" record; parsing it replaces the decoder's
    // items, so every later read, rg and pg included, comes from that record.
    if (nested) d.parse(std::string(d.getItem("userinfo")));
    std::string nn = received(d, nested ? "nick" : "nn", Field::Name), uid = d.getItem(nested ? "id" : "uid");
    int64_t lv = d.integerValue("level"), gt = d.integerValue("gt");
    int best = d.intValue(nested ? "best_dlev" : "bdlv"), dlv = d.intValue(nested ? "m_deserve_lev" : "dlv");
    int rg = d.intValue("rg"), pg = d.intValue("pg");
    platform::logf("ZVDanmuManager socketDanmuHasNewUserEnter uid:%s", logged(uid).c_str());
    tell(Op::socketDanmuHasNewUserEnter, [&](Delegate& x) {
      x.socketDanmuHasNewUserEnter(nn, uid, lv, getIdentity(rg, pg), rg != 2 && rg != 4,
                                   std::max(level(best), level(dlv)), level(dlv), gt);
    });
  } else if (type == "rss") {
    readRoomState(d, link);
  } else if (type == "dgb" || type == "dgn") {
    // "dgb" names the sender with flat keys, "dgn" with the src_/s-prefixed ones.
    const bool flat = type == "dgb";
    std::string gfid = d.getItem("gfid"), nn = received(d, flat ? "nn" : "src_ncnm", Field::Name),
                uid = d.getItem(flat ? "uid" : "sid"), ic = d.getItem("ic");
    int hits = d.intValue("hits"), rg = d.intValue(flat ? "rg" : "srg"), pg = d.intValue(flat ? "pg" : "spg");
    int64_t lv = d.integerValue("level");
    platform::logf("ZVDanmuManager socketUserSendGift gfid:%s uid:%s hits:%d", logged(gfid).c_str(), logged(uid).c_str(),
                   hits);
    tell(Op::socketUserSendGift, [&](Delegate& x) {
      x.socketUserSendGift(gfid, nn, uid, ic, lv, getIdentity(rg, pg), rg != 2 && rg != 4, hits);
    });
  } else if (type == "spbc") {
    std::string sn = received(d, "sn", Field::Name), dn = received(d, "dn", Field::Name), drid = d.getItem("drid"),
                gn = received(d, "gn", Field::GiftName);
    platform::logf("ZVDanmuManager socketDanmuReceiveGiftAiring rid:%s", logged(drid).c_str());
    tell(Op::socketDanmuReceiveGiftAiring, [&](Delegate& x) { x.socketDanmuReceiveGiftAiring(sn, dn, drid, gn); });
  } else if (type == "bc_buy_deserve") {
    // These three are read before "sui" is parsed, because the parse replaces the items they come
    // from.
    int64_t lv = d.integerValue("level");
    int lev = d.intValue("lev"), hits = d.intValue("hits");
    d.parse(std::string(d.getItem("sui")));
    std::string nick = received(d, "nick", Field::Name), icon = d.getItem("icon"), id = d.getItem("id");
    int rg = d.intValue("rg"), pg = d.intValue("pg");
    tell(Op::socketDanmuReceiveJiaHu,
         [&](Delegate& x) { x.socketDanmuReceiveJiaHu(nick, id, getIdentity(rg, pg), icon, lv, lev, hits); });
  } else if (type == "rii") {
    // The role from the last main login answer; 0 until one has arrived.
    uint64_t ill = illIdenType_.load();
    if (d.intValue("ii") != 0) {
      std::string content = received(d, "content", Field::Broadcast);
      tell(Op::socketRoomHasIllegal, [&](Delegate& x) { x.socketRoomHasIllegal(ill, content); });
    } else {
      tell(Op::socketRoomIllegalPass, [&](Delegate& x) { x.socketRoomIllegalPass(ill); });
    }
  } else if (type == "setadminres") {
    if (d.intValue("rescode") == 0) {
      // Group 1 is a removal, matching setAdministrator's group codes.
      bool cancel = d.intValue("group") == 1;
      std::string nick = received(d, "adnick", Field::Name), uid = d.getItem("userid");
      tell(Op::setAdministratorSuccessWithUserName,
           [&](Delegate& x) { x.setAdministratorSuccessWithUserName(nick, uid, cancel); });
    }
  } else if (type == "gift_title") {
    // Goes through the pass-through, which logs before telling the delegate.
    socketAchieveGiftTitleWithUserName(received(d, "uname", Field::Name), d.getItem("uid"), d.integerValue("gt"));
  } else if (type == "upgrade") {
    int lv = d.intValue("level");
    // Only levels 10 to 50 in steps of ten are announced; the check reads an int, while the
    // delegate gets the same key read as a 64-bit value.
    if (lv == 10 || lv == 20 || lv == 30 || lv == 40 || lv == 50) {
      std::string nn = received(d, "nn", Field::Name);
      int64_t userLevel = d.integerValue("level");
      tell(Op::socketUserLevelUpgradeWithUserName,
           [&](Delegate& x) { x.socketUserLevelUpgradeWithUserName(nn, userLevel); });
    }
  }
  // Every other type ("online_gift_info_res", "chatres", "gb", ...) only reset the error count.
}

void ZVDanmuManager::readChatLine(ZVDanmuTextDecoder& d, const std::string& content) {
  // The line's own fields are read before "sui" is parsed; the rank, levels and icon after it come
  // from that nested record.
  std::string cid = d.getItem("chatmsgid"), nick = received(d, "snick", Field::Name), sender = d.getItem("sender");
  int col = d.intValue("col");
  bool pay = d.integerValue("cmt") == 3;
  d.parse(std::string(d.getItem("sui")));
  int rg = d.intValue("rg"), pg = d.intValue("pg"), best = d.intValue("best_dlev"), dlv = d.intValue("m_deserve_lev");
  int64_t lv = d.integerValue("level"), gt = d.integerValue("gt");
  std::string ic = d.getItem("ic");
  platform::logf("ZVDanmuManager socketDanmuDidRead uid:%s", logged(sender).c_str());
  tell(Op::socketDanmuDidRead, [&](Delegate& x) {
    x.socketDanmuDidRead(content, sender, ic, nick, cid, getIdentity(rg, pg), pay, rg != 2 && rg != 4, lv,
                         std::max(level(best), level(dlv)), level(dlv), gt, col);
  });
}

void ZVDanmuManager::answerOwnLine(ZVDanmuTextDecoder& d, const std::string& content) {
  // The code is compared as text, so "00" matches no branch; any code not listed below is dropped
  // silently.
  const std::string rescode = d.getItem("rescode");
  if (rescode == "0") {
    // Code 0 means the server took the line, which then reaches the delegate like any other chat
    // line.
    readChatLine(d, content);
  } else if (rescode == "2") {
    senddanmufail("您被禁止发言");
  } else if (rescode == "208") {
    senddanmufail("弹幕接受对象未找到,发送失败");
  } else if (rescode == "288") {
    senddanmufail("您被管理员限制发言" + content);
  } else if (rescode == "289") {
    senddanmufail("不能发送相同内容");
  } else if (rescode == "290") {
    // An absent "cd" reads as 0 and is appended as "0".
    senddanmufail("您的发言CD还有" + std::to_string(d.intValue("cd")));
  } else if (rescode == "5") {
    senddanmufail("您的账号被举报过多，已被限制弹幕发言。");
  }
}

void ZVDanmuManager::readRankList(ZVDanmuTextDecoder& d) {
  // Parsing a list replaces the items, so all three values are read first.
  const std::string values[3] = {d.getItem("list"), d.getItem("list_all"), d.getItem("list_day")};
  ZVRankList lists[3];
  for (int i = 0; i < 3; ++i) {
    // An absent or empty list stays empty, but is still passed on.
    if (values[i].empty()) continue;
    d.parse(values[i]);
    const auto& all = d.items();
    // The first 100 entries are copied out because parsing each entry replaces the items `all`
    // refers to; a list of 250 entries yields 100 models.
    const std::vector<ZVDanmuItem> entries(all.begin(), all.begin() + std::ptrdiff_t(std::min(all.size(), kRankEntriesKept)));
    for (const auto& entry : entries) {
      d.parse(entry.value);
      lists[i].push_back(rankEntry(d));
    }
  }
  // Sent once per message, even when all three lists are empty.
  tell(Op::socketRoomWeekRank, [&](Delegate& x) { x.socketRoomWeekRank(lists[0], lists[1], lists[2]); });
}

void ZVDanmuManager::readRoomState(ZVDanmuTextDecoder& d, int link) {
  std::string rid = d.getItem("rid");
  int64_t rt = d.intValue("rt"), ss = d.intValue("ss"), code = d.intValue("code");
  // Only our own room's state may end our live view.
  if (!roomId_ || zvDanmuIntValue(rid) != *roomId_) {
    platform::logf("ZVDanmuManager rss of room %s dropped (our room %d)", logged(rid).c_str(), roomId_.value_or(0));
    return;
  }
  if (link == kZVDanmuMainLink) {
    platform::logf("ZVDanmuManager socketRoomNoticeRoomEndLive rid:%s rt:%lld ss:%lld code:%lld", logged(rid).c_str(),
                   static_cast<long long>(rt), static_cast<long long>(ss), static_cast<long long>(code));
    tell(Op::socketRoomNoticeRoomEndLive, [&](Delegate& x) { x.socketRoomNoticeRoomEndLive(rid, rt, ss, code); });
  } else if (link == kZVDanmuGroupLink) {
    platform::logf("ZVDanmuManager socketDanmuNoticeRoomEndLive rid:%s rt:%lld ss:%lld code:%lld", logged(rid).c_str(),
                   static_cast<long long>(rt), static_cast<long long>(ss), static_cast<long long>(code));
    tell(Op::socketDanmuNoticeRoomEndLive, [&](Delegate& x) { x.socketDanmuNoticeRoomEndLive(rid, rt, ss, code); });
  }
}
