/*
 * Serves the two presents web pages as JSON holding a page status and its HTML. presentsAnswer
 * refuses a non-POST request with 405 and a body that is not form-encoded with 415. It refuses an
 * unknown token, or a clientindex other than "1", with 403. Otherwise it builds the detail or rank
 * page for the token's user, by nickname or else by username, from fixed sample rows.
 */
#include "sim/api/sim_presents.h"

#include "platform/base/value.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_pages.h"
#include "sim/api/sim_platform.h"

namespace zvsim {
namespace {

using Json = platform::Json;

Json page(int status, const std::string& title, const std::string& message) {
  return Json{{"page_status", status}, {"page_html", pageHtml(title, "<div class=\"card\">" + htmlEscape(message) + "</div>")}};
}

}  // namespace

bool isPresentsPagePath(const std::string& path) {
  return path == "api/applivecompanion/getDetailView" || path == "api/applivecompanion/getRankView";
}

Json SimPlatform::presentsAnswer(const std::string& action, const ApiLoggedRequest& r) {
  bool detail = action == "applivecompanion/getDetailView";
  if (!detail && action != "applivecompanion/getRankView") return nullptr;
  if (r.method != "POST") return page(405, "请求方式错误", "只接受 POST");
  // rfind at position 0 is a prefix test, so "application/x-www-form-urlencoded; charset=UTF-8"
  // still passes.
  if (r.contentType.rfind("application/x-www-form-urlencoded", 0) != 0) return page(415, "请求格式错误", "表单格式不对");
  User* user = userByToken(r.param("token"));
  if (!user || r.param("clientindex") != "1") return page(403, "登录已失效", "请重新登录");
  std::string name = user->nickname.empty() ? user->username : user->nickname;
  // Any range other than "week", including a missing one, shows today.
  const std::string range = r.param("range") == "week" ? "week" : "today";
  if (detail) {
    return Json{{"page_status", 200},
                {"page_html", presentsPage("流水记录", name + " 的礼物流水", r.path, r.param("token"), range,
                                           {{"听风的鱼", "火箭 x1"}, {"夜航船", "飞机 x2"}, {"小满", "鱼丸 x120"}})}};
  }
  return Json{{"page_status", 200},
              {"page_html", presentsPage("排行榜", name + " 的送礼排行", r.path, r.param("token"), range,
                                         {{"1 夜航船", "12000"}, {"2 听风的鱼", "800"}, {"3 小满", "120"}})}};
}

}  // namespace zvsim
