// The cookie jar: cookies a server sets go back to it from any client holding the jar, never
// from a client without one, and a jar can be emptied.

#include "platform/net/cookie_jar.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/dispatch/run_loop.h"
#include "platform/net/http_client.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;
using platform::net::CookieJar;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::net::HttpResponse;

class CookieJarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "/set?v=…" sets a session cookie (and one for another path); every path echoes the
    // cookies it received.
    server_.Get("/set", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=" + req.get_param_value("v") + "; Path=/; HttpOnly");
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server_.Get("/clear", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=gone; Path=/; Max-Age=0");
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server_.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server_.set_keep_alive_max_count(1);
    server_.set_keep_alive_timeout(5);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }

  std::string get(HttpClient& client, const std::string& path, std::shared_ptr<CookieJar> jar = nullptr) {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port_) + path;
    request.cookieJar = std::move(jar);
    std::optional<HttpResponse> got;
    client.send(std::move(request), [&](const HttpResponse& r) { got = r; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return got.has_value(); }, 20s));
    return got ? got->body : "<none>";
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(CookieJarTest, CookiesGoBackFromEveryClientThatHoldsTheJar) {
  auto jar = std::make_shared<CookieJar>();
  HttpClient pictures, api, plain;
  api.setCookieJar(jar);
  // The picture client asks for the jar on its one request.
  EXPECT_EQ(get(pictures, "/set?v=abc", jar), "");
  EXPECT_EQ(jar->value("127.0.0.1", "sid"), "abc");
  ASSERT_EQ(jar->cookies().size(), 1u);
  EXPECT_EQ(jar->cookies()[0].path, "/");
  // The API client's own jar is the same one.
  EXPECT_EQ(get(api, "/api/v1/bind"), "sid=abc");
  // Without a jar nothing goes along.
  EXPECT_EQ(get(plain, "/api/v1/bind"), "");
  EXPECT_EQ(get(pictures, "/other"), "");
  // A newer value replaces the old one; an expired cookie goes.
  get(api, "/set?v=def");
  EXPECT_EQ(get(pictures, "/x", jar), "sid=def");
  get(api, "/clear");
  EXPECT_EQ(jar->value("127.0.0.1", "sid"), "");
  EXPECT_EQ(get(api, "/x"), "");

  get(api, "/set?v=ghi");
  jar->clear();
  EXPECT_TRUE(jar->cookies().empty());
  EXPECT_EQ(get(api, "/x"), "");
}

TEST_F(CookieJarTest, JarsDoNotMixAndTheSharedClientUsesTheSharedJar) {
  auto one = std::make_shared<CookieJar>(), two = std::make_shared<CookieJar>();
  HttpClient client;
  get(client, "/set?v=1", one);
  get(client, "/set?v=2", two);
  EXPECT_EQ(get(client, "/x", one), "sid=1");
  EXPECT_EQ(get(client, "/x", two), "sid=2");

  CookieJar::shared()->clear();
  get(HttpClient::shared(), "/set?v=shared");
  EXPECT_EQ(CookieJar::shared()->value("127.0.0.1", "sid"), "shared");
  CookieJar::shared()->clear();
}

}  // namespace
