// The web view's own loads over the HTTP client against a local server: method, headers and
// body as given, the page's text, the shared URL cache for GETs and its "remove all", failures,
// and an answer dropped once the load was stopped.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/dispatch/run_loop.h"
#include "platform/ui/url_cache.h"
#include "platform/ui/web_view.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::URLCache;
using platform::ui::WebRequest;
using platform::ui::WebView;

// Counts each delegate callback and keeps the code of the last failure, for the tests to check.
struct Events : platform::ui::WebViewDelegate {
  int started = 0, finished = 0, failed = 0, lastCode = 0;
  void webViewDidStartLoad(WebView&) override { ++started; }
  void webViewDidFinishLoad(WebView&) override { ++finished; }
  void webViewDidFailLoad(WebView&, const platform::ui::WebError& e) override {
    ++failed;
    lastCode = e.code;
  }
};

class WebViewLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The POST reply echoes the request's Content-Type and body. It also wraps them in a title,
    // style, script and an &amp; entity. The expected pageText shows which of these are dropped or
    // decoded.
    server_.Post("/page", [this](const httplib::Request& req, httplib::Response& res) {
      // hits_ counts requests that reached the server, which tells network loads apart from cache
      // hits. It is atomic because the server thread writes it while the test thread reads it.
      ++hits_;
      res.set_content("<html><head><title>t</title><style>p{}</style></head><body><h1>标题 &amp; more</h1><p>" +
                          req.get_header_value("Content-Type") + "|" + req.body + "</p><script>var x;</script></body></html>",
                      "text/html");
    });
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("<p>got</p>", "text/html");
    });
    // /missing answers 404 with no body, which gives the failure test a known error code.
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Closes each connection after a single request.
    server_.set_keep_alive_max_count(1);
    // Binds to a free loopback port. url() uses that port to build its addresses.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
    web_ = std::make_shared<WebView>(platform::ui::Rect(0, 0, 375, 600));
    events_ = std::make_shared<Events>();
    web_->setDelegate(events_);
    ui_.window()->addSubview(web_);
    // The cache is shared across the whole process. Clearing it here makes every test start with
    // nothing cached.
    URLCache::shared().removeAllCachedResponses();
  }
  void TearDown() override {
    // stop makes listen_after_bind return, which lets the join finish.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Pumps the main run loop until the load ends or 20 seconds pass. The tests assert its result,
  // so a load that never ends fails instead of hanging.
  bool waitIdle() {
    return platform::dispatch::RunLoop::main().runUntil([&] { return !web_->isLoading(); }, 20s);
  }

  testsupport::UiHarness ui_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::shared_ptr<WebView> web_;
  std::shared_ptr<Events> events_;
};

TEST_F(WebViewLoadTest, PostCarriesHeadersAndBodyAndTheTextIsDrawn) {
  // The body keeps %26 encoded, and the page text checks that it arrives unchanged.
  WebRequest r{url("/page"), "POST", {{"Content-Type", "application/x-www-form-urlencoded"}}, "token=a%26b&clientindex=1"};
  ASSERT_TRUE(web_->load(r));
  // The start callback runs inside load, before the run loop turns.
  EXPECT_EQ(events_->started, 1);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(events_->finished, 1);
  EXPECT_EQ(web_->pageText(), "标题 & more\napplication/x-www-form-urlencoded|token=a%26b&clientindex=1");
  EXPECT_EQ(web_->currentURL(), url("/page"));
  // The POST's response is stored in the cache even though it is never served from it.
  EXPECT_EQ(URLCache::shared().count(), 1u);
  ui_.snapshot("platform_web_view_page_text");
  // A POST is never answered from the cache.
  web_->load(r);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(hits_.load(), 2);
}

TEST_F(WebViewLoadTest, GetComesFromTheCacheUntilItIsEmptied) {
  WebRequest r{url("/page")};
  web_->load(r);
  ASSERT_TRUE(waitIdle());
  web_->load(r);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(events_->finished, 2);
  // The second GET is answered from the cache. The server sees one request, yet the delegate still
  // reports two finishes.
  EXPECT_EQ(hits_.load(), 1);
  URLCache::shared().removeAllCachedResponses();
  EXPECT_EQ(URLCache::shared().count(), 0u);
  web_->load(r);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(hits_.load(), 2);
  EXPECT_EQ(web_->pageText(), "got");
}

TEST_F(WebViewLoadTest, FailureKeepsThePageAndAStoppedLoadIgnoresItsAnswer) {
  web_->load(WebRequest{url("/page")});
  ASSERT_TRUE(waitIdle());
  web_->load(WebRequest{url("/missing")});
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(events_->failed, 1);
  EXPECT_EQ(events_->lastCode, 404);
  // The failed load leaves the earlier page's text in place.
  EXPECT_EQ(web_->pageText(), "got");
  URLCache::shared().removeAllCachedResponses();
  web_->load(WebRequest{url("/page")});
  // Stopped before the run loop can deliver the answer.
  web_->stopLoading();
  // Waits until the server has received the stopped request. The first /page load makes one hit,
  // and /missing does not count.
  platform::dispatch::RunLoop::main().runUntil([&] { return hits_.load() == 2; }, 20s);
  ui_.settle();
  // After settling, the late answer has not counted as a finish or a failure.
  EXPECT_EQ(events_->finished, 1);
  EXPECT_EQ(events_->failed, 1);
}

}  // namespace
