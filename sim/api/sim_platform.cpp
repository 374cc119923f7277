/*
 * Holds the simulated platform's users and rooms and answers the client's API actions. answer()
 * tries the account, presents, phone-binding and weibo handlers first, each giving null Json for
 * actions it does not own, then the actions needing no token, then those of a signed-in user, last
 * the room actions. Users are stored by uid and found again by the token set at login or signIn;
 * each room is a Json object whose test switches can turn actions into refusals.
 */
#include "sim/api/sim_platform.h"

#include <ctime>
#include <random>

#include "platform/base/value.h"
#include "sim/api/api_simulator.h"
#include "sim/api/sim_gift_effects.h"

namespace zvsim {
namespace {

using Json = platform::Json;

// Null data becomes the text "ok", so ok() and ok(Json()) answer alike.
Json ok(Json data = nullptr) {
  Json answer{{"error", 0}};
  answer["data"] = data.is_null() ? Json("ok") : std::move(data);
  return answer;
}

Json fail(int code, const std::string& msg) { return Json{{"error", code}, {"msg", msg}}; }

// Seconds since the epoch, as decimal text.
std::string nowText() { return std::to_string(static_cast<long long>(std::time(nullptr))); }

Json giftList(const std::string& pictureBase) {
  Json gifts = Json::array({
      Json{{"id", "1"}, {"name", "鱼丸"}, {"type", 1}, {"pc", 100}, {"mimg", "gift/1_m.png"},
           {"mobile_icon_v2", "gift/1_v2.png"}, {"mobile_stay_time", 3000}, {"ef", 0}},
      Json{{"id", "2"}, {"name", "飞机"}, {"type", 2}, {"pc", 10000}, {"mimg", "gift/2_m.png"},
           {"mobile_icon_v2", ""}, {"mobile_stay_time", 5000}, {"ef", 2},
           {"mobile_big_effect_icon_1", "gift/2_e1.png"}, {"mobile_big_effect_icon_2", "gift/2_e2.png"},
           {"mobile_big_effect_icon_3", "gift/2_e3.png"}},
      Json{{"id", "3"}, {"name", "火箭"}, {"type", 2}, {"pc", 50000}, {"mimg", "gift/3_m.png"},
           {"mobile_stay_time", 8000}, {"ef", 1}},
  });
  // Gift icons are full addresses of the simulator's pictures.
  for (auto& gift : gifts) {
    std::string icon = "pic/gift/" + gift["id"].get<std::string>() + ".png";
    gift["mimg"] = pictureBase + icon;
    if (!gift.contains("mobile_icon_v2") || !gift["mobile_icon_v2"].get<std::string>().empty()) {
      gift["mobile_icon_v2"] = pictureBase + icon;
    }
  }
  return gifts;
}

}  // namespace

SimPlatform::SimPlatform() {
  // Each entry gives username, password_md5 and whether to open a room; entries that are not
  // objects are skipped.
  Json users = platform::Settings::value("sim.api.users");
  if (users.is_array()) {
    for (const auto& u : users) {
      if (!u.is_object()) continue;
      User& user = createUser(platform::stringValue(platform::member(u, "username")),
                              platform::stringValue(platform::member(u, "password_md5")),
                              platform::boolValue(platform::member(u, "room")));
      // A configured room may start with its cover reviewed and its portrait category saved,
      // so that a portrait start goes through without an upload first.
      if (!user.room.is_object()) continue;
      const Json& cover = platform::member(u, "cover_status");
      // Taken only as a number or string; otherwise the room keeps the -1 from createUser.
      if (cover.is_number() || cover.is_string()) user.room["cover_status"] = cover;
      const std::string portrait = platform::stringValue(platform::member(u, "portrait_category"));
      if (!portrait.empty()) user.room["vertical_cate_id"] = portrait;
    }
  }
}

std::string SimPlatform::newToken() {
  static const char* hex = "0123456789abcdef";
  std::random_device device;
  std::string token;
  // The low four bits of each draw pick a hex digit; the counter suffix keeps this object's tokens
  // distinct even if the random part repeats, e.g. 24 hex digits then "1" for the first.
  for (int i = 0; i < 24; ++i) token.push_back(hex[device() & 15]);
  return token + std::to_string(++tokenCounter_);
}

SimPlatform::User& SimPlatform::createUser(const std::string& username, const std::string& passwordMd5,
                                           bool withRoom) {
  User user;
  // Uids and room ids come from separate counters; names are not checked here, while addUser
  // returns the uid of a known name.
  user.uid = std::to_string(nextUid_++);
  user.username = username;
  user.passwordMd5 = passwordMd5;
  user.nickname = username;
  if (withRoom) {
    std::string id = std::to_string(nextRoom_++);
    user.room = Json{{"room_id", id},
                     {"room_name", username + "的直播间"},
                     {"cate_id", "1"},
                     {"game_name", "手机游戏"},
                     {"child_id", "11"},
                     {"child_name", "王者峡谷"},
                     {"fans", 1200},
                     {"online", 0},
                     {"nickname", username},
                     {"owner_uid", user.uid},
                     {"owner_weight", "12.5kg"},
                     {"room_src", "http://127.0.0.1/cover/" + id + ".jpg"},
                     {"url", "/" + id},
                     {"show_status", 2},
                     {"show_time", 0},
                     {"show_details", "欢迎来到直播间"},
                     {"cover_status", -1},
                     {"stream", "zv" + id}};
  }
  return users_[user.uid] = std::move(user);
}

SimPlatform::User* SimPlatform::userByToken(const std::string& token) {
  // An empty token never matches, so users never signed in cannot be found through a missing
  // parameter.
  if (token.empty()) return nullptr;
  for (auto& [uid, user] : users_) {
    if (user.token == token) return &user;
  }
  return nullptr;
}

SimPlatform::User* SimPlatform::userByName(const std::string& username) {
  for (auto& [uid, user] : users_) {
    if (user.username == username) return &user;
  }
  return nullptr;
}

const SimPlatform::User* SimPlatform::userByName(const std::string& username) const {
  // Shares the lookup of the non-const version; the result is only read.
  return const_cast<SimPlatform*>(this)->userByName(username);
}

std::string SimPlatform::addUser(const std::string& username, const std::string& passwordMd5, bool withRoom) {
  if (User* existing = userByName(username)) return existing->uid;
  return createUser(username, passwordMd5, withRoom).uid;
}

std::string SimPlatform::tokenOf(const std::string& username) const {
  const User* user = userByName(username);
  return user ? user->token : "";
}

std::string SimPlatform::signIn(const std::string& username) {
  User* user = userByName(username);
  if (!user) return "";
  // A fresh token on every call, so the earlier token finds nobody afterwards.
  user->token = newToken();
  return user->token;
}

Json SimPlatform::roomOf(const std::string& username) const {
  const User* user = userByName(username);
  return user ? roomJson(*user) : Json();
}

void SimPlatform::setLotteryPool(const std::string& username, std::vector<std::string> viewers) {
  if (User* user = userByName(username)) user->lotteryBook.setPool(std::move(viewers));
}

std::string SimPlatform::addLottery(const std::string& username, Json item) {
  User* user = userByName(username);
  return user ? user->lotteryBook.add(std::move(item)) : "";
}

void SimPlatform::setRoomField(const std::string& username, const std::string& key, Json value) {
  User* user = userByName(username);
  if (user && user->room.is_object()) user->room[key] = std::move(value);
}

Json SimPlatform::userJson(const User& u) const {
  // Full addresses of the simulator's own avatar pictures, as the person centre loads them.
  const std::string avatar = pictureBase_ + "avatar/" + u.uid;
  Json answer{{"avatar", Json{{"small", avatar + "_small.jpg"},
                              {"middle", avatar + "_middle.jpg"},
                              {"big", avatar + "_big.jpg"}}},
              {"email", u.email},
              {"email_status", u.email.empty() ? 0 : 1},
              {"gold", 0},
              {"gold1", "0"},
              {"userlevel", Json{{"lv", 12}}},
              {"mobile_phone", u.phone},
              {"nickname", u.nickname},
              {"phone_status", u.phoneVerified ? 1 : 0},
              {"qq", u.qq},
              {"token", u.token},
              {"ident_status", "2"},
              {"uid", u.uid},
              {"username", u.username},
              {"newuser", 0},
              {"has_room", u.room.is_object() ? 1 : 0}};
  // The built answer passes through withOverrides before it leaves.
  return withOverrides(u, std::move(answer));
}

Json SimPlatform::roomJson(const User& u) const {
  if (!u.room.is_object()) return Json();
  Json room = u.room;
  // Fields used only inside the simulator are removed from the copy sent out.
  room.erase("stream");
  room.erase("cover_status");
  room.erase("vertical_cate_id");
  room.erase("cover_url");
  room.erase("cover_upload_answer");
  Json servers = Json::array();
  // One server per danmaku_ entry, with the port as text.
  for (const auto& [ip, port] : danmaku_) servers.push_back(Json{{"ip", ip}, {"port", std::to_string(port)}});
  room["servers"] = servers;
  room["gift"] = giftList(pictureBase_);
  addEffectGifts(room["gift"], pictureBase_);
  // Gifts a test or a scripted room adds to the catalogue (sim/api/sim_live_room.h).
  room.erase("extra_gifts");
  // Read from the stored room, since the copy's key was just removed; they follow the fixed and
  // effect gifts.
  for (const auto& gift : u.room.value("extra_gifts", Json::array())) room["gift"].push_back(gift);
  return room;
}

std::string SimPlatform::avatarBase() const {
  std::string configured = platform::Settings::string("sim.api.avatar_url", "");
  // A non-empty "sim.api.avatar_url" setting wins over the simulator's own avatar pictures.
  return configured.empty() ? pictureBase_ + "avatar/" : configured;
}

Json SimPlatform::answer(const std::string& action, const ApiLoggedRequest& r) {
  // Taken once; start_liveroom records it as the show time.
  const std::string now = nowText();
  if (Json account = accountAnswer(action, r); !account.is_null()) return account;
  if (Json presents = presentsAnswer(action, r); !presents.is_null()) return presents;
  if (Json binding = bindingAnswer(action, r); !binding.is_null()) return binding;
  if (action.rfind("weibo/", 0) == 0) return weiboAnswer(action, r);
  if (action == "api/ios_app/check_update") {
    return ok(Json{{"version", platform::Settings::string("app.short_version", "1.0")},
                   {"avatar_url", avatarBase()}});
  }
  if (action == "login") {
    User* user = userByName(r.param("username"));
    // An unknown name, a type other than "md5" or a different hash all give the same 101.
    if (!user || r.param("type") != "md5" || user->passwordMd5 != r.param("password")) {
      return fail(101, "用户名或密码错误");
    }
    // An existing token is kept, so repeated logins share one token, unlike signIn which always
    // replaces it.
    if (user->token.empty()) user->token = newToken();
    return ok(userJson(*user));
  }
  if (action == "create") {
    if (r.param("nickname").empty()) return fail(203, "昵称不能为空");
    // The nickname becomes the username and a fresh token serves as the password hash, sent back
    // as "pp".
    User& user = createUser(r.param("nickname"), newToken(), false);
    return ok(Json{{"pp", user.passwordMd5}, {"uid", user.uid}});
  }
  if (action == "getExpRule") {
    // Levels 1-60, each with its badge picture ("mpic").
    Json rule = Json::object();
    for (int lv = 1; lv <= 60; ++lv) {
      // exp = (lv-1)² × 100: level 1 needs 0, level 3 needs 400, level 60 needs 348100.
      rule[std::to_string(lv)] = Json{{"lv", lv}, {"exp", (lv - 1) * (lv - 1) * 100},
                                      {"mpic", pictureBase_ + "pic/level/" + std::to_string(lv) + ".png"}};
    }
    return ok(rule);
  }
  if (action == "gethonorimg") {
    // The honour pictures by gift level.
    Json images = Json::object();
    for (int level = 1; level <= 3; ++level) {
      images[std::to_string(level)] = pictureBase_ + "pic/honor/" + std::to_string(level) + ".png";
    }
    return ok(images);
  }
  if (action == "applivecompanion/getColumnList") {
    // A name with HTML entities, and a column without categories.
    return ok(Json::array({Json{{"cate_id", "1"}, {"cate_name", "手机游戏"}, {"short_name", "mobile"}},
                           Json{{"cate_id", "2"}, {"cate_name", "娱乐&amp;生活"}, {"short_name", "yule"}},
                           Json{{"cate_id", "3"}, {"cate_name", "新栏目"}, {"short_name", "empty"}}}));
  }
  if (action == "CateList/getColumnDetail") {
    const std::string column = r.param("column_id");
    // Columns 2 and 3 have their own tags (3 none); any other id, empty included, gets column 1's
    // tags.
    if (column == "2") {
      return ok(Json::array({Json{{"tag_id", "21"}, {"tag_name", "唱&amp;跳"}}, Json{{"tag_id", "22"}, {"tag_name", "户外"}}}));
    }
    if (column == "3") return ok(Json::array());
    return ok(Json::array({Json{{"tag_id", "11"}, {"tag_name", "王者峡谷"}}, Json{{"tag_id", "12"}, {"tag_name", "球球"}}}));
  }
  if (action == "CateList/getchild") {
    // Only "王者峡谷" and "唱&跳" have sub-categories.
    const std::string tag = r.param("tagId");
    if (tag == "11") return ok(Json::array({Json{{"id", "111"}, {"name", "排位"}}, Json{{"id", "112"}, {"name", "娱乐模式"}}}));
    if (tag == "21") return ok(Json::array({Json{{"id", "211"}, {"name", "街&amp;舞"}}}));
    return ok(Json::array());
  }

  // Everything below needs a signed-in user.
  User* user = userByToken(r.param("token"));
  // From here on a missing or unknown token ends every action with 100.
  if (!user) return fail(100, "请先登录");
  if (Json portrait = portraitAnswer(action, r, *user); !portrait.is_null()) return portrait;
  if (action == "my_info") return ok(userJson(*user));
  if (action == "set_userinfo") {
    std::string key = r.param("key");
    if (key == "qq") {
      user->qq = r.param("val");
      return ok();
    }
    return fail(204, "参数错误");
  }
  if (action == "verify_email") {
    // Stored without a check; userJson then reports email_status 1 for any non-empty address.
    user->email = r.param("new_email");
    return ok();
  }

  // Cutting the 17-character prefix turns "applivecompanion/remind/send" into "remind/send". These
  // answers need no room; actions neither handler takes fall through to the room part.
  if (action.rfind("applivecompanion/", 0) == 0 && action != "applivecompanion/refreshroom" &&
      action != "applivecompanion/applySubmit" && action != "applivecompanion/isOneWhiteList") {
    std::string path = action.substr(17);
    if (auto lottery = user->lotteryBook.answer(path, r)) return *lottery;
    if (path == "remind/query" || path == "remind/send") return ok();
  }
  if (action == "applivecompanion/applySubmit") {
    if (r.param("tag_id").empty() || r.param("qq").empty()) return fail(208, "参数错误");
    return ok();
  }

  // Room endpoints.
  if (!user->room.is_object()) {
    if (action == "my_room") return fail(102, "房间未激活");
    return fail(103, "没有直播间");
  }
  Json& room = user->room;
  if (action == "my_room") return ok(roomJson(*user));
  if (Json live = liveAnswer(action, *user, r); !live.is_null()) return live;
  if (action == "get_rtmplist") {
    std::string base = rtmpUrl_;
    if (!base.empty() && base.back() == '/') base.pop_back();
    std::string stream = room["stream"].get<std::string>();
    return ok(Json{{"fms_val", "fms" + room["room_id"].get<std::string>()},
                   {"list", Json{{"3", base + "/" + stream}, {"1", base + "/" + stream + "?backup=1"}}}});
  }
  if (action == "start_liveroom") {
    // fms_val must be the "fms"+room id that get_rtmplist handed out, so a start needs that call
    // first; rtmp_id must be non-empty.
    if (r.param("rtmp_id").empty() || r.param("fms_val") != "fms" + room["room_id"].get<std::string>()) {
      return fail(209, "开播参数错误");
    }
    // zhubo_closeroom sets it back to 2, the value new rooms start with.
    room["show_status"] = 1;
    room["show_time"] = std::stoll(now);
    return ok();
  }
  if (action == "zhubo_closeroom") {
    room["show_status"] = 2;
    return ok();
  }
  if (action == "applivecompanion/refreshroom") return ok();
  if (action == "applivecompanion/update_room_show_details") {
    // notice_refused, like title_refused, title_held and cate_refused below, is a switch set on
    // the stored room; when unset the action is accepted.
    if (room.value("notice_refused", false)) return fail(212, "公告保存失败");
    room["show_details"] = r.param("show_detail");
    return ok();
  }
  if (action == "applivecompanion/get_room_show_details" && room.value("notice_refused", false)) {
    return fail(212, "公告读取失败");
  }
  if (action == "applivecompanion/get_room_show_details") return ok(room["show_details"]);
  if (action == "applivecompanion/getVerifyRoomName") {
    // Tests set the review state through the room's "title_review" field.
    if (room.contains("title_review")) return ok(room["title_review"]);
    return ok(Json{{"on", 0}, {"old_name", room["room_name"]}, {"new_name", room["room_name"]}, {"status", 1}});
  }
  if (action == "applivecompanion/setNewRoomName") {
    if (r.param("roomname").empty()) return fail(210, "标题不能为空");
    // Tests pick the refusal's shape: its reason inside "data", or a plain "msg".
    const std::string refusal = room.value("title_refused", std::string());
    if (refusal == "data") return Json{{"error", 211}, {"data", Json{{"msg", "标题含有敏感词"}}}};
    if (refusal == "plain") return fail(211, "标题不合规");
    // A held title answers on 1 and leaves room_name unchanged.
    if (room.value("title_held", false)) return ok(Json{{"on", 1}, {"msg", "已提交审核"}});
    room["room_name"] = r.param("roomname");
    return ok(Json{{"on", 0}, {"msg", "修改成功"}});
  }
  if (action == "applivecompanion/update_room_cate") {
    if (room.value("cate_refused", false)) return fail(213, "分类修改失败");
    // tag_id and id are stored as given, unchecked.
    room["cate_id"] = r.param("tag_id");
    room["child_id"] = r.param("id");
    return ok();
  }
  return fail(404, "未知接口");
}

}  // namespace zvsim
