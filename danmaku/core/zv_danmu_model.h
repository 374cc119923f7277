#pragma once
// One shown message: a row of the chat list, of the assistant's panes, of the broadcast
// overlays and banners, or the subject of a user card. A plain value filled field by field
// by its producer; `type` (0-11) decides how it is laid out and which fields mean anything.

#include <cstdint>
#include <memory>
#include <string>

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
  uint64_t deserveLevel = 0;
  int64_t giftLevel = 0;
  std::string suid;
  std::string chatmsgid;
  std::string rankName;
  std::string contributionNeed;
  int32_t hits = 0;
  std::string giftID;
  std::string giftName;
  std::string giftUrl;
  uint64_t giftType = 0;
  double giftPrice = 0;
  double startShowingDate = 0;  // seconds on the process clock; 0: not shown yet
  int64_t gcdTimerIndex = 0;
};

using ZVDanMuModelPtr = std::shared_ptr<ZVDanMuModel>;
