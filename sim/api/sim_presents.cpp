#include "sim/api/sim_presents.h"

#include "platform/base/value.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_platform.h"

namespace zvsim {
namespace {

using Json = platform::Json;

Json page(int status, const std::string& title, const std::string& body) {
  return Json{{"page_status", status},
              {"page_html", "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
                                "</h1>" + body + "</body></html>"}};
}

}  // namespace

bool isPresentsPagePath(const std::string& path) {
  return path == "api/applivecompanion/getDetailView" || path == "api/applivecompanion/getRankView";
}

Json SimPlatform::presentsAnswer(const std::string& action, const ApiLoggedRequest& r) {
  bool detail = action == "applivecompanion/getDetailView";
  if (!detail && action != "applivecompanion/getRankView") return nullptr;
  if (r.method != "POST") return page(405, "请求方式错误", "<p>只接受 POST</p>");
  if (r.contentType.rfind("application/x-www-form-urlencoded", 0) != 0) return page(415, "请求格式错误", "<p>表单格式不对</p>");
  User* user = userByToken(r.param("token"));
  if (!user || r.param("clientindex") != "1") return page(403, "登录已失效", "<p>请重新登录</p>");
  std::string name = user->nickname.empty() ? user->username : user->nickname;
  if (detail) {
    return page(200, "流水记录",
                "<p>" + name + " 的礼物流水</p><table><tr><td>听风的鱼</td><td>火箭 x1</td></tr>"
                "<tr><td>夜航船</td><td>飞机 x2</td></tr><tr><td>小满</td><td>鱼丸 x120</td></tr></table>");
  }
  return page(200, "排行榜",
              "<p>" + name + " 的送礼排行</p><ul><li>1 夜航船 12000</li><li>2 听风的鱼 800</li><li>3 小满 120</li></ul>");
}

}  // namespace zvsim
