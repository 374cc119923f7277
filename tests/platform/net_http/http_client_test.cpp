#include "platform/net/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dispatch/run_loop.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hi " + req.get_param_value("name") + "|" + req.get_header_value("X-Test"),
                      "text/plain; charset=utf-8");
    });
    server_.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "application/json");
    });
    server_.Post("/multi", [](const httplib::Request& req, httplib::Response& res) {
      std::string out;
      for (const auto& [name, part] : req.files) {
        out += name + ":" + part.filename + ":" + part.content_type + ":" + std::to_string(part.content.size()) + ";";
      }
      res.set_content(out, "text/plain");
    });
    // Holds its answer until the test opens the gate (or the bound passes), so "slow" does not
    // depend on how fast the machine is.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(gateMutex_);
      ++slowArrived_;
      gateChanged_.notify_all();
      gateChanged_.wait_for(lock, 20s, [&] { return gateOpen_; });
      res.set_content("late", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // One request per connection, each awaited with a bound of seconds (a wait of 0 drops a
    // request that comes more than 10 ms after the connect).
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(5);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
  }
  void TearDown() override {
    openGate();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void openGate() {
    std::lock_guard lock(gateMutex_);
    gateOpen_ = true;
    gateChanged_.notify_all();
  }
  bool waitForSlowRequest() {
    std::unique_lock lock(gateMutex_);
    return gateChanged_.wait_for(lock, 20s, [&] { return slowArrived_ > 0; });
  }

  HttpResponse run(HttpRequest request) {
    std::optional<HttpResponse> got;
    bool onMain = false;
    HttpClient::shared().send(std::move(request), [&](const HttpResponse& r) {
      onMain = platform::dispatch::isMainThread();
      got = r;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return got.has_value(); }, 20s));
    EXPECT_TRUE(onMain);
    return got.value_or(HttpResponse{});
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex gateMutex_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = false;
  int slowArrived_ = 0;
};

TEST_F(HttpClientTest, GetDeliversStatusTypeBodyAndHeadersOnTheMainThread) {
  HttpRequest request;
  request.url = url("/hello?name=zv");
  request.headers = {{"X-Test", "yes"}};
  auto r = run(request);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "text/plain");
  EXPECT_EQ(r.body, "hi zv|yes");
}

TEST_F(HttpClientTest, FormPostIsUrlEncodedInTheGivenOrder) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.body = HttpRequest::Body::Form;
  request.url = url("/form");
  request.fields = {{"b", "x y&z"}, {"a", "中"}};
  auto r = run(request);
  EXPECT_EQ(r.body, "application/x-www-form-urlencoded|b=x%20y%26z&a=%E4%B8%AD");
}

TEST_F(HttpClientTest, RawPostSendsTheBodyBytesAsGivenWithTheirType) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.body = HttpRequest::Body::Raw;
  request.url = url("/form");
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.rawBody = std::string("token=a+b&x=%41\0end", 20);
  auto r = run(request);
  EXPECT_EQ(r.body, "application/x-www-form-urlencoded|" + request.rawBody);
}

TEST_F(HttpClientTest, MultipartCarriesFieldsAndNamedFileParts) {
  HttpRequest request;
  request.method = HttpRequest::Method::Post;
  request.body = HttpRequest::Body::Multipart;
  request.url = url("/multi");
  request.fields = {{"token", "t"}};
  request.files = {{"photoBig", "photoBig.jpeg", "image/jpeg", std::string(70000, '\xff')}};
  auto r = run(request);
  EXPECT_NE(r.body.find("photoBig:photoBig.jpeg:image/jpeg:70000;"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("token::"), std::string::npos) << r.body;
}

TEST_F(HttpClientTest, FailuresEndInOneCompletion) {
  HttpRequest slow;
  slow.url = url("/slow");
  slow.timeoutSeconds = 0.3;
  auto timedOut = run(slow);
  EXPECT_FALSE(timedOut.completed);
  EXPECT_FALSE(timedOut.error.empty());

  HttpRequest missing;
  missing.url = url("/missing");
  auto notFound = run(missing);
  EXPECT_TRUE(notFound.completed);
  EXPECT_EQ(notFound.status, 404);
  EXPECT_FALSE(notFound.statusOk());

  HttpRequest refused;
  refused.url = "http://127.0.0.1:1/";
  EXPECT_FALSE(run(refused).completed);

  HttpRequest empty;
  EXPECT_FALSE(run(empty).completed);
}

TEST_F(HttpClientTest, ConcurrentRequestsDoNotWaitForASlowOne) {
  std::atomic<int> done{0};
  std::atomic<bool> fastFirst{false};
  HttpRequest slow;
  slow.url = url("/slow");
  HttpClient::shared().send(slow, [&](const HttpResponse&) { ++done; });
  HttpRequest fast;
  fast.url = url("/hello");
  HttpClient::shared().send(fast, [&](const HttpResponse&) {
    fastFirst = done == 0;
    ++done;
    openGate();
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == 2; }, 20s));
  EXPECT_TRUE(fastFirst);
}

TEST_F(HttpClientTest, DestroyingTheClientDropsPendingCompletions) {
  bool called = false;
  {
    HttpClient client([&](std::function<void()> task) { task(); });
    HttpRequest slow;
    slow.url = url("/slow");
    client.send(slow, [&](const HttpResponse&) { called = true; });
    ASSERT_TRUE(waitForSlowRequest());
  }
  EXPECT_FALSE(called);
}

TEST(PercentEscapes, EncodeAndDecode) {
  using namespace platform::net;
  EXPECT_EQ(percentEscapeURL("http://h/a b?x=1&y=中#f"), "http://h/a%20b?x=1&y=%E4%B8%AD#f");
  EXPECT_EQ(percentEscapeQueryComponent("a/b?c&d=e+f"), "a/b?c%26d%3De%2Bf");
  EXPECT_EQ(percentDecode("a%20b+c%zz%E4%B8%AD"), "a b c%zz中");
  EXPECT_EQ(percentDecode("a+b", false), "a+b");
  EXPECT_EQ(formEncode({{"k", "v 1"}, {"x", ""}}), "k=v%201&x=");
}

}  // namespace
