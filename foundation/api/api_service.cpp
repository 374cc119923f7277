/*
 * Wraps each platform API action in a ZVAPIService method that builds its JSON body, usually
 * around the signed-in user's token, and posts it under "api/v1/" with the model class the answer
 * should be parsed into. Several room methods return without calling the completion when nobody is
 * signed in. getRtmpListClosingStaleRoom retries the push-address list after closing a stale room
 * on error 605, and getHonorImage reads a screen scale from a provider kept under a mutex.
 */
#include "foundation/api/api_service.h"

#include <cmath>
#include <mutex>

#include "foundation/api/session_store.h"
#include "foundation/strings/zv_string_helpers.h"
#include "foundation/strings/zv_string_additions.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"

namespace {

using Json = platform::Json;

// gScaleMutex guards gScaleProvider, which setScreenScaleProvider replaces and getHonorImage
// copies.
std::mutex gScaleMutex;
std::function<double()> gScaleProvider;

// The token under "token", or nothing when nobody is signed in.
Json tokenBody() {
  Json body = Json::object();
  // Signed out leaves an empty object, so the action is still sent, just without a token.
  if (auto token = ZVAPIService::currentToken()) body["token"] = *token;
  return body;
}

void post(const std::string& action, const Json& body, const ZVModelClass* model, ZVAPIResponseBlock completion,
          const char* title = "") {
  // The title is passed along, but the request core leaves it unused.
  ZVAPIRequest::requestWithMethod("POST", action, title, body, model, std::move(completion));
}

}  // namespace

ZVOptText ZVAPIService::currentToken() {
  auto user = ZVSessionStore::sharedInstance().userModel();
  // An absent and an empty token both count as signed out, so an empty token never goes into a
  // body.
  if (!user || !user->token || user->token->empty()) return std::nullopt;
  return user->token;
}

// --- Account and profile ---

void ZVAPIService::loginWithUsername(const std::string& username, const std::string& password,
                                     bool passwordIsHashed, ZVAPIResponseBlock block) {
  // The password is sent as its MD5 unless the caller says it is already hashed; "type" is "md5"
  // either way.
  Json body{{"username", username},
            {"password", passwordIsHashed ? password : zv::md5String(password)},
            {"type", "md5"}};
  post("login", body, &ZVUserModel::jsonModelClass(), std::move(block), "用户登录");
}

void ZVAPIService::userOauthLogin(const std::string& platformWord, const ZVOptText& accessToken,
                                  const ZVOptText& wbUid, const ZVOptText& /*openid*/,
                                  ZVAPIResponseBlock completion) {
  Json body = Json::object();
  if (accessToken) body["access_token"] = *accessToken;
  if (wbUid) body["uid"] = *wbUid;
  // A GET, so the token fields travel in the query to "oauthlogin/<platformWord>"; the openid
  // argument is not sent.
  ZVAPIRequest::requestWithMethod("GET", "oauthlogin/" + platformWord, "第三方登录", body,
                                  &ZVUserModel::jsonModelClass(), std::move(completion));
}

void ZVAPIService::getMyInfo(ZVAPIResponseBlock completion) {
  post("my_info", tokenBody(), &ZVUserModel::jsonModelClass(), std::move(completion), "获取用户信息");
}

void ZVAPIService::uploadUserHeadImage(const std::string& key, const std::string& imgData,
                                       ZVAPIResponseBlock completion) {
  Json body{{"key", key}};
  if (auto token = currentToken()) body["token"] = *token;
  // These duplicate the common parameters as form fields; "time" here is the current timestamp,
  // not the minute-floored one.
  body["aid"] = platform::Settings::string("api.aid", "qzcvdcd4");
  body["client_sys"] = platform::Settings::string("api.client_sys", "ios");
  body["time"] = zv::currentTimestamp();
  // A binary value makes this a multipart POST with the image under "Filedata", signed through its
  // hex description.
  body["Filedata"] = Json::binary(std::vector<uint8_t>(imgData.begin(), imgData.end()));
  post("set_userinfo", body, nullptr, std::move(completion), "上传用户头像");
}

void ZVAPIService::userCreateAccount(const std::string& nickname, ZVAPIResponseBlock completion) {
  post("create", Json{{"nickname", nickname}}, nullptr, std::move(completion), "创建新用户");
}

void ZVAPIService::bindEmail(const std::string& address, ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  body["new_email"] = address;
  post("verify_email", body, nullptr, std::move(completion), "绑定邮箱");
}

void ZVAPIService::bindQQWithKey(const std::string& key, const std::string& qq, ZVAPIResponseBlock completion) {
  Json body{{"key", key}};
  if (auto token = currentToken()) body["token"] = *token;
  body["val"] = qq;
  post("set_userinfo", body, nullptr, std::move(completion), "绑定QQ");
}

void ZVAPIService::sendPhoneVoice(const ZVOptText& phone, const ZVOptText& captcha, ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  if (phone) body["bindphonenum"] = *phone;
  if (captcha) body["phonenum_captcha"] = *captcha;
  post("sendphonevoid", body, nullptr, std::move(completion));
}

void ZVAPIService::bindPhoneWithSound(const ZVOptText& sound, const ZVOptText& captcha,
                                      ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  if (sound) body["yzphonenum"] = *sound;
  if (captcha) body["phonenum_captcha"] = *captcha;
  post("bindphone", body, nullptr, std::move(completion));
}

void ZVAPIService::bindOtherPhoneWithPhone(const ZVOptText& phone, const ZVOptText& captcha,
                                           ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  if (phone) body["bindoutphonenum"] = *phone;
  if (captcha) body["outphonenum_captcha"] = *captcha;
  post("bindoutphone", body, nullptr, std::move(completion));
}

// --- Live room ---

void ZVAPIService::getMyRoom(ZVAPIResponseBlock completion) {
  // Signed out, nothing is sent and the completion is never called; callers must not wait on it.
  if (!currentToken()) return;
  post("my_room", tokenBody(), &ZVRoomModel::jsonModelClass(), std::move(completion), "获取房间信息");
}

namespace {

// Attempts count from 1; with the default of 3, a 605 on attempts 1 and 2 closes the room and
// retries after 2 s, and a 605 on attempt 3 goes to the completion as is.
void rtmpListAttempt(ZVOptText phone, ZVAPIResponseBlock completion, int attempt) {
  ZVAPIService::getRtmpList(phone, [phone, completion, attempt](bool ok, const std::string& message,
                                                                 const ZVAPIData& data) {
    int maxAttempts = static_cast<int>(platform::Settings::integer("api.rtmp_605_max_attempts", 3));
    // Success, any other error, or no error code at all passes straight through to the completion.
    if (ok || zvErrorCode(data) != 605 || attempt >= maxAttempts) {
      if (completion) completion(ok, message, data);
      return;
    }
    // The retry is scheduled from closeRoom's completion whatever its outcome.
    ZVAPIService::closeRoom([phone, completion, attempt](bool closed, const std::string&,
                                                         const ZVAPIData&) {
      // Not the platform's text: an error text may quote a push address with its key.
      platform::logf("success:%d", closed ? 1 : 0);
      // The 2 s wait runs on the main queue, and phone and completion are copied into each new
      // attempt.
      platform::dispatch::mainQueue().after(std::chrono::duration<double>(2.0), [phone, completion, attempt] {
        rtmpListAttempt(phone, completion, attempt + 1);
      });
    });
  });
}

}  // namespace

void ZVAPIService::getRtmpListClosingStaleRoom(const ZVOptText& phone, ZVAPIResponseBlock completion) {
  rtmpListAttempt(phone, std::move(completion), 1);
}

void ZVAPIService::getRtmpList(const ZVOptText& phone, ZVAPIResponseBlock completion) {
  if (!currentToken()) return;
  Json body = tokenBody();
  if (phone) body["mobile"] = *phone;
  post("get_rtmplist", body, &ZVRtmpsModel::jsonModelClass(), std::move(completion), "获取推流地址");
}

void ZVAPIService::openLiveRoomWithIsVertical(bool vertical, const std::string& categoryID, const ZVOptText& phone,
                                              const std::string& rtmpId, const std::string& fmsVal,
                                              ZVAPIResponseBlock completion) {
  platform::logf("[openLiveRoom] rtmpId:%s", rtmpId.c_str());
  if (!currentToken()) return;
  Json body = tokenBody();
  body["rtmp_id"] = rtmpId;
  body["fms_val"] = fmsVal;
  // cate_id is sent only for a vertical room; is_vertical goes as the string "1" or "0".
  if (vertical) {
    body["is_vertical"] = "1";
    body["cate_id"] = categoryID;
  } else {
    body["is_vertical"] = "0";
  }
  // An empty phone is omitted, unlike getRtmpList, which sends any present phone.
  if (phone && !phone->empty()) body["mobile"] = *phone;
  post("start_liveroom", body, nullptr, std::move(completion), "通知房间开始直播");
}

void ZVAPIService::closeRoom(ZVAPIResponseBlock completion) {
  if (!currentToken()) return;
  Json body = tokenBody();
  body["code"] = "1";
  post("zhubo_closeroom", body, nullptr, std::move(completion), "通知房间停止直播");
}

void ZVAPIService::refreshRoom(ZVAPIResponseBlock completion) {
  if (!currentToken()) return;
  // This action lives under "api/" with its own path, not the default "api/v1/".
  ZVAPIRequest::requestWithMethod("POST", "api/", "applivecompanion/refreshroom", "通知房间刷新", tokenBody(),
                                  nullptr, std::move(completion));
}

// --- Ranks ---

void ZVAPIService::getRankRule(ZVAPIResponseBlock completion) {
  // Sent with an empty body, so it needs no sign-in.
  post("getExpRule", Json::object(), nullptr, std::move(completion), "等级规则");
}

void ZVAPIService::setScreenScaleProvider(std::function<double()> provider) {
  std::lock_guard lock(gScaleMutex);
  gScaleProvider = std::move(provider);
}

void ZVAPIService::getHonorImage(ZVAPIResponseBlock completion) {
  std::function<double()> provider;
  {
    std::lock_guard lock(gScaleMutex);
    // The provider is copied under the lock and called outside it, so a provider that itself sets
    // a new provider cannot deadlock.
    provider = gScaleProvider;
  }
  int level = 2;
  if (provider) {
    double scale = provider();
    // Out-of-range or non-finite scales keep level 2; 3.0 gives 3, 2.6 truncates to 2, and 0 or
    // NaN stay at 2.
    if (std::isfinite(scale) && scale > 0 && scale < 1000) level = static_cast<int>(scale);
  }
  post("gethonorimg", Json{{"level", std::to_string(level)}}, nullptr, std::move(completion), "获取荣誉图片");
}
