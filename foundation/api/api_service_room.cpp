// Room settings, categories, room application, lottery and start-of-live reminder endpoints.

#include "foundation/api/api_service.h"
#include "platform/base/log.h"
#include "platform/base/value.h"
#include "platform/dispatch/queue.h"

namespace {

using Json = platform::Json;

// The body starts as an empty object and gains "token" only when a session token exists, so
// without one the endpoints built on it send no token key at all rather than a blank one.
Json tokenBody() {
  Json body = Json::object();
  if (auto token = ZVAPIService::currentToken()) body["token"] = *token;
  return body;
}

// Forwards to ZVAPIRequest::requestWithMethod with the model class moved to the end so most
// callers can omit it; a null model is passed through unchanged.
void request(const char* method, const char* prefix, const std::string& action, const char* title, const Json& body,
             ZVAPIResponseBlock completion, const ZVModelClass* model = nullptr) {
  ZVAPIRequest::requestWithMethod(method, prefix, action, title, body, model, std::move(completion));
}

// Puts the path under "applivecompanion/" with the "api/" prefix; for example, path
// "getColumnList" becomes action "applivecompanion/getColumnList".
void applive(const char* method, const std::string& path, const char* title, const Json& body,
             ZVAPIResponseBlock completion, const ZVModelClass* model = nullptr) {
  request(method, "api/", "applivecompanion/" + path, title, body, std::move(completion), model);
}

// Body shared by the calls that name one lottery round: the token the caller passes, not the
// session token, plus the round's timestamp under "setTime".
Json lotteryCall(const std::string& token, const std::string& timeStamp) {
  return Json{{"token", token}, {"setTime", timeStamp}};
}

// isScalar admits what can be sent as a text or number field. isFlag also admits null, so a flag
// whose value is null passes the check.
bool isScalar(const Json& v) { return v.is_string() || v.is_number(); }
bool isFlag(const Json& v) { return v.is_null() || v.is_boolean() || v.is_number() || v.is_string(); }

}  // namespace

// A missing notice is sent as an empty "show_detail" rather than leaving the key out.
void ZVAPIService::updateRoomShowDetails(const ZVOptText& notice, ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  body["show_detail"] = notice.value_or("");
  applive("POST", "update_room_show_details", "更新房间公告", body, std::move(completion));
}

void ZVAPIService::getRoomShowDetails(ZVAPIResponseBlock completion) {
  applive("POST", "get_room_show_details", "获取房间公告", tokenBody(), std::move(completion));
}

void ZVAPIService::getVerifyRoomName(ZVAPIResponseBlock completion) {
  applive("POST", "getVerifyRoomName", "", tokenBody(), std::move(completion));
}

void ZVAPIService::setNewRoomName(const std::string& title, ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  body["roomname"] = title;
  applive("POST", "setNewRoomName", "", body, std::move(completion));
}

// Both pictures go as binary file parts beside the token body, through the requestWithMethod
// overload that takes a files object. The bytes of each string are copied unchanged into a byte
// vector.
void ZVAPIService::uploadPortraitLiveCoverImageWithPhotoBig(const std::string& photoBig, const std::string& photoSmall,
                                                            ZVAPIResponseBlock completion) {
  Json files{{"photoBig", Json::binary(std::vector<uint8_t>(photoBig.begin(), photoBig.end()))},
             {"photoSmall", Json::binary(std::vector<uint8_t>(photoSmall.begin(), photoSmall.end()))}};
  ZVAPIRequest::requestWithMethod("POST", "api/", "applivecompanion/uploadAppCover", "上传竖屏摄像头直播封面",
                                  tokenBody(), files, nullptr, std::move(completion));
}

void ZVAPIService::requestPortraitLiveCoverStatus(ZVAPIResponseBlock completion) {
  applive("POST", "getAppCoverImageStatus", "请求竖屏摄像头直播封面审核状态", tokenBody(), std::move(completion));
}

// No token is sent here: the body is an empty object.
void ZVAPIService::getAllLiveCategory(ZVAPIResponseBlock completion) {
  applive("GET", "getColumnList", "", Json::object(), std::move(completion));
}

// Unlike the other endpoints here, this one and getThirdLiveCategory use an empty prefix and a
// "CateList/" action, and send no token. "showVertical" is fixed at "0" and "relate" at "1".
void ZVAPIService::getSubLiveColumn(const std::string& columnId, const std::string& shortName,
                                    ZVAPIResponseBlock completion) {
  Json body{{"showVertical", "0"}, {"relate", "1"}, {"column_id", columnId}, {"short_name", shortName}};
  request("GET", "", "CateList/getColumnDetail", "", body, std::move(completion));
}

void ZVAPIService::getThirdLiveCategory(const std::string& tagId, ZVAPIResponseBlock completion) {
  request("GET", "", "CateList/getchild", "", Json{{"showVertical", "0"}, {"tagId", tagId}}, std::move(completion));
}

void ZVAPIService::setLiveCategory(const std::string& tagId, const std::string& thirdId,
                                   ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  body["tag_id"] = tagId;
  body["id"] = thirdId;
  applive("POST", "update_room_cate", "", body, std::move(completion));
}

// This is the only endpoint in this file that passes a model class, so its answer is mapped to
// ZVPortraitLiveCategoryModel.
void ZVAPIService::getPortraitLiveCategories(ZVAPIResponseBlock completion) {
  applive("GET", "getVerticalCate", "获取竖屏直播分类", tokenBody(), std::move(completion),
          &ZVPortraitLiveCategoryModel::jsonModelClass());
}

void ZVAPIService::updatePortraitLiveCategoryWithID(const std::string& categoryId, ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  body["cateId"] = categoryId;
  applive("POST", "updateVerticalCate", "修改竖屏直播分类", body, std::move(completion));
}

// A missing or empty third id is sent as "0". For example, thirdId "" gives "id":"0", while "42"
// gives "42".
void ZVAPIService::applySubmit(const std::string& qq, const std::string& tagId, const ZVOptText& thirdId,
                               ZVAPIResponseBlock completion) {
  Json body = tokenBody();
  body["tag_id"] = tagId;
  body["id"] = thirdId && !thirdId->empty() ? *thirdId : "0";
  body["qq"] = qq;
  applive("POST", "applySubmit", "", body, std::move(completion));
}

void ZVAPIService::getLiveUserLevel(ZVAPIResponseBlock completion) {
  applive("GET", "getRoomApplyLevel", "", Json::object(), std::move(completion));
}

void ZVAPIService::checkUserIsOnWhiteList(ZVAPIResponseBlock completion) {
  applive("GET", "isOneWhiteList", "判断白名单", tokenBody(), std::move(completion));
}

// Validates the set-up and builds the body in one pass. Any failed check returns nothing at once
// and leaves its reason in *why when why is non-null, so no partly built body escapes.
std::optional<Json> ZVAPIService::lotteryBody(const Json& setup, const std::string& token, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<Json> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (!setup.is_object()) return refuse("the set-up is not a dictionary");
  using namespace ZVLotterySetupKey;
  const Json& start = platform::member(setup, kStartTime);
  const Json& end = platform::member(setup, kEndTime);
  if (!isScalar(start) || !isScalar(end)) return refuse("startTime and endTime must be texts or numbers");
  // All four flags are checked before any is read, so one bad flag refuses the set-up even when
  // every other part would have passed.
  for (const char* key : {kNeedJD, kNeedJB, kCanRepeat, kNeedMsg}) {
    if (!isFlag(platform::member(setup, key))) return refuse(std::string(key) + " is not a flag");
  }
  Json body{{"token", token}, {"beginTime", start}, {"endTime", end}};
  // An amount is read only when its flag is on: jdNum becomes "silver" and jbNum becomes
  // "goldDiff". An off flag leaves the key out, and an amount keeps its JSON kind, text or number.
  if (platform::boolValue(platform::member(setup, kNeedJD))) {
    const Json& jd = platform::member(setup, kJDNum);
    if (!isScalar(jd)) return refuse("jdNum must be a text or a number");
    body["silver"] = jd;
  }
  if (platform::boolValue(platform::member(setup, kNeedJB))) {
    const Json& jb = platform::member(setup, kJBNum);
    if (!isScalar(jb)) return refuse("jbNum must be a text or a number");
    body["goldDiff"] = jb;
  }
  // "isRepeat" is always present, as "1" or "0".
  body["isRepeat"] = platform::boolValue(platform::member(setup, kCanRepeat)) ? "1" : "0";
  if (platform::boolValue(platform::member(setup, kNeedMsg))) {
    const Json& typeValue = platform::member(setup, kMsgType);
    const Json& list = platform::member(setup, kMsgArray);
    if (!isScalar(typeValue)) return refuse("msgType must be a number");
    // msgType may be a text or a number; it is converted with intValue and then must index
    // msgArray. For example, msgArray ["a","b"] with msgType 1 gives contactType "2" (one-based)
    // and contactInfo "b", while msgType 2 or -1 is refused.
    int64_t type = platform::intValue(typeValue);
    if (!list.is_array() || type < 0 || type >= static_cast<int64_t>(list.size())) {
      return refuse("msgType " + std::to_string(type) + " does not index msgArray");
    }
    const Json& contact = list[static_cast<size_t>(type)];
    if (!contact.is_string()) return refuse("msgArray entries must be texts");
    body["isSendmsg"] = "1";
    body["contactType"] = std::to_string(type + 1);
    body["contactInfo"] = contact;
  } else {
    body["isSendmsg"] = "0";
  }
  return body;
}

// why starts as "no lottery set-up" so a null set-up logs that reason; otherwise lotteryBody
// overwrites it with the failed check.
void ZVAPIService::getChouJiangTimestamp(const Json* setup, const std::string& token, ZVAPIResponseBlock block) {
  std::string why = "no lottery set-up";
  std::optional<Json> body = setup ? lotteryBody(*setup, token, &why) : std::nullopt;
  if (!body) {
    platform::logf("[setLottery] nothing sent: %s", why.c_str());
    // The failure completes later on the main queue, never inside this call, and only when a block
    // was given. It passes false, kZVResultErrorText and empty data.
    if (block) platform::dispatch::mainQueue().async([block] { block(false, kZVResultErrorText, {}); });
    return;
  }
  applive("POST", "setLottery", "主播设置抽奖条件", *body, std::move(block));
}

void ZVAPIService::getLotteryPoolState(const std::string& token, const std::string& timeStamp,
                                       ZVAPIResponseBlock block) {
  applive("POST", "getLotteryStatus", "查询奖池是否生成", lotteryCall(token, timeStamp), std::move(block));
}

void ZVAPIService::getLotteryLuckList(const std::string& token, const std::string& timeStamp,
                                      ZVAPIResponseBlock block) {
  applive("POST", "getLotteryUserList", "获取奖池已中奖人名单", lotteryCall(token, timeStamp), std::move(block));
}

void ZVAPIService::chouJiang(const std::string& token, const std::string& timeStamp, ZVAPIResponseBlock block) {
  applive("POST", "startLottery", "抽奖", lotteryCall(token, timeStamp), std::move(block));
}

// page and pageSize are sent as decimal texts (page 2 gives "2") without any range check.
void ZVAPIService::getLotteryHistory(const std::string& token, int page, int pageSize, ZVAPIResponseBlock block) {
  Json body{{"token", token}, {"page", std::to_string(page)}, {"pageSize", std::to_string(pageSize)}};
  applive("POST", "getLotteryHistory", "抽奖历史查询", body, std::move(block));
}

// The three amounts are added as texts, exactly as given, to the round's token and "setTime".
void ZVAPIService::sendLotteryAnnounce(const std::string& token, const std::string& timeStamp,
                                       const std::string& silver, const std::string& gold,
                                       const std::string& countdown, ZVAPIResponseBlock block) {
  Json body = lotteryCall(token, timeStamp);
  body["silver"] = silver;
  body["gold"] = gold;
  body["countdown"] = countdown;
  applive("POST", "sendNotice", "抽奖发送公告", body, std::move(block));
}

// Both reminder calls POST only the session token body; queryRemind and sendRemind differ only in
// path.
void ZVAPIService::queryRemind(ZVAPIResponseBlock completion) {
  applive("POST", "remind/query", "", tokenBody(), std::move(completion));
}

void ZVAPIService::sendRemind(ZVAPIResponseBlock completion) {
  applive("POST", "remind/send", "", tokenBody(), std::move(completion));
}
