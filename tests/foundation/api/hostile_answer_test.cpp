// Answers a hostile or broken platform could send: parsed with the depth bound, never a crash,
// and the log lines keep secrets and stream keys out.

#include <httplib.h>

#include <thread>

#include "foundation/api/api_config.h"
#include "foundation/api/api_request.h"
#include "foundation/api/network_base.h"
#include "platform/base/log.h"
#include "tests/foundation/api/api_fixture.h"

namespace {

using platform::Json;

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A peer that answers every request with the body it is given.
class RawPeer {
 public:
  RawPeer() {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.set_content(body_, "application/json");
    });
    server_.set_keep_alive_timeout(0);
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
  const Case cases[] = {
      {"signed, under a set bound", small, (64 << 10) - 16, signedRequest, true},
      {"signed, over a set bound", small, (64 << 10) + 16, signedRequest, false},
      {"signed, over the default bound", Json::object(), 3 << 20, signedRequest, false},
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

TEST(ApiLogMasking, SecretValuesAndStreamAddressesAreMaskedAtAnyDepth) {
  Json answer = Json::parse(R"({"error":0,"data":{"token":"tok-abcdef-123","pp":123456789,"auth":"0a1b2c3d4e5f",
    "fms_val":"fms42","list":{"3":"rtmp://push.example:1935/live/streamkey42","1":"RTMPS://h/app/k?backup=1"},
    "deep":[{"token":7},{"password":["hunter22"]}],"note":"rtmp is fine as a word"}})");
  EXPECT_EQ(ZVAPIConfig::maskedJsonText(answer),
            R"({"error":0,"data":{"token":"to***23","pp":"12***89","auth":"0a***5f","fms_val":"fms42",)"
            R"("list":{"3":"rtmp://push.example:1935/live/***","1":"RTMPS://h/app/***"},)"
            R"("deep":[{"token":"***"},{"password":["hu***22"]}],"note":"rtmp is fine as a word"}})");
  // Built by code, any depth: walked without recursion.
  Json deep = Json::array();
  Json* leaf = &deep;
  for (int i = 0; i < 100000; ++i) leaf = &leaf->emplace_back(Json::array());
  EXPECT_EQ(ZVAPIConfig::maskedJsonText(deep).size(), 200002u);
  EXPECT_EQ(ZVAPIConfig::maskedURL("http://h/api/v1/my_room?aid=x&time=1&auth=0123456789abcdef&token=abcdefgh"),
            "http://h/api/v1/my_room?aid=x&time=1&auth=01***ef&token=ab***gh");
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
    sawList = sawList || line.find("rtmp://127.0.0.1:1935/live/***") != std::string::npos;
    for (const auto& secret : secrets) {
      if (!secret.empty()) {
        EXPECT_EQ(line.find(secret), std::string::npos) << secret << " in " << line;
      }
    }
  }
  EXPECT_TRUE(sawList);
}

}  // namespace
