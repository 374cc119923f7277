#pragma once
// One shown danmaku row: a chat line, gift, entry, rank or room event, or the subject of a
// user card. A plain value filled field by field by its producer; `type` says which fields
// mean anything. Shared (std::shared_ptr) by the lists that show it and the notifications that
// carry it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZVGiftModel;

enum ZVDanMuModelType : int64_t {
  kZVDanMuNotice = 0,          // a notice of the system
  kZVDanMuGift = 1,            // a gift or a paid-membership purchase
  kZVDanMuChat = 2,            // a chat line
  kZVDanMuUserEnter = 3,       // a user entered the room
  kZVDanMuGiftTitle = 4,       // the user earned a fan title in this room
  kZVDanMuCriticalHit = 5,     // critical hit of free-currency gifts
  kZVDanMuWeekRankUp = 6,      // the user rose in the week contribution rank
  kZVDanMuWeekRankNeed = 7,    // the user will rise with more contribution
  kZVDanMuLevelUp = 8,         // the user reached a new level
  kZVDanMuGiftAiring = 9,      // broadcast of a big gift in some room
  kZVDanMuMuted = 10,          // the user was muted
  kZVDanMuLiked = 11,          // the user liked the streamer
};

class ZVDanMuModel {
 public:
  using Text = std::optional<std::string>;

  int64_t type = kZVDanMuNotice;
  bool isPayMessage = false;
  bool showAsBroadcast = false;
  Text color;  // six hexadecimal digits without "#"; empty: the list's default colour
  Text ic;
  Text userName;
  Text ownerName;
  bool isSelf = false;
  Text content;
  uint64_t identity = 0;  // 0 viewer, 1 room manager, 2 super manager, 3 anchor
  bool isNotManager = false;
  int64_t userLevel = 0;
  uint64_t bestDeserveLevel = 0;
  uint64_t deserveLevel = 0;  // 0 none, 1 初级嘉护, 2 中级嘉护, 3 高级嘉护
  int64_t giftLevel = 0;
  Text suid;
  Text chatmsgid;
  Text rankName;
  Text contributionNeed;
  int hits = 0;
  Text giftID;
  Text giftName;
  Text giftUrl;
  uint64_t giftType = 0;  // 1 free currency (晶豆), 2 paid currency (金贝)
  double giftPrice = 0.0;
  std::optional<double> startShowingDate;  // wall seconds
  int64_t gcdTimerIndex = 0;

  // Derived values, as producers compute them.
  // The colour of a chat line's colour index 1 to 6; nothing (the list's default) otherwise.
  static Text colorForIndex(int index);
  // 2, 3 or a paid line.
  static bool showsAsBroadcast(uint64_t identity, bool isPayMessage) {
    return identity == 3 || identity == 2 || isPayMessage;
  }
  // The line's uid equals the signed-in user's uid (read on the main thread).
  static bool isSessionUser(const std::string& uid);
  // The catalogue gift's fields: id, name, icon, type and price (paid currency in units, so
  // "pc" / 100; free currency as is; any other type 0).
  void setGift(const ZVGiftModel& gift);
  static double giftPriceOf(const ZVGiftModel& gift);
  // A paid-membership purchase of that tier: the tier name as gift name and, for tiers 1 to 3,
  // as gift address too.
  void setJiahuTier(int tier);
};

// "初级嘉护", "中级嘉护", "高级嘉护" for tiers 1 to 3, "" for any other tier.
std::string zvJiahuTierName(int tier);

using ZVDanMuModelPtr = std::shared_ptr<ZVDanMuModel>;
