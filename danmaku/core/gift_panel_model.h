#pragma once
// One received gift or paid-membership purchase with its sender, as the chat view hands it to
// the live screen for the combo banners and the full-screen effects.

#include <memory>
#include <optional>
#include <string>

#include "foundation/api/models.h"

class ZVGiftPanelModel {
 public:
  std::shared_ptr<ZVGiftModel> giftModel;
  std::optional<std::string> senderName;
  std::optional<std::string> senderId;  // banners merge gifts of one sender and gift by it
  std::optional<std::string> ownerName;
  std::optional<std::string> senderIcon;  // avatar code
  int hits = 0;
  std::optional<std::string> level;  // user level as decimal text

  // The small avatar address of the sender (code, else uid).
  std::optional<std::string> senderIconUrlSmall() const;

  // The gift that stands for a paid-membership purchase of that tier: type 2, the given name
  // and, by tier, 3: "high_jiahu", pc 5000, 6000 ms; 2: "mid_jiahu", 3000, 2500 ms; any other
  // tier: "low_jiahu", 1500, 2000 ms.
  static std::shared_ptr<ZVGiftModel> jiahuGiftModel(int tier, const std::string& name);
};
