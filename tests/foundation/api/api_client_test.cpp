// The request core, the endpoint catalogue and the client's own requests against the
// simulator: what the server sees and what the callers get back.

#include <functional>

#include "api_fixture.h"
#include "foundation/api/api_config.h"
#include "foundation/api/network_base.h"
#include "platform/base/log.h"
#include "platform/ui/image.h"

namespace {

using platform::Json;
using zvsim::ApiFault;

// Checks one signed request end to end: the simulator's log of what arrived and the model the
// caller decoded.
TEST_F(ApiFixture, SignedRequestCarriesCommonParametersDeviceHeaderAndIsAcceptedByTheServer) {
  signIn();
  Outcome o;
  ZVAPIService::getMyRoom(capture(o));
  wait(o);
  ASSERT_TRUE(o.ok) << o.message;
  auto log = sim_->requestsFor("my_room");
  ASSERT_EQ(log.size(), 1u);
  const auto& r = log[0];
  EXPECT_TRUE(r.accepted) << r.refusal;
  EXPECT_EQ(r.method, "POST");
  // Common parameters in the signed query, in byte order, the time floored to the minute.
  EXPECT_EQ(r.rawQuery.rfind("aid=qzcvdcd4&client_sys=ios&time=1767268800&auth=", 0), 0u) << r.rawQuery;
  // The common parameters travel only in the query, not in the form body.
  EXPECT_FALSE(r.fields.contains("aid"));
  // The device header is the device identifier, a bar, and the client version.
  EXPECT_EQ(r.userDevice, ZVAPIConfig::deviceIdentifier() + "|1.2");

  auto room = o.data.model<ZVRoomModel>();
  ASSERT_TRUE(room && room->servers && room->gift);
  // The server sends the port as text, and the model still reads it as the number 4001.
  EXPECT_EQ(room->servers->at(0)->port->intValue(), 4001);  // given as text by the server
  EXPECT_GE(room->gift->size(), 3u);  // the simulated room's catalogue
}

// Pointing the test base URLs at the simulator puts the client in test signing, while the
// simulator keeps checking production signatures.
TEST_F(ApiFixture, ServerRefusesAWrongSignatureAndTheCallerSeesItsMessage) {
  // Signing in test mode while the server checks production signatures.
  platform::Settings::patchForTests(Json{{"api", {{"test_base_urls", Json::array({sim_->baseURL()})}}}});
  Outcome o;
  ZVAPIService::getRankRule(capture(o));
  wait(o);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.message, "bad signature");
  // The server's error code is passed through to the caller along with its message.
  EXPECT_EQ(zvErrorCode(o.data), 4001);
  EXPECT_FALSE(sim_->requests().back().accepted);
}

TEST_F(ApiFixture, GetBodyFollowsTheSignatureInTheQueryAndIsCovered) {
  Outcome o;
  ZVAPIService::getSubLiveColumn("1", "mo bile&x", capture(o));
  wait(o);
  ASSERT_TRUE(o.ok) << o.message;
  auto r = sim_->requests().back();
  EXPECT_TRUE(r.accepted) << r.refusal;
  EXPECT_EQ(r.path, "CateList/getColumnDetail");
  // GET parameters come after the signature, and the signature covers them too.
  size_t auth = r.rawQuery.find("&auth=");
  ASSERT_NE(auth, std::string::npos);
  // The request parameters are in byte order and percent-encoded: the space becomes %20 and the
  // ampersand %26.
  EXPECT_NE(r.rawQuery.find("&column_id=1&relate=1&short_name=mo%20bile%26x&showVertical=0", auth), std::string::npos)
      << r.rawQuery;
  EXPECT_TRUE(o.data.json() && o.data.json()->is_array());
}

// One endpoint case: a call that takes the completion block, and the method, path, exact
// parameters and forbidden keys the simulator must record.
struct Shape {
  const char* name;
  std::function<void(ZVAPIResponseBlock)> call;
  const char* method;
  const char* path;
  Json expected;                   // exact values
  std::vector<std::string> absent;  // keys that must not be sent
};

// Each case must produce exactly one accepted request. It is checked by method, path, the listed
// values and the absent keys.
TEST_F(ApiFixture, EveryEndpointSendsItsPathMethodAndKeys) {
  signIn();
  const std::string token = *ZVAPIService::currentToken();
  // The fms value is built from the simulated anchor room's id.
  const std::string fms = "fms" + sim_->room("anchor")["room_id"].get<std::string>();
  // Worked lottery mapping, per the expected values below. startTime becomes beginTime, jbNum 50
  // becomes goldDiff "50", canRepeat becomes isRepeat "1", and needMsg becomes isSendmsg "1".
  // msgType 1 gives contactType "2" and picks msgArray[1], "wx2", as contactInfo. With needJD
  // false, no silver key is sent.
  Json setup{{"startTime", "1767268800"}, {"endTime", "1767272400"}, {"needJD", false}, {"jdNum", "10"},
             {"needJB", true},            {"jbNum", 50},              {"canRepeat", true}, {"needMsg", true},
             {"msgType", 1},              {"msgArray", Json::array({"qq1", "wx2", "tel3"})}};
  std::vector<Shape> shapes = {
      {"login", [](auto b) { ZVAPIService::loginWithUsername("anchor", "secret", false, b); }, "POST", "api/v1/login",
       {{"username", "anchor"}, {"password", md5Of("secret")}, {"type", "md5"}}, {"token"}},
      {"login hashed", [](auto b) { ZVAPIService::loginWithUsername("anchor", md5Of("secret"), true, b); }, "POST",
       "api/v1/login", {{"password", md5Of("secret")}}, {}},
      {"oauth qq", [](auto b) { ZVAPIService::userOauthLogin("qq", "tok12345678", std::nullopt, "oid", b); }, "GET",
       "api/v1/oauthlogin/qq", {{"access_token", "tok12345678"}}, {"uid", "openid", "token"}},
      {"oauth weibo", [](auto b) { ZVAPIService::userOauthLogin("weibo", "tok12345678", "wb9", std::nullopt, b); },
       "GET", "api/v1/oauthlogin/weibo", {{"access_token", "tok12345678"}, {"uid", "wb9"}}, {}},
      {"my_info", [](auto b) { ZVAPIService::getMyInfo(b); }, "POST", "api/v1/my_info", {{"token", token}}, {}},
      {"create", [](auto b) { ZVAPIService::userCreateAccount("新人", b); }, "POST", "api/v1/create",
       {{"nickname", "新人"}}, {"token"}},
      {"email", [](auto b) { ZVAPIService::bindEmail("a@b.c", b); }, "POST", "api/v1/verify_email",
       {{"token", token}, {"new_email", "a@b.c"}}, {}},
      {"qq", [](auto b) { ZVAPIService::bindQQWithKey("qq", "12345", b); }, "POST", "api/v1/set_userinfo",
       {{"key", "qq"}, {"token", token}, {"val", "12345"}}, {}},
      {"voice", [](auto b) { ZVAPIService::sendPhoneVoice("13800000000", std::nullopt, b); }, "POST",
       "api/v1/sendphonevoid", {{"token", token}, {"bindphonenum", "13800000000"}}, {"phonenum_captcha"}},
      {"bindphone", [](auto b) { ZVAPIService::bindPhoneWithSound("1234", "abcd", b); }, "POST", "api/v1/bindphone",
       {{"yzphonenum", "1234"}, {"phonenum_captcha", "abcd"}}, {}},
      {"bindoutphone", [](auto b) { ZVAPIService::bindOtherPhoneWithPhone("13900000000", "xy", b); }, "POST",
       "api/v1/bindoutphone", {{"bindoutphonenum", "13900000000"}, {"outphonenum_captcha", "xy"}}, {}},
      {"my_room", [](auto b) { ZVAPIService::getMyRoom(b); }, "POST", "api/v1/my_room", {{"token", token}}, {}},
      {"rtmplist", [](auto b) { ZVAPIService::getRtmpList(std::nullopt, b); }, "POST", "api/v1/get_rtmplist",
       {{"token", token}}, {"mobile"}},
      {"rtmplist phone", [](auto b) { ZVAPIService::getRtmpList("138", b); }, "POST", "api/v1/get_rtmplist",
       {{"mobile", "138"}}, {}},
      {"start landscape", [&](auto b) { ZVAPIService::openLiveRoomWithIsVertical(false, "7", "", "3", fms, b); },
       "POST", "api/v1/start_liveroom", {{"rtmp_id", "3"}, {"fms_val", fms}, {"is_vertical", "0"}},
       {"cate_id", "mobile"}},
      {"start portrait", [&](auto b) { ZVAPIService::openLiveRoomWithIsVertical(true, "7", "138", "3", fms, b); },
       "POST", "api/v1/start_liveroom", {{"is_vertical", "1"}, {"cate_id", "7"}, {"mobile", "138"}}, {}},
      {"close", [](auto b) { ZVAPIService::closeRoom(b); }, "POST", "api/v1/zhubo_closeroom", {{"code", "1"}}, {}},
      {"refresh", [](auto b) { ZVAPIService::refreshRoom(b); }, "POST", "api/applivecompanion/refreshroom",
       {{"token", token}}, {}},
      {"exprule", [](auto b) { ZVAPIService::getRankRule(b); }, "POST", "api/v1/getExpRule", Json::object(),
       {"token"}},
      {"honor", [](auto b) { ZVAPIService::getHonorImage(b); }, "POST", "api/v1/gethonorimg", {{"level", "2"}},
       {"token"}},
      {"notice set", [](auto b) { ZVAPIService::updateRoomShowDetails(std::nullopt, b); }, "POST",
       "api/applivecompanion/update_room_show_details", {{"show_detail", ""}}, {}},
      {"notice get", [](auto b) { ZVAPIService::getRoomShowDetails(b); }, "POST",
       "api/applivecompanion/get_room_show_details", {{"token", token}}, {}},
      {"verify name", [](auto b) { ZVAPIService::getVerifyRoomName(b); }, "POST",
       "api/applivecompanion/getVerifyRoomName", {{"token", token}}, {}},
      {"set name", [](auto b) { ZVAPIService::setNewRoomName("新标题", b); }, "POST",
       "api/applivecompanion/setNewRoomName", {{"roomname", "新标题"}}, {}},
      {"cover status", [](auto b) { ZVAPIService::requestPortraitLiveCoverStatus(b); }, "POST",
       "api/applivecompanion/getAppCoverImageStatus", {{"token", token}}, {}},
      {"columns", [](auto b) { ZVAPIService::getAllLiveCategory(b); }, "GET", "api/applivecompanion/getColumnList",
       Json::object(), {"token"}},
      {"third", [](auto b) { ZVAPIService::getThirdLiveCategory("11", b); }, "GET", "CateList/getchild",
       {{"showVertical", "0"}, {"tagId", "11"}}, {"token"}},
      {"set cate", [](auto b) { ZVAPIService::setLiveCategory("11", "111", b); }, "POST",
       "api/applivecompanion/update_room_cate", {{"tag_id", "11"}, {"id", "111"}}, {}},
      {"vertical cates", [](auto b) { ZVAPIService::getPortraitLiveCategories(b); }, "GET",
       "api/applivecompanion/getVerticalCate", {{"token", token}}, {}},
      {"set vertical", [](auto b) { ZVAPIService::updatePortraitLiveCategoryWithID("201", b); }, "POST",
       "api/applivecompanion/updateVerticalCate", {{"cateId", "201"}}, {}},
      {"apply", [](auto b) { ZVAPIService::applySubmit("555", "11", "", b); }, "POST",
       "api/applivecompanion/applySubmit", {{"tag_id", "11"}, {"id", "0"}, {"qq", "555"}}, {}},
      {"apply level", [](auto b) { ZVAPIService::getLiveUserLevel(b); }, "GET",
       "api/applivecompanion/getRoomApplyLevel", Json::object(), {"token"}},
      {"white list", [](auto b) { ZVAPIService::checkUserIsOnWhiteList(b); }, "GET",
       "api/applivecompanion/isOneWhiteList", {{"token", token}}, {}},
      {"set lottery", [&](auto b) { ZVAPIService::getChouJiangTimestamp(&setup, token, b); }, "POST",
       "api/applivecompanion/setLottery",
       {{"beginTime", "1767268800"}, {"endTime", "1767272400"}, {"goldDiff", "50"}, {"isRepeat", "1"},
        {"isSendmsg", "1"}, {"contactType", "2"}, {"contactInfo", "wx2"}},
       {"silver"}},
      {"history", [&](auto b) { ZVAPIService::getLotteryHistory(token, 1, 10, b); }, "POST",
       "api/applivecompanion/getLotteryHistory", {{"page", "1"}, {"pageSize", "10"}}, {}},
      {"remind query", [](auto b) { ZVAPIService::queryRemind(b); }, "POST", "api/applivecompanion/remind/query",
       {{"token", token}}, {}},
      {"remind send", [](auto b) { ZVAPIService::sendRemind(b); }, "POST", "api/applivecompanion/remind/send",
       {{"token", token}}, {}},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // Counting before and after proves each call sends one request, not zero or two.
    size_t before = sim_->requests().size();
    Outcome o;
    shape.call(capture(o));
    wait(o);
    auto log = sim_->requests();
    ASSERT_EQ(log.size(), before + 1);
    const auto& r = log.back();
    EXPECT_TRUE(r.accepted) << r.refusal;
    EXPECT_TRUE(o.ok) << o.message;
    EXPECT_EQ(r.method, shape.method);
    EXPECT_EQ(r.path, shape.path);
    // Every expected value is a JSON string and is compared with the parameter as text. The key
    // names the mismatch.
    for (auto it = shape.expected.begin(); it != shape.expected.end(); ++it) {
      EXPECT_EQ(r.param(it.key()), it->get<std::string>()) << it.key();
    }
    // Keys such as token on public endpoints, or optional fields left empty, must not appear at
    // all.
    for (const auto& key : shape.absent) EXPECT_FALSE(r.has(key)) << key;
  }
}

TEST_F(ApiFixture, LotteryRoundTripAndItsCodes) {
  signIn();
  const std::string token = *ZVAPIService::currentToken();
  // With needMsg false, no contact fields are sent and isSendmsg is "0".
  Json setup{{"startTime", "1"}, {"endTime", "2"}, {"needMsg", false}};
  Outcome set;
  ZVAPIService::getChouJiangTimestamp(&setup, token, capture(set));
  wait(set);
  // The string the server returns is the handle passed back to the pool-state query.
  ASSERT_TRUE(set.ok && set.data.isString());
  EXPECT_EQ(sim_->requests().back().param("isSendmsg"), "0");
  EXPECT_FALSE(sim_->requests().back().has("contactType"));

  Outcome pool;
  ZVAPIService::getLotteryPoolState(token, set.data.string(), capture(pool));
  wait(pool);
  EXPECT_TRUE(pool.ok);

  // Each injected error code reaches the caller as a failure carrying that same code.
  for (int code : {150012, 150011}) {
    sim_->setFault("applivecompanion/getLotteryStatus", ApiFault{.error = code, .msg = "not yet"});
    Outcome o;
    ZVAPIService::getLotteryPoolState(token, set.data.string(), capture(o));
    wait(o);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(zvErrorCode(o.data), code);
  }
}

TEST_F(ApiFixture, UnusableLotterySetupsAndUnknownMethodsCompleteWithAFailure) {
  // Unusable setups: a msgType beyond the three-entry array, a msgArray that is not an array, a
  // startTime that is an object, and a setup that is not an object. None may throw, and each
  // completes with the generic failure text.
  std::vector<Json> bad = {Json{{"startTime", "1"}, {"endTime", "2"}, {"needMsg", true}, {"msgType", 5},
                                {"msgArray", Json::array({"a", "b", "c"})}},
                           Json{{"startTime", "1"}, {"endTime", "2"}, {"needMsg", "1"}, {"msgType", 0},
                                {"msgArray", "nope"}},
                           Json{{"startTime", Json::object()}, {"endTime", "2"}},
                           Json::array()};
  for (const auto& setup : bad) {
    SCOPED_TRACE(setup.dump());
    Outcome o;
    ZVAPIService::getChouJiangTimestamp(&setup, "t", capture(o));
    wait(o);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.message, "请求结果有误");
  }
  Outcome none;
  // A null setup completes the same way instead of being dereferenced.
  ZVAPIService::getChouJiangTimestamp(nullptr, "t", capture(none));
  wait(none);
  EXPECT_EQ(none.message, "请求结果有误");

  Outcome put;
  // An unknown method returns 0, completes with the failure text, and sends nothing.
  EXPECT_EQ(ZVAPIRequest::requestWithMethod("PUT", "x", "", Json::object(), nullptr, capture(put)), 0u);
  wait(put);
  EXPECT_EQ(put.message, "请求结果有误");
  EXPECT_TRUE(sim_->requests().empty());

  Outcome lower;
  // The method name is upper-cased before sending.
  ZVAPIRequest::requestWithMethod("get", "getExpRule", "", Json::object(), nullptr, capture(lower));
  wait(lower);
  EXPECT_EQ(sim_->requests().back().method, "GET");
}

TEST_F(ApiFixture, RoomEndpointsWithoutTokenSendNothingButMyInfoGoesOut) {
  int calls = 0;
  // Counts completions. Room endpoints without a token must never call back, not even with a
  // failure.
  auto count = [&calls](bool, const std::string&, const ZVAPIData&) { ++calls; };
  ZVAPIService::getMyRoom(count);
  ZVAPIService::getRtmpList(std::nullopt, count);
  ZVAPIService::openLiveRoomWithIsVertical(false, "", std::nullopt, "1", "f", count);
  ZVAPIService::closeRoom(count);
  ZVAPIService::refreshRoom(count);
  Outcome info;
  ZVAPIService::getMyInfo(capture(info));
  wait(info);
  // settle() runs after the one awaited completion, so any late callback from the room calls would
  // be counted.
  settle();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(sim_->requests().size(), 1u);
  EXPECT_EQ(sim_->requests()[0].action, "my_info");
  // my_info goes out even without a token, and it simply omits the token.
  EXPECT_FALSE(sim_->requests()[0].has("token"));
}

TEST_F(ApiFixture, FailureTextsAndErrorCodes) {
  signIn();
  struct Case {
    const char* name;
    ApiFault fault;
    bool ok;
    std::string message;
    std::optional<int> code;
  };
  // Each case gives an injected fault and the expected ok flag, text and code. Transport and
  // non-JSON failures carry no code, and an empty body gives -1. A server msg is shown when
  // present; otherwise the generic text is used while the code is kept.
  std::vector<Case> cases = {
      {"not json", ApiFault{.body = ApiFault::Body::NonJson}, false, "网络请求错误，请检查网络设置", std::nullopt},
      {"server error", ApiFault{.status = 500}, false, "网络请求错误，请检查网络设置", std::nullopt},
      {"empty body", ApiFault{.body = ApiFault::Body::Empty}, false, "请求结果有误", -1},
      {"102 with msg", ApiFault{.error = 102, .msg = "房间未激活"}, false, "房间未激活", 102},
      {"605 with object", ApiFault{.error = 605, .data = Json{{"room", "open"}}}, false, "请求结果有误", 605},
      {"608", ApiFault{.error = 608, .data = Json{{"open_time", "10分钟"}, {"reason", "违规"}}}, false, "请求结果有误",
       608},
      {"10", ApiFault{.error = 10, .msg = "请验证手机"}, false, "请验证手机", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_->setFault("my_room", c.fault);
    Outcome o;
    ZVAPIService::getMyRoom(capture(o));
    wait(o);
    EXPECT_EQ(o.ok, c.ok);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(zvErrorCode(o.data), c.code);
  }
  // With 608, the server's data object is kept on the result so callers can read its fields.
  sim_->setFault("my_room", ApiFault{.error = 608, .data = Json{{"open_time", "10分钟"}, {"reason", "违规"}}});
  Outcome o;
  ZVAPIService::getMyRoom(capture(o));
  wait(o);
  ASSERT_TRUE(o.data.result() && o.data.result()->data.json());
  EXPECT_EQ((*o.data.result()->data.json())["reason"], "违规");

  // A dead server.
  sim_->stop();
  Outcome dead;
  ZVAPIService::getMyRoom(capture(dead));
  wait(dead);
  EXPECT_EQ(dead.message, "网络请求错误，请检查网络设置");
}

TEST_F(ApiFixture, SlowAnswerStillEndsInOneCompletion) {
  // Delays the answer by 400 ms. The test checks the caller still gets exactly one completion,
  // with none lost or doubled.
  sim_->setFault("getExpRule", ApiFault{.delayMs = 400});
  Outcome o;
  ZVAPIService::getRankRule(capture(o));
  wait(o);
  settle();
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.calls, 1);
}

TEST_F(ApiFixture, Error605ClosesTheRoomAndAsksAgainUpToTheBound) {
  signIn();
  // The first two rtmp lists answer 605. Each time the room is closed and the list asked for
  // again, so the third ask succeeds.
  sim_->setFault("get_rtmplist", ApiFault{.error = 605, .times = 2});
  auto start = clock_->now();
  Outcome o;
  ZVAPIService::getRtmpListClosingStaleRoom(std::nullopt, capture(o));
  wait(o);
  settle();
  EXPECT_TRUE(o.ok) << o.message;
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 2u);
  EXPECT_EQ(sim_->requestsFor("get_rtmplist").size(), 3u);
  // The two retries together take at least 4 s on the fixture's clock.
  EXPECT_GE(clock_->now() - start, std::chrono::seconds(4));
  auto rtmps = o.data.model<ZVRtmpsModel>();
  ASSERT_TRUE(rtmps && rtmps->list);
  // The first key is the answer's first entry, which shows the map keeps the server's order.
  EXPECT_EQ(rtmps->list->begin().key(), "3");  // the answer's order, not sorted

  sim_->clearRequests();
  // With times -1 the fault never clears. The loop stops after three asks and two closes and
  // reports 605.
  sim_->setFault("get_rtmplist", ApiFault{.error = 605, .times = -1});
  Outcome bounded;
  ZVAPIService::getRtmpListClosingStaleRoom(std::nullopt, capture(bounded));
  wait(bounded);
  EXPECT_FALSE(bounded.ok);
  EXPECT_EQ(zvErrorCode(bounded.data), 605);
  EXPECT_EQ(sim_->requestsFor("get_rtmplist").size(), 3u);
  EXPECT_EQ(sim_->requestsFor("zhubo_closeroom").size(), 2u);

  sim_->clearRequests();
  sim_->setFault("get_rtmplist", ApiFault{.error = 608, .data = Json{{"open_time", "1"}, {"reason", "r"}}});
  Outcome at608;
  ZVAPIService::getRtmpListClosingStaleRoom(std::nullopt, capture(at608));
  wait(at608);
  EXPECT_EQ(zvErrorCode(at608.data), 608);
  // 608 is not retried and does not close the room.
  EXPECT_TRUE(sim_->requestsFor("zhubo_closeroom").empty());
}

TEST_F(ApiFixture, UploadsAreMultipartWithNamedParts) {
  signIn();
  Outcome avatar;
  // The length is given explicitly, so the payload is exactly these 12 bytes.
  ZVAPIService::uploadUserHeadImage("txpic", std::string("\xff\xd8\xff\xe0jpegdata", 12), capture(avatar));
  wait(avatar);
  EXPECT_TRUE(avatar.ok) << avatar.message;
  auto r = sim_->requests().back();
  // Acceptance shows the signature covers the file part as well as the fields.
  EXPECT_TRUE(r.accepted) << r.refusal;  // the picture is covered by the signature
  EXPECT_EQ(r.contentType.rfind("multipart/form-data", 0), 0u);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].name, "Filedata");
  EXPECT_EQ(r.files[0].fileName, "Filedata.jpeg");
  EXPECT_EQ(r.files[0].contentType, "image/jpeg");
  // The common and call parameters travel as multipart fields next to the file.
  EXPECT_EQ(r.param("aid"), "qzcvdcd4");
  EXPECT_EQ(r.param("time"), "1767268800");  // "%.f" of now, here on a whole minute anyway
  EXPECT_EQ(r.param("key"), "txpic");

  // The platform takes only JPEG covers of 500 x 500 and 500 x 281 pixels.
  auto jpeg = [](double w, double h) {
    // Builds a real JPEG of the asked size: a white picture at quality 0.65.
    auto bytes = platform::ui::Image::filled({w, h}, platform::ui::Color::white(), 1.0)->jpegData(0.65);
    return std::string(bytes.begin(), bytes.end());
  };
  Outcome cover;
  ZVAPIService::uploadPortraitLiveCoverImageWithPhotoBig(jpeg(500, 500), jpeg(500, 281), capture(cover));
  wait(cover);
  EXPECT_TRUE(cover.ok) << cover.message;
  r = sim_->requests().back();
  ASSERT_EQ(r.files.size(), 2u);
  // The two parts keep their order, big then small, each named with a .jpeg file name.
  EXPECT_EQ(r.files[0].name + r.files[0].fileName + r.files[1].name + r.files[1].fileName,
            "photoBigphotoBig.jpegphotoSmallphotoSmall.jpeg");
  EXPECT_TRUE(r.accepted) << r.refusal;
}

TEST_F(ApiFixture, LogsMaskTokensAndPasswords) {
  std::vector<std::string> lines;
  // The sink captures lines by reference. It is put back before lines goes out of scope and before
  // the checks run.
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
  signIn();
  Outcome o;
  ZVAPIService::userOauthLogin("qq", "accesssecret123", std::nullopt, std::nullopt, capture(o));
  wait(o);
  platform::setLogSink(previous);
  const std::string token = *ZVAPIService::currentToken();
  ASSERT_FALSE(lines.empty());
  // No logged line may hold the session token, the third-party access token or the password hash.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(line.find("accesssecret123"), std::string::npos) << line;
    EXPECT_EQ(line.find(md5Of("secret")), std::string::npos) << line;
  }
}

TEST_F(ApiFixture, VersionCheckStoreLookupAndTheirFailures) {
  Outcome check;
  ZVNetworkBase::checkUpdateFrom11(capture(check));
  wait(check);
  ASSERT_TRUE(check.ok);
  // The avatar URL is built from the simulator's own base URL.
  EXPECT_EQ((*check.data.json())["data"]["avatar_url"], sim_->baseURL() + "avatar/");
  EXPECT_EQ(sim_->requests().back().userDevice, ZVAPIConfig::deviceIdentifier() + "|1.2");

  Outcome lookup;
  ZVNetworkBase::checkUpdate(capture(lookup));
  wait(lookup);
  ASSERT_TRUE(lookup.ok);
  EXPECT_EQ((*lookup.data.json())["resultCount"], 1);
  // The store lookup sends the fixed app id as its id parameter.
  EXPECT_EQ(sim_->requests().back().param("id"), "1084512345");

  sim_->setFault("api/ios_app/check_update", ApiFault{.body = ApiFault::Body::NonJson});
  Outcome html;
  ZVNetworkBase::checkUpdateFrom11(capture(html));
  wait(html);
  // A non-JSON answer from the update check gets the parse-error text, not the network one.
  EXPECT_EQ(html.message, "数据解析错误");

  sim_->setFault("lookup", ApiFault{.status = 503});
  Outcome down;
  ZVNetworkBase::checkUpdate(capture(down));
  wait(down);
  EXPECT_EQ(down.message, "网络请求错误，请检查网络设置");
}

TEST_F(ApiFixture, ClickUploadSendsBothFieldsAndReadsTheAnswer) {
  Outcome empty;
  ZVNetworkBase::pushClick("[]", "1.0", capture(empty));
  wait(empty);
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.data.string(), "ok");
  auto r = sim_->requests().back();
  // The click list is sent encoded in "multi", and the version separately in "v".
  EXPECT_EQ(r.param("multi"), "W10=");
  EXPECT_EQ(r.param("v"), "1.0");
  // The device header uses the version passed to pushClick, not the client's own.
  EXPECT_EQ(r.userDevice, ZVAPIConfig::deviceIdentifier() + "|1.0");

  sim_->setFault("clickcounter/push", ApiFault{.error = 1, .msg = "busy"});
  Outcome busy;
  ZVNetworkBase::pushClick("[]", "1.0", capture(busy));
  wait(busy);
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.message, "busy");
  // A refused click upload passes on the server's message and carries no data.
  EXPECT_TRUE(busy.data.isNil());

  sim_->stop();
  Outcome dead;
  ZVNetworkBase::pushClick("[]", "1.0", capture(dead));
  wait(dead);
  // This transport failure text is ZVNetworkBase's own and differs in its comma from the one
  // getMyRoom receives.
  EXPECT_EQ(dead.message, "网络请求错误,请检查网络设置");
}

}  // namespace
