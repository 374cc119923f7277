#pragma once
// One shown message: a row of the chat list, of the assistant's panes, of the broadcast
// overlays and banners, or the subject of a user card. A plain value filled field by field
// by its producer; `type` (0-11) decides how it is laid out and which fields mean anything.
// Shared (std::shared_ptr) by the lists that show it and the notifications that carry it.
// An empty text is an absent value.

#include <cstdint>
#include <memory>
#include <string>

class ZVGiftModel;

enum ZVDanMuModelType : int64_t {
  kZVDanMuNotice = 0,        // a notice of the system
  kZVDanMuGift = 1,          // a gift or a paid-membership purchase
  kZVDanMuChat = 2,          // a chat line
  kZVDanMuUserEnter = 3,     // a user entered the room
  kZVDanMuGiftTitle = 4,     // the user earned a fan title in this room
  kZVDanMuCriticalHit = 5,   // critical hit of free-currency gifts
  kZVDanMuWeekRankUp = 6,    // the user rose in the week contribution rank
  kZVDanMuWeekRankNeed = 7,  // the user will rise with more contribution
  kZVDanMuLevelUp = 8,       // the user reached a new level
  kZVDanMuGiftAiring = 9,    // broadcast of a big gift in some room
  kZVDanMuMuted = 10,        // the user was muted
  kZVDanMuLiked = 11,        // the user liked the streamer
};

struct ZVDanMuModel {
  int64_t type = 0;
  bool isPayMessage = false;
  bool showAsBroadcast = false;
  std::string color;  // six hex digits without "#"; empty: the list's default
  std::string ic;
  std::string userName;
  std::string ownerName;
  bool isSelf = false;
  std::string content;
  uint64_t identity = 0;  // 0 viewer, 1 room manager, 2 super manager, 3 anchor
  bool isNotManager = false;
  int64_t userLevel = 0;
  uint64_t bestDeserveLevel = 0;
  uint64_t deserveLevel = 0;  // 0 none, 1 初级嘉护, 2 中级嘉护, 3 高级嘉护
  int64_t giftLevel = 0;
  std::string suid;
  std::string chatmsgid;
  std::string rankName;
  std::string contributionNeed;
  int32_t hits = 0;
  std::string giftID;
  std::string giftName;
  std::string giftUrl;
  uint64_t giftType = 0;  // 1 free currency (晶豆), 2 paid currency (金贝)
  double giftPrice = 0;
  double startShowingDate = 0;  // seconds on the process clock; 0: not shown yet
  int64_t gcdTimerIndex = 0;

  // Derived values, as producers compute them.
  // The colour of a chat line's colour index 1 to 6; empty (the list's default) otherwise.
  static std::string colorForIndex(int index);
  // Anchor, super manager or a paid line.
  static bool showsAsBroadcast(uint64_t identity, bool isPayMessage) {
    return identity == 3 || identity == 2 || isPayMessage;
  }
  // The uid equals the signed-in user's uid (read on the main thread).
  static bool isSessionUser(const std::string& uid);
  // The catalogue gift's id, name, icon, type and price.
  void setGift(const ZVGiftModel& gift);
  // Paid currency in units ("pc" / 100), free currency as is, any other type 0.
  static double giftPriceOf(const ZVGiftModel& gift);
  // A paid-membership purchase of that tier: the tier name as gift name and, for tiers 1 to 3,
  // as gift address too.
  void setJiahuTier(int tier);
};

// "初级嘉护", "中级嘉护", "高级嘉护" for tiers 1 to 3, "" for any other tier.
std::string zvJiahuTierName(int tier);

using ZVDanMuModelPtr = std::shared_ptr<ZVDanMuModel>;
