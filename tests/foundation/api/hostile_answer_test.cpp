// Answers a hostile or broken platform could send: parsed with the depth bound, never a crash,
// and the log lines keep secrets and stream keys out.

#include <httplib.h>

#include <thread>

#include "foundation/api/api_config.h"
#include "foundation/api/api_request.h"
#include "foundation/api/network_base.h"
#include "platform/base/log.h"
#include "tests/foundation/api/api_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace {

using platform::Json;

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A peer that answers every request with the body it is given.
class RawPeer {
 public:
  RawPeer() {
    auto reply = [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(body_, "application/json");
    };
    server_.Get(".*", reply);
    server_.Post(".*", reply);
    // Each answer on its own connection, closed as the answer says: a connection kept open would
    // be closed by the peer at a moment of its own, and a client that sends its next request on
    // it just then (a loaded machine's timing) gets a broken connection, not the answer.
    // The time-out also bounds the wait for a connection's first request: at 0 a request not yet
    // written when the peer first looks (a loaded machine's timing) was closed unanswered ("Empty
    // reply from server"). One answer a connection ends it anyway.
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(5);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound and listening already: a request waits in the backlog until the loop accepts it.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RawPeer() {
    server_.stop();
    thread_.join();
  }
  void answer(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(ApiFixture, DeepAnswersAreParseErrorsAndNeverCrashTheClient) {
  RawPeer peer;
  platform::Settings::patchForTests(Json{{"api", {{"base_url", peer.baseURL()}}}});
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  const Case cases[] = {
      {"63 levels", R"({"error":0,"data":)" + nestedArrays(62) + "}", true},
      {"64 levels", R"({"error":0,"data":)" + nestedArrays(63) + "}", true},
      {"65 levels", R"({"error":0,"data":)" + nestedArrays(64) + "}", false},
      {"50,000 levels", nestedArrays(50000), false},
      {"50,000 levels under data", R"({"error":0,"data":)" + nestedArrays(50000) + "}", false},
      {"huge numbers", R"({"error":1e300,"data":{"n":-1e300}})", false},
      {"wrong kind", R"("just text")", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
    peer.answer(c.body);
    Outcome o;
    ZVAPIRequest::requestWithMethod("GET", "probe", "", Json::object(), nullptr, capture(o));
    wait(o);
    platform::setLogSink(previous);
    EXPECT_EQ(o.ok, c.ok) << c.name << ": " << o.message;
    if (c.body.size() > 20000) {
      bool named = false;
      for (const auto& line : lines) named = named || line.find("deeper than 64 levels") != std::string::npos;
      EXPECT_TRUE(named) << c.name;
    }
  }
  // The second reader of an answer has the same bound.
  ZVParseError error;
  auto result = ZVNetworkBase::parseResponseData(nestedArrays(50000), nullptr, &error);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error, -1);
}

// Empty objects: the cheapest bytes that cost the most memory once parsed.
std::string wideAnswer(size_t bytes) {
  std::string body = R"({"error":0,"data":[)";
  while (body.size() + 4 < bytes) body += "{},";
  return body + "{}]}";
}

TEST_F(ApiFixture, AnswersOverTheBoundFailBeforeTheyAreRead) {
  RawPeer peer;
  using Send = void (*)(Outcome&);
  const Send signedRequest = [](Outcome& o) {
    ZVAPIRequest::requestWithMethod("GET", "probe", "", Json::object(), nullptr, ApiFixture::capture(o));
  };
  const Send versionCheck = [](Outcome& o) { ZVNetworkBase::checkUpdateFrom11(ApiFixture::capture(o)); };
  struct Case {
    const char* name;
    Json settings;
    size_t bytes;
    Send send;
    bool ok;
  };
  const Json small{{"max_answer_bytes", 64 << 10}};
  // The settings are merged over those of the case before: a null takes the set bound away.
  const Json unset{{"max_answer_bytes", nullptr}};
  const Case cases[] = {
      {"signed, under a set bound", small, (64 << 10) - 16, signedRequest, true},
      {"signed, over a set bound", small, (64 << 10) + 16, signedRequest, false},
      {"signed, over the default bound", unset, 3 << 20, signedRequest, false},
      {"signed, under the default bound", unset, 1 << 20, signedRequest, true},
      {"version check, under a set bound", small, (64 << 10) - 16, versionCheck, true},
      {"version check, over a set bound", small, (64 << 10) + 16, versionCheck, false},
  };
  for (const auto& c : cases) {
    Json api = c.settings;
    api["base_url"] = peer.baseURL();
    platform::Settings::patchForTests(Json{{"api", api}});
    peer.answer(wideAnswer(c.bytes));
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
    Outcome o;
    c.send(o);
    wait(o);
    platform::setLogSink(previous);
    EXPECT_EQ(o.ok, c.ok) << c.name << ": " << o.message;
    if (c.ok) continue;
    EXPECT_EQ(o.message, kZVNetworkErrorText) << c.name;
    if (c.send == signedRequest) {
      bool named = false;
      for (const auto& line : lines) named = named || line.find("answer larger than") != std::string::npos;
      EXPECT_TRUE(named) << c.name;
    }
  }
}

// Every screen shows a refusal's reason as the completion hands it over, so the request core
// hands it over as one clean, bounded line; the failed result keeps the whole answer.
TEST_F(ApiFixture, ARefusalsReasonComesAsOneCleanLine) {
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    sim_->setFault("applivecompanion/get_room_show_details", zvsim::ApiFault{.error = 7, .msg = hostile.text});
    Outcome api;
    ZVAPIService::getRoomShowDetails(capture(api));
    wait(api);
    EXPECT_FALSE(api.ok);
    EXPECT_TRUE(testsupport::isOneCleanLine(api.message, zv::received::Field::Broadcast));
    auto result = api.data.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->data.string(), hostile.text);

    sim_->setFault("clickcounter/push", zvsim::ApiFault{.error = 1, .msg = hostile.text});
    Outcome click;
    ZVNetworkBase::pushClick("[]", "1.0", capture(click));
    wait(click);
    EXPECT_FALSE(click.ok);
    EXPECT_TRUE(testsupport::isOneCleanLine(click.message, zv::received::Field::Broadcast));
  }
}

TEST(ApiLogMasking, EveryQueryValueOfALoggedAddressIsMasked) {
  EXPECT_EQ(ZVAPIConfig::maskedURL("http://h/api/v1/my_room?aid=qzcvdcd4&time=1&auth=0123456789abcdef&token=abcdefgh"
                                   "&mobile_phone=13800138000&flag&empty="),
            "http://h/api/v1/my_room?aid=qz***d4&time=***&auth=01***ef&token=ab***gh&mobile_phone=13***00&flag&empty=");
  EXPECT_EQ(ZVAPIConfig::maskedURL("http://h/api/v1/my_room"), "http://h/api/v1/my_room");
}

// Every field the platform answers with (the simulator's answers and the models' keys), each
// holding a value no log line may show: whatever the answer's shape (success, an error text
// that quotes a push address, a list of records, a failed status), the log holds the request's
// masked address, status, size and error code, and none of the values.
TEST_F(ApiFixture, NoFieldOfAnAnswerReachesTheLog) {
  static const char* const kFields[] = {
      "avatar", "avatar_url", "big", "busy", "cate_id", "cate_name", "cdns", "child_id", "child_name", "cimg",
      "cover_status", "created_at", "data", "desc", "dj_pwd", "ef", "email", "email_status", "end_time", "error_code",
      "exp", "fans", "fms_val", "follow", "game_name", "game_url", "gift", "gold", "gold1", "gold_diff", "gx",
      "has_room", "himg", "hls_url", "http_status", "icon_url", "id", "ident", "ident_status", "intro",
      "ios_gold_switch", "ip", "is_repeat", "jiahuImageName", "lastlogin", "level", "list", "lt", "lv", "middle",
      "mimg", "mobile_big_effect_icon_1", "mobile_big_effect_icon_2", "mobile_big_effect_icon_3", "mobile_icon_v2",
      "mobile_phone", "mobile_stay_time", "mpic", "msg", "name", "new_name", "newuser", "nickname", "notices",
      "old_name", "on", "online", "open_time", "owner_avatar", "owner_uid", "owner_weight", "page_html",
      "page_status", "password", "password_md5", "pc", "phone_status", "pic_url", "port", "pp", "pwd", "qq",
      "reason", "refresh_token", "request", "resultCount", "results", "room_closed", "room_id", "room_inactive",
      "room_name", "room_src", "rtmp_cdn", "rtmp_live", "rtmp_multi_bitrate", "rtmp_url", "score", "screen_name",
      "send_msg", "server_error", "servers", "set_time", "short_name", "show_details", "show_status", "show_time",
      "silver", "slow", "small", "specific_catalog", "specific_status", "start_time", "status", "stream", "subject",
      "tag_id", "tag_name", "tags", "text", "token", "token_exp", "total", "trackViewUrl", "type", "uid", "url",
      "use_p2p", "user_list", "userlevel", "username", "verify_phone", "version", "vod_quality",
  };
  std::vector<std::string> secrets;
  Json record = Json::object();
  for (const char* field : kFields) {
    secrets.push_back(std::string("S3CRET-") + field + "-9f2c");
    record[field] = secrets.back();
  }
  // Numbers are secrets too (a QQ number, an identity number, a numeric token).
  record["qq"] = 4815162342LL;
  record["ident"] = 110105194912310025LL;
  secrets.push_back("4815162342");
  secrets.push_back("110105194912310025");
  const std::string pushAddress = "rtmp://push.example:1935/live/K3Y-7d1e?sign=Z9q8w7";
  secrets.push_back("K3Y-7d1e");
  secrets.push_back("Z9q8w7");

  RawPeer peer;
  platform::Settings::patchForTests(Json{{"api", {{"base_url", peer.baseURL()}}}});
  struct Case {
    const char* name;
    const char* method;
    Json answer;
    const char* code;  // the error code the line names
  };
  const Case cases[] = {
      {"success", "POST", Json{{"error", 0}, {"data", record}}, "0"},
      {"success by GET", "GET", Json{{"error", 0}, {"data", record}}, "0"},
      {"a list of records", "POST", Json{{"error", 0}, {"data", {{"list", {record, record}}, {"total", 2}}}}, "0"},
      {"the record at the top", "POST", record, "-"},
      {"an error text quoting a push address", "POST",
       Json{{"error", 605}, {"data", "推流地址 " + pushAddress + " 已被占用"}}, "605"},
      {"an error with the record", "POST", Json{{"error", 1}, {"msg", "失败 " + pushAddress}, {"data", record}}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.answer(c.answer.dump());
    std::vector<std::string> lines;
    auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
    Outcome o;
    ZVAPIRequest::requestWithMethod(c.method, "probe", "", Json{{"mobile_phone", "13800138000"}}, nullptr, capture(o));
    wait(o);
    platform::setLogSink(previous);
    bool named = false;
    const std::string tail = "status 200, " + std::to_string(c.answer.dump().size()) + " bytes, error " + c.code;
    for (const auto& line : lines) {
      named = named || (line.find(peer.baseURL() + "api/v1/probe?") != std::string::npos &&
                        line.find(tail) != std::string::npos);
      for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
      EXPECT_EQ(line.find("13800138000"), std::string::npos) << line;
    }
    std::string said;
    for (const auto& line : lines) said += "\n  " + line;
    EXPECT_TRUE(named) << "no line with the address and \"" << tail << "\"; the lines:" << said
                       << "\nthe outcome: " << (o.ok ? "ok" : "failed") << " " << o.message;
  }
}

TEST_F(ApiFixture, CapturedLogOfSignInAndPushAddressesHoldsNoSignatureTokenOrStreamKey) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  signIn();
  Outcome o;
  ZVAPIService::getRtmpList(std::nullopt, capture(o));
  wait(o);
  platform::setLogSink(previous);
  ASSERT_TRUE(o.ok) << o.message;
  auto requests = sim_->requestsFor("get_rtmplist");
  ASSERT_EQ(requests.size(), 1u);
  std::string address = requests[0].answer["data"]["list"]["3"].get<std::string>();
  std::string streamKey = address.substr(address.rfind('/') + 1);
  std::vector<std::string> secrets = {streamKey, *ZVAPIService::currentToken()};
  for (const auto& request : sim_->requests()) secrets.push_back(request.query.value("auth", std::string()));
  bool sawList = false;
  for (const auto& line : lines) {
    sawList = sawList || line.find("/api/v1/get_rtmplist?") != std::string::npos;
    for (const auto& secret : secrets) {
      if (!secret.empty()) {
        EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
      }
    }
  }
  EXPECT_TRUE(sawList);
}

}  // namespace
