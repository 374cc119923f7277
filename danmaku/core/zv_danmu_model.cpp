/*
 * Computes a danmaku row's derived values: index colours, whether a uid is the signed-in user,
 * gift fields and prices, and membership tier names.
 */
#include "danmaku/core/zv_danmu_model.h"

#include "foundation/api/models.h"
#include "foundation/api/session_store.h"
#include "foundation/strings/zv_received_text.h"

std::string ZVDanMuModel::colorForIndex(int index) {
  static const char* const kColors[] = {"fb0006", "0000ff", "0f7001", "fd6a07", "7500db", "fc4ca6"};
  // Indexes 0 and 7 give empty text; index 3 gives "0f7001".
  if (index < 1 || index > 6) return {};
  return kColors[index - 1];
}

bool ZVDanMuModel::isSessionUser(const std::string& uid) {
  auto user = ZVSessionStore::sharedInstance().userModel();
  // A missing user model or uid reads as false.
  return user && user->uid && *user->uid == uid;
}

double ZVDanMuModel::giftPriceOf(const ZVGiftModel& gift) {
  int type = intValueOf(gift.type);
  // Paid pc 1500 gives 15.0; free pc 1500 stays 1500.0.
  if (type == 2) return doubleValueOf(gift.pc) / 100.0;
  if (type == 1) return doubleValueOf(gift.pc);
  return 0.0;
}

void ZVDanMuModel::setGift(const ZVGiftModel& gift) {
  giftID = gift.id.value_or("");
  giftName = zvShown(gift.name).str();
  giftUrl = gift.mobile_icon_v2();
  // A negative catalogue type is stored as 0.
  giftType = static_cast<uint64_t>(intValueOf(gift.type) < 0 ? 0 : intValueOf(gift.type));
  giftPrice = giftPriceOf(gift);
}

std::string zvJiahuTierName(int tier) {
  switch (tier) {
    case 1: return "初级嘉护";
    case 2: return "中级嘉护";
    case 3: return "高级嘉护";
    default: return "";
  }
}

void ZVDanMuModel::setJiahuTier(int tier) {
  giftName = zvJiahuTierName(tier);
  // Tier 2 sets both fields to "中级嘉护"; tier 0 sets both to empty text.
  giftUrl = tier >= 1 && tier <= 3 ? giftName : std::string();
}
