#include "platform/net/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/dispatch/run_loop.h"
#include "tests/support/net/silent_peer.h"
#include "tests/support/stopped_process.h"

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

// A site that never answers takes its share of the places and no more: the other site's request
// goes ahead meanwhile.
TEST_F(HttpClientTest, ASilentSiteTakesItsShareAndOtherSitesGoAhead) {
  testsupport::SilentPeer silent;
  ASSERT_TRUE(silent.listening());
  HttpClient client({}, platform::net::HttpLimits{2, 3});
  for (int i = 0; i < 6; ++i) {
    HttpRequest hanging;
    hanging.url = silent.url("icon/" + std::to_string(i));
    client.send(hanging, [](const HttpResponse&) {});
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (silent.connections() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(silent.connections(), 2);
  std::optional<HttpResponse> answered;
  HttpRequest other;
  other.url = url("/hello?name=x");
  client.send(other, [&](const HttpResponse& r) { answered = r; });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return answered.has_value(); }, 20s));
  EXPECT_TRUE(answered->statusOk());
  EXPECT_EQ(silent.connections(), 2);
}

// A request that waits for a place starts when one comes free, in the order they were sent.
TEST_F(HttpClientTest, AWaitingRequestStartsWhenAPlaceComesFree) {
  HttpClient client({}, platform::net::HttpLimits{1, 1});
  std::vector<std::string> order;
  HttpRequest slow;
  slow.url = url("/slow");
  client.send(slow, [&](const HttpResponse& r) { order.push_back(r.body); });
  ASSERT_TRUE(waitForSlowRequest());
  HttpRequest fast;
  fast.url = url("/hello?name=x");
  client.send(fast, [&](const HttpResponse& r) { order.push_back(r.body); });
  openGate();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 2; }, 20s));
  EXPECT_EQ(order, (std::vector<std::string>{"late", "hi x|"}));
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

// Requests that carry credentials stay with the site they were sent to; other requests follow
// redirects as before (web addresses only, five at most). Site B records whatever reaches it.
TEST_F(HttpClientTest, CredentialsFollowNoRedirectToAnotherSite) {
  httplib::Server other;
  std::mutex otherMutex;
  std::vector<std::string> otherLog;
  other.set_logger([&](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(otherMutex);
    otherLog.push_back(req.method + " " + req.path + " " + req.body);
  });
  other.Post("/take", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  other.Get("/take", [](const httplib::Request&, httplib::Response& res) { res.set_content("taken", "text/plain"); });
  const int otherPort = other.bind_to_any_port("127.0.0.1");
  ASSERT_GT(otherPort, 0);
  std::thread otherThread([&] { other.listen_after_bind(); });
  while (!other.is_running()) std::this_thread::sleep_for(5ms);
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(otherPort) + "/take";
  for (int status : {301, 302, 303, 307, 308}) {
    server_.Post("/to-other/" + std::to_string(status), [status, elsewhere](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", elsewhere);
    });
  }
  server_.Post("/to-secure-other", [otherPort](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "https://127.0.0.1:" + std::to_string(otherPort) + "/take");
  });
  server_.Post("/to-same", [](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "/form");
  });
  server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "file:///etc/hostname");
  });
  server_.Get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
  });

  struct Case {
    std::string name, path;
    bool credentials;
    bool completed;      // false: the request fails
    std::string answer;  // the body expected when it completes
  };
  const Case cases[] = {
      {"301 elsewhere", "/to-other/301", true, false, ""},
      {"302 elsewhere", "/to-other/302", true, false, ""},
      {"303 elsewhere", "/to-other/303", true, false, ""},
      {"307 elsewhere", "/to-other/307", true, false, ""},
      {"308 elsewhere", "/to-other/308", true, false, ""},
      {"307 to https elsewhere", "/to-secure-other", true, false, ""},
      {"307 on the same site", "/to-same", true, true, "application/x-www-form-urlencoded|password=d41d8&type=md5&token=T0KEN"},
      {"302 elsewhere without credentials", "/to-other/302", false, true, "taken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = url(c.path);
    r.body = HttpRequest::Body::Form;
    r.fields = {{"password", "d41d8"}, {"type", "md5"}, {"token", "T0KEN"}};
    r.carriesCredentials = c.credentials;
    HttpResponse got = run(r);
    EXPECT_EQ(got.completed, c.completed) << got.error;
    if (c.completed) {
      EXPECT_EQ(got.body, c.answer);
    } else {
      EXPECT_NE(got.error.find("another site"), std::string::npos) << got.error;
    }
  }
  // What held still holds: web addresses only, five redirects at most.
  for (const char* path : {"/to-file", "/loop/0"}) {
    HttpRequest r;
    r.url = url(path);
    EXPECT_FALSE(run(r).completed) << path;
  }
  other.stop();
  otherThread.join();
  std::lock_guard lock(otherMutex);
  // Only the request without credentials reached the other site, without them.
  ASSERT_EQ(otherLog.size(), 1u);
  EXPECT_EQ(otherLog[0], "GET /take ");
}

// Every form of an address is judged by the special-purpose registries: the IPv6 forms that carry
// an IPv4 address by that address, anything else in IPv6 public only as global unicast.
TEST(LocalAddresses, IPv6FormsThatCarryAnIPv4AddressAreJudgedByIt) {
  struct Case {
    const char* ip;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},
      {"192.168.1.20", true},
      {"8.8.8.8", false},
      {"::1", true},
      {"::", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"::127.0.0.1", true},
      {"::10.1.2.3", true},
      {"::8.8.8.8", false},
      {"64:ff9b::7f00:1", true},
      {"64:ff9b::192.168.0.1", true},
      {"64:ff9b::808:808", false},
      {"2002:7f00:1::1", true},
      {"2002:c0a8:101::", true},
      {"2002:808:808::1", false},
      {"fec0::1", true},
      {"fe80::1", true},
      {"fd12:3456::1", true},
      {"2001:4860:4860::8888", false},
      // The local-use NAT64 prefix and the translated form.
      {"64:ff9b:1::7f00:1", true},
      {"64:ff9b:1:abcd::808:808", true},
      {"::ffff:0:7f00:1", true},
      {"::ffff:0:c0a8:1", true},
      {"::ffff:0:808:808", false},
      // Teredo: the client's address is the last 32 bits, inverted.
      {"2001:0:4136:e378:8000:63bf:80ff:fffe", true},  // 127.0.0.1
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", true},  // 192.0.2.45
      {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", false},  // 8.8.8.8
      // IPv4 blocks beside the private ones: protocol assignments, documentation, benchmarking,
      // multicast, reserved, broadcast; here and carried in IPv6.
      {"192.0.0.8", true},
      {"198.18.0.1", true},
      {"203.0.113.9", true},
      {"224.0.0.1", true},
      {"255.255.255.255", true},
      {"::ffff:198.19.255.1", true},
      {"2002:e000:1::", true},
      {"100.63.255.255", false},
      {"198.20.0.1", false},
      // Outside global unicast: multicast, discard-only, the rest of 64:ff9b::/32.
      {"ff02::1", true},
      {"ff0e::1", true},
      {"100::1", true},
      {"64:ff9b:2::1", true},
      // Inside it but not globally reachable: documentation, benchmarking, ORCHID, segment
      // routing; and what the registry keeps public there.
      {"2001:db8::1", true},
      {"3fff::1", true},
      {"2001:2::1", true},
      {"2001:10::1", true},
      {"5f00::1", true},
      {"2001:1::1", false},
      {"2001:3::1", false},
      {"2001:20::1", false},
      {"2606:4700::1111", false},
      {"not an address", true},
      {"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::net::isLocalAddress(c.ip), c.local) << c.ip;
}

TEST(Origins, SchemeHostAndPortInLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://Example.COM/a?b", "http://example.com:80"},
      {"https://example.com", "https://example.com:443"},
      {"http://example.com:443/", "http://example.com:443"},
      {"https://user:pw@example.com:8443/x", "https://example.com:8443"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"file:///etc/hostname", ""},
      {"about:blank", ""},
      {"not a url", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::net::originOf(in), out) << in;
  // https and http of one host are two sites.
  EXPECT_NE(platform::net::originOf("https://example.com:8080/"), platform::net::originOf("http://example.com:8080/"));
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

namespace {

// An exchange with a server that holds its answer, bounded at 2 s, in virtual time: the process
// stopped 3 s while it waits gets the answer once the server gives it (a stop is no server that
// took too long); an answer that never comes fails the exchange after its bound, not sooner.
TEST_F(HttpClientTest, AnExchangeCountsNoTimeTheProcessWasStopped) {
  HttpClient client([](std::function<void()> completion) { completion(); });
  const auto exchange = [&] {
    auto answered = std::make_shared<std::promise<HttpResponse>>();
    HttpRequest slow;
    slow.url = url("/slow");
    slow.timeoutSeconds = 2;
    client.send(slow, [answered](const HttpResponse& r) { answered->set_value(r); });
    auto answer = answered->get_future();
    if (answer.wait_for(30s) != std::future_status::ready) return HttpResponse{};
    return answer.get();
  };
  testsupport::SteppedRunTime time;
  const auto failed = [] {
    HttpResponse none;
    none.error = "no answer";
    return none;
  };
  HttpResponse late = failed();
  const auto steps = time.stepsUntilItGivesUp([&] { late = exchange(); }, 500, 40);
  ASSERT_TRUE(steps.has_value()) << "not given up at its bound";
  EXPECT_FALSE(late.completed);
  EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
  EXPECT_GE(*steps, 4) << "given up before its bound";
  // The server lets its answers go once the second request is in.
  const auto answered = time.acrossAStop(exchange, [&] {
    std::unique_lock lock(gateMutex_);
    EXPECT_TRUE(gateChanged_.wait_for(lock, 20s, [&] { return slowArrived_ >= 2; }));
    gateOpen_ = true;
    gateChanged_.notify_all();
  }, 3000);
  ASSERT_TRUE(answered.has_value()) << "the exchange never ended";
  EXPECT_TRUE(answered->completed) << answered->error;
  EXPECT_EQ(answered->body, "late");
}

}  // namespace
