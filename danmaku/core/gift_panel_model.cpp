/*
 * Builds a gift sender's small avatar address, and the gift for a paid-membership purchase whose
 * tier picks image name, pc and stay time.
 */
#include "danmaku/core/gift_panel_model.h"

#include "foundation/shell/user_avatar_manager.h"

// A missing code or uid goes to the avatar manager as empty text.
std::optional<std::string> ZVGiftPanelModel::senderIconUrlSmall() const {
  return ZVUserAvatarManager::userAvatarUrlForSenderIcon(senderIcon.value_or(""), senderId.value_or(""), true);
}

std::shared_ptr<ZVGiftModel> ZVGiftPanelModel::jiahuGiftModel(int tier, const std::string& name) {
  struct Tier {
    const char* image;
    int pc;
    int stayMs;
  };
  static const Tier kHigh{"high_jiahu", 5000, 6000}, kMid{"mid_jiahu", 3000, 2500}, kLow{"low_jiahu", 1500, 2000};
  // Tiers 1, 0 and any negative tier all take the low values.
  const Tier& t = tier == 3 ? kHigh : tier == 2 ? kMid : kLow;
  auto gift = std::make_shared<ZVGiftModel>();
  // Type 2 is paid currency, so ZVDanMuModel::giftPriceOf prices tier 3's pc 5000 at 50.
  gift->type = ZVNumber(2);
  gift->name = zv::received::shown(name, zv::received::Field::GiftName);
  gift->jiahuImageName = std::string(t.image);
  gift->pc = ZVNumber(t.pc);
  gift->mobile_stay_time = ZVNumber(t.stayMs);
  return gift;
}
