#pragma once
// One entry of the room's contribution rank lists ("ranklist" of the danmaku servers).

#include <optional>
#include <string>

#include "foundation/api/models.h"

class ZVRankModel : public ZVJSONModel {
  ZV_JSON_MODEL_CLASS()
 public:
  ZVText uid;
  ZVText nickname;
  ZVText strength;  // contribution, as received
  ZVText gold;
  ZVText level;
  ZVText rs;  // "-1" down, "0" unchanged, anything else up
  ZVText icon;

  // Avatar addresses from the avatar code, else the uid; nothing without either or without a
  // stored base address.
  std::optional<std::string> iconUrlSmall() const;
  std::optional<std::string> iconUrlBig() const;
};
