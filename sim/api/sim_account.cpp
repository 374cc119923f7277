// The account road of the simulated platform: outside-account sign-in with its first-time
// flag, the store lookup, the avatar upload, the room-application level and white list, the
// real-name page and the agreement page, and the user fields that tests lay over answers.

#include "platform/base/settings.h"
#include "platform/base/value.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_pages.h"
#include "sim/api/sim_platform.h"

namespace zvsim {
namespace {

using Json = platform::Json;

Json okAnswer(Json data) { return Json{{"error", 0}, {"data", std::move(data)}}; }
Json failAnswer(int code, const std::string& msg) { return Json{{"error", code}, {"msg", msg}}; }

Json page(std::string html) { return Json{{"page_html", std::move(html)}}; }

// What the simulator keeps of uploaded avatars: this many users' last pictures, each at most
// this many bytes (a larger upload is refused).
constexpr size_t kKeptAvatars = 8;
constexpr size_t kMaxAvatarBytes = 4 << 20;

bool isJpeg(const std::string& data) {
  return data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF && static_cast<unsigned char>(data[1]) == 0xD8;
}

}  // namespace

void SimPlatform::setUserFields(const std::string& username, const Json& fields) {
  User* user = userByName(username);
  if (!user || !fields.is_object()) return;
  for (auto it = fields.begin(); it != fields.end(); ++it) user->overrides[it.key()] = *it;
}

Json SimPlatform::withOverrides(const User& user, Json answer) {
  for (auto it = user.overrides.begin(); it != user.overrides.end(); ++it) {
    if (it->is_null()) {
      answer.erase(it.key());
    } else {
      answer[it.key()] = *it;
    }
  }
  return answer;
}

Json SimPlatform::accountAnswer(const std::string& action, const ApiLoggedRequest& r) {
  if (action == "lookup") {
    // A newer store version and its address are set per run; by default the store holds the
    // installed version behind an https address.
    Json release{{"version", platform::Settings::string("sim.api.store_version",
                                                        platform::Settings::string("app.short_version", "1.0"))},
                 {"trackViewUrl", platform::Settings::string("sim.api.store_track_url", "https://127.0.0.1/app")}};
    return Json{{"resultCount", 1}, {"results", Json::array({release})}};
  }
  if (action.rfind("oauthlogin/", 0) == 0) {
    std::string word = action.substr(11);
    if (word != "qq" && word != "weibo" && word != "weixin") return failAnswer(201, "不支持的登录方式");
    if (r.param("access_token").empty()) return failAnswer(202, "授权失败");
    if (word == "weibo" && r.param("uid").empty()) return failAnswer(202, "授权失败");
    std::string name = word + "_" + r.param("access_token").substr(0, 8);
    User* user = userByName(name);
    if (!user) user = &createUser(name, newToken(), false);
    user->token = newToken();
    Json answer = userJson(*user);
    answer["pp"] = user->passwordMd5;
    // New only at the account's first outside sign-in.
    answer["newuser"] = user->outsideSignedIn ? 0 : 1;
    user->outsideSignedIn = true;
    return okAnswer(withOverrides(*user, std::move(answer)));
  }
  if (action == "applivecompanion/getRoomApplyLevel") return okAnswer(roomApplyLevel_);
  if (action.rfind("identH5/welcome/", 0) == 0) {
    User* user = userByToken(r.param("token"));
    if (!user) return page(signInFirstPage("实名认证"));
    return page(realNamePage(user->nickname, r.param("token")));
  }
  if (action == "identH5/submit") {
    User* user = r.method == "POST" ? userByToken(r.param("token")) : nullptr;
    if (!user) return page(signInFirstPage("实名认证"));
    return page(realNameSubmittedPage(user->nickname, r.param("real_name")));
  }
  if (action == "protocal/client") {
    return page(agreementPage("用户注册协议", {{"岚舟用户注册协议", "注册即表示您同意遵守本协议的全部条款。"},
                                               {"账号使用", "账号仅限本人使用,不得转让或出借。"},
                                               {"内容规范", "用户发布的内容须遵守法律法规与社区规范。"}}));
  }

  User* user = userByToken(r.param("token"));
  if (!user) return nullptr;
  if (action == "applivecompanion/isOneWhiteList") return okAnswer(whiteList_);
  if (action == "set_userinfo" && r.param("key") == "txpic") {
    for (const auto& file : r.files) {
      if (file.name != "Filedata" || !isJpeg(file.data) || file.data.size() > kMaxAvatarBytes) continue;
      // Served at the user's avatar addresses from now on, in place of the simulator's own.
      std::erase_if(uploadedAvatars_, [&](const auto& kept) { return kept.first == user->uid; });
      uploadedAvatars_.emplace_back(user->uid, file.data);
      if (uploadedAvatars_.size() > kKeptAvatars) uploadedAvatars_.erase(uploadedAvatars_.begin());
      return okAnswer("头像上传成功");
    }
    return failAnswer(204, "头像上传失败");
  }
  return nullptr;
}

std::optional<std::string> SimPlatform::uploadedPicture(const std::string& path) const {
  if (path.rfind("avatar/", 0) != 0) return uploadedCover(path);
  for (const auto& [uid, bytes] : uploadedAvatars_) {
    for (const char* size : {"_small.jpg", "_middle.jpg", "_big.jpg"})
      if (path == "avatar/" + uid + size) return bytes;
  }
  return std::nullopt;
}

}  // namespace zvsim
