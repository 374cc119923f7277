/*
 * Maps each JSON key of a rank entry to the text field of the same name, and builds the entry's
 * avatar addresses.
 */
#include "danmaku/core/rank_model.h"

#include "foundation/shell/user_avatar_manager.h"

const ZVModelClass& ZVRankModel::jsonModelClass() {
  using M = ZVRankModel;
  // The field table is built on the first call and reused after that.
  static const ZVModelClass cls = ZVModelFields<M>("ZVRankModel")
      .text("uid", &M::uid)
      .text("nickname", &M::nickname)
      .text("strength", &M::strength)
      .text("gold", &M::gold)
      .text("level", &M::level)
      .text("rs", &M::rs)
      .text("icon", &M::icon)
      .build();
  return cls;
}

std::optional<std::string> ZVRankModel::iconUrlSmall() const {
  return ZVUserAvatarManager::userAvatarUrlForSenderIcon(icon.value_or(""), uid.value_or(""), true);
}

// Like the small address, but false asks the avatar manager for the big one.
std::optional<std::string> ZVRankModel::iconUrlBig() const {
  return ZVUserAvatarManager::userAvatarUrlForSenderIcon(icon.value_or(""), uid.value_or(""), false);
}
