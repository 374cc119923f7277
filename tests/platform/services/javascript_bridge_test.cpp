// The page bridge: it takes the web view's delegate place, passes every page event on, and
// hands the page's messages to its handler with a callback that answers the page.
#include <gtest/gtest.h>
#include <malloc.h>

#include "platform/services/javascript_bridge.h"

// The allocator's count of bytes in use under the sanitizers (absent without them).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

size_t heapInUse() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  return mallinfo2().uordblks;
}

using platform::services::JavaScriptBridge;
using platform::ui::WebView;

struct Screen : platform::ui::WebViewDelegate {
  std::vector<std::string> events;
  bool allow = true;
  bool webViewShouldStartLoad(WebView&, const std::string& url, platform::ui::NavigationType) override {
    events.push_back("should " + url);
    return allow;
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  void webViewDidFailLoad(WebView&, const platform::ui::WebError& e) override { events.push_back("fail " + std::to_string(e.code)); }
};

TEST(JavaScriptBridge, ForwardsEveryPageEventAndAnswersThroughTheHandler) {
  auto web = std::make_shared<WebView>();
  auto screen = std::make_shared<Screen>();
  auto bridge = JavaScriptBridge::bridgeForWebView(web, screen, [](const std::string& data, JavaScriptBridge::ResponseCallback respond) {
    if (data == "ping") respond("pong");
  });
  EXPECT_EQ(web->delegate(), bridge);
  // What the view tells its delegate goes on to the screen.
  bridge->webViewDidStartLoad(*web);
  bridge->webViewDidFinishLoad(*web);
  bridge->webViewDidFailLoad(*web, {-1009});
  screen->allow = false;
  EXPECT_FALSE(web->loadRequest("http://a/3"));
  EXPECT_EQ(screen->events, (std::vector<std::string>{"start", "finish", "fail -1009", "should http://a/3"}));
  std::vector<std::string> page;
  bridge->receiveFromPage("ping", [&](const std::string& a) { page.push_back(a); });
  bridge->receiveFromPage("other", [&](const std::string& a) { page.push_back(a); });
  EXPECT_EQ(page, std::vector<std::string>{"pong"});
  screen.reset();  // the screen gone: events go nowhere, nothing breaks
  EXPECT_TRUE(bridge->webViewShouldStartLoad(*web, "http://a/4", platform::ui::NavigationType::Other));
  bridge->webViewDidFinishLoad(*web);
}

TEST(JavaScriptBridge, KeepsNoAnswerOnceThePageHasIt) {
  auto web = std::make_shared<WebView>();
  const std::string token(4096, 't');
  auto bridge = JavaScriptBridge::bridgeForWebView(web, {}, [&](const std::string&, JavaScriptBridge::ResponseCallback respond) {
    respond(token);
  });
  size_t answered = 0;
  auto ask = [&] { bridge->receiveFromPage("getToken", [&](const std::string& a) { answered += a == token; }); };
  ask();  // whatever the first ask sets up once
  const size_t before = heapInUse();
  constexpr size_t kAsks = 10000;
  for (size_t i = 0; i < kAsks; ++i) ask();
  EXPECT_EQ(answered, kAsks + 1);
  // Kept, the answers alone would be 40 MB.
  EXPECT_LT(heapInUse(), before + kAsks * token.size() / 20);
}

}  // namespace
