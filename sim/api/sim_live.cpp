// The live road of the simulated platform: "get_rtmplist" from the room's own ordered list,
// the phone confirmation it may ask for first (error 10), and the refusal of a vertical room
// without its category.

#include "platform/base/value.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_platform.h"

namespace zvsim {
namespace {

using Json = platform::Json;

Json okAnswer(Json data) { return Json{{"error", 0}, {"data", std::move(data)}}; }
Json failAnswer(int code, const std::string& msg) { return Json{{"error", code}, {"msg", msg}}; }

}  // namespace

void SimPlatform::setRtmpList(const std::string& username, std::vector<SimRtmpAddress> list) {
  if (User* user = userByName(username)) {
    user->live.hasList = true;
    user->live.rtmpList = std::move(list);
  }
}

void SimPlatform::setMobileRequired(const std::string& username, bool required) {
  if (User* user = userByName(username)) user->live.mobileRequired = required;
}

Json SimPlatform::liveAnswer(const std::string& action, User& user, const ApiLoggedRequest& r) {
  if (action == "get_rtmplist") {
    if (user.live.mobileRequired) {
      if (r.param("mobile").empty()) return failAnswer(10, "请先确认手机号");
      user.live.mobileRequired = false;
    }
    if (!user.live.hasList) return nullptr;
    // An ordered object: the client tries the addresses in this order.
    Json list = Json::object();
    for (const auto& address : user.live.rtmpList) list[address.id] = address.url;
    return okAnswer(Json{{"fms_val", "fms" + user.room["room_id"].get<std::string>()}, {"list", list}});
  }
  if (action == "start_liveroom" && r.param("is_vertical") == "1" && r.param("cate_id").empty()) {
    return failAnswer(214, "请选择竖屏直播分类");
  }
  return nullptr;
}

}  // namespace zvsim
