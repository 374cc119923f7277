#pragma once
// A room on the air for the danmaku assistant: live since a given time, with gifts of both
// currencies priced around the assistant's alert thresholds (free currency 519 and 520, paid
// currency 49.9 and 50.0) added to the catalogue. resources/sim/assistant_room_script.json
// plays its audience: chat of every role and level, those gifts, repeats and purchases.

#include <cstdint>
#include <string>

#include "sim/api/api_simulator.h"

namespace zvsim {

// Gift ids of the added gifts.
inline constexpr const char* kGiftJingdou519 = "519";
inline constexpr const char* kGiftJingdou520 = "520";
inline constexpr const char* kGiftJinbei499 = "4990";
inline constexpr const char* kGiftJinbei500 = "5000";

// The user's room goes live (show_status 1) since `showTime` (seconds since 1970) and gets the
// four gifts. False when the user has no room.
bool makeLiveRoom(ApiSimulator& sim, const std::string& username, int64_t showTime);

}  // namespace zvsim
