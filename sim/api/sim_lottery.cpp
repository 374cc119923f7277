/*
 * Keeps one user's lotteries as JSON objects in the order they were set and answers the lottery
 * actions from them. setLottery creates entries through add, and the history pages them newest
 * first. Status, winner list, notices and draws first find the lottery whose id the request sends
 * as "setTime". A draw appends a winner to that lottery's "user_list", which later draws and the
 * winner list read.
 */
#include "sim/api/sim_lottery.h"

#include <algorithm>
#include <ctime>

#include "platform/base/value.h"
#include "sim/api/api_simulator.h"

namespace zvsim {
namespace {

using Json = platform::Json;

Json ok(Json data) { return Json{{"error", 0}, {"data", std::move(data)}}; }
Json fail(int code, const std::string& msg) { return Json{{"error", code}, {"msg", msg}}; }

constexpr int kNoticeLimit = 3;

}  // namespace

void drawLotteriesSlowly(ApiSimulator& sim) {
  // With error 0 and times 1, only the next draw is delayed, and it is then answered normally.
  sim.setFault("applivecompanion/startLottery", ApiFault{.delayMs = kSlowLotteryDrawMs, .times = 1});
}

SimLotteryBook::SimLotteryBook() : pool_{"观众1", "观众2", "观众3", "观众4", "观众5"} {}

std::string SimLotteryBook::add(Json item) {
  long long now = static_cast<long long>(std::time(nullptr));
  // The id is the clock seconds followed by a running counter, so two lotteries set in the same
  // second still differ: seconds 1000 give "10000", then "10001".
  std::string id = std::to_string(now) + std::to_string(next_++);
  Json lottery{{"id", id},          {"set_time", now}, {"start_time", now}, {"end_time", now},
               {"silver", 0},       {"gold_diff", 0},  {"user_list", Json::array()},
               {"is_repeat", false}, {"notices", 0}};
  // The item's fields override the defaults, but the id is written again afterwards, so an item
  // cannot choose its own.
  if (item.is_object()) lottery.update(item);
  lottery["id"] = id;
  lotteries_.push_back(std::move(lottery));
  return id;
}

Json* SimLotteryBook::find(const std::string& id) {
  for (auto& lottery : lotteries_) {
    if (lottery["id"] == id) return &lottery;
  }
  return nullptr;
}

std::optional<Json> SimLotteryBook::answer(const std::string& path, const ApiLoggedRequest& r) {
  if (path == "setLottery") {
    if (r.param("beginTime").empty() || r.param("endTime").empty()) return fail(207, "抽奖时间错误");
    Json item{{"start_time", platform::intValue(std::string_view(r.param("beginTime")))},
              {"end_time", platform::intValue(std::string_view(r.param("endTime")))},
              {"silver", platform::intValue(std::string_view(r.param("silver")))},
              {"gold_diff", platform::doubleValue(std::string_view(r.param("goldDiff")))},
              {"is_repeat", r.param("isRepeat") == "1"},
              {"send_msg", r.param("isSendmsg") == "1"}};
    return ok(Json(add(std::move(item))));
  }
  if (path == "getLotteryHistory") {
    int64_t page = std::max<int64_t>(1, platform::intValue(std::string_view(r.param("page"))));
    int64_t size = platform::intValue(std::string_view(r.param("pageSize")));
    if (size <= 0) size = 10;
    Json list = Json::array();
    // Newest first, as the platform lists them.
    int64_t total = static_cast<int64_t>(lotteries_.size());
    // For page 2 of size 10 with 25 lotteries, i runs from 10 to 19 and reads indices 14 down to
    // 5. A page past the end yields an empty list.
    for (int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i) {
      const Json& l = lotteries_[static_cast<size_t>(total - 1 - i)];
      list.push_back(Json{{"set_time", l["set_time"]}, {"start_time", l["start_time"]}, {"end_time", l["end_time"]},
                          {"silver", l["silver"]}, {"gold_diff", l["gold_diff"]}, {"user_list", l["user_list"]}});
    }
    return ok(Json{{"total", total}, {"list", list}});
  }
  if (path != "getLotteryStatus" && path != "getLotteryUserList" && path != "startLottery" && path != "sendNotice") {
    return std::nullopt;
  }
  Json* lottery = find(r.param("setTime"));
  if (!lottery) return fail(150011, "抽奖不存在");
  Json& winners = (*lottery)["user_list"];
  if (path == "getLotteryStatus") return ok(Json(static_cast<int64_t>(pool_.size())));
  if (path == "getLotteryUserList") {
    Json names = Json::array();
    for (const auto& w : winners) names.push_back(w["nickname"]);
    return ok(names);
  }
  if (path == "sendNotice") {
    int notices = (*lottery)["notices"].get<int>();
    // The fourth notice of a lottery is refused; the count relies on the "notices" default that
    // add sets.
    if (notices >= kNoticeLimit) return fail(150014, "单次抽奖只能发送3次公告");
    (*lottery)["notices"] = notices + 1;
    return ok(Json("ok"));
  }
  // startLottery: the first viewer of the pool who may still win.
  bool repeat = platform::boolValue((*lottery)["is_repeat"]);
  for (size_t i = 0; i < pool_.size(); ++i) {
    // The search start shifts by the number of winners so far: with five viewers and two winners
    // it begins at the third. An empty pool skips the loop, so the modulo never divides by zero,
    // and the request ends in error 150013.
    const std::string& name = pool_[(winners.size() + i) % pool_.size()];
    bool won = std::any_of(winners.begin(), winners.end(), [&](const Json& w) { return w["nickname"] == name; });
    if (won && !repeat) continue;
    char code[16];
    // The product is reduced before 100000 is added, giving six digits: 100000 for the first
    // winner, 107919 for the second.
    std::snprintf(code, sizeof code, "%06zu", 100000 + winners.size() * 7919 % 900000);
    winners.push_back(Json{{"nickname", name}, {"dj_pwd", code}});
    return ok(Json(name));
  }
  return fail(150013, "没有可以抽取的观众");
}

}  // namespace zvsim
