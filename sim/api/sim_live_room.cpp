/*
 * Puts a user's room on the air for tests. It marks the room live since a given time and sets four
 * extra gifts, priced on both sides of the two currencies' thresholds.
 */
#include "sim/api/sim_live_room.h"

namespace zvsim {

namespace {

platform::Json gift(const char* id, const char* name, int type, int pc) {
  return platform::Json{{"id", id}, {"name", name}, {"type", type}, {"pc", pc}, {"mimg", ""}, {"ef", 0}};
}

}  // namespace

// A user without a room returns false before any field is set.
bool makeLiveRoom(ApiSimulator& sim, const std::string& username, int64_t showTime) {
  if (sim.room(username).is_null()) return false;
  sim.setRoomField(username, "show_status", 1);
  sim.setRoomField(username, "show_time", showTime);
  // Paid-currency prices are in hundredths of a 金贝.
  sim.setRoomField(username, "extra_gifts",
                   platform::Json::array({gift(kGiftJingdou519, "棒棒糖", 1, 519), gift(kGiftJingdou520, "告白气球", 1, 520),
                                          gift(kGiftJinbei499, "小跑车", 2, 4990), gift(kGiftJinbei500, "大跑车", 2, 5000)}));
  return true;
}

}  // namespace zvsim
