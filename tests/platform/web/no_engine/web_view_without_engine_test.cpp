// A program that cannot find the web engine's module (this one is built outside the build tree,
// with no lib/zvlive/ beside its folder) still runs: every load fails at once with the reason, and nothing crashes.
// Its loads, failing at once, are also the cheapest way to start many.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/ui/web_view.h"
#include "platform/ui/web_view_engine.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::WebError;
using platform::ui::WebView;

// Records each failure the view reports, so every load below can be checked for exactly one
// failure of its own.
struct Failures : platform::ui::WebViewDelegate {
  std::vector<WebError> errors;
  void webViewDidFailLoad(WebView&, const WebError& e) override { errors.push_back(e); }
};

TEST(WebViewWithoutEngineTest, EveryLoadFailsAtOnceSayingTheEngineIsMissing) {
  testsupport::UiHarness ui;
  auto probe = std::make_shared<platform::net::FakeReachabilityProbe>();
  // Installs a fake reachability probe for the duration of the test; it is set back to null at the
  // end so later tests do not inherit it.
  platform::net::Reachability::setProbe(probe);
  auto web = std::make_shared<WebView>(platform::ui::Rect(0, 0, 320, 240));
  auto failures = std::make_shared<Failures>();
  web->setDelegate(failures);
  ui.window()->addSubview(web);

  // A request, an HTML string and a POST each go their own way into the view. loadRequest still
  // returns true here: the request is accepted and fails afterwards.
  const std::pair<const char*, std::function<void()>> loads[] = {
      {"request", [&] { EXPECT_TRUE(web->loadRequest("http://127.0.0.1:9/page")); }},
      {"text", [&] { web->loadHTMLString("<p>hello</p>", ""); }},
      {"post", [&] { EXPECT_TRUE(web->loadRequest({"http://127.0.0.1:9/form", "POST", {}, "a=1"})); }},
  };
  for (const auto& [name, load] : loads) {
    SCOPED_TRACE(name);
    // Cleared before each load so that the single failure counted belongs to this load alone.
    failures->errors.clear();
    load();
    // runUntil returns false if the view is still loading after 30 seconds of waiting.
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 30s));
    ASSERT_EQ(failures->errors.size(), 1u);
    EXPECT_EQ(failures->errors[0].domain, "engine");
    EXPECT_NE(failures->errors[0].description.find("zvlive-web.so"), std::string::npos)
        << failures->errors[0].description;
  }
  // The outer optional shows that the callback ran, and the inner one holds its result. With no
  // engine, the inner one stays empty.
  std::optional<std::optional<std::string>> value;
  web->evaluateJavaScript("1 + 1", [&](std::optional<std::string> v) { value = v; });
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return value.has_value(); }, 30s));
  EXPECT_FALSE(*value);
  EXPECT_TRUE(web->pagePixels().pixels.empty());
  // Nothing to empty or end.
  platform::ui::web::clearCaches();
  // Shutdown is called with no engine running and must leave running() false.
  platform::ui::web::shutdown();
  EXPECT_FALSE(platform::ui::web::running());
  platform::net::Reachability::setProbe(nullptr);
}

TEST(WebViewWithoutEngineTest, OnlyTheLatestLoadedAddressesAreKept) {
  testsupport::UiHarness ui;
  auto web = std::make_shared<WebView>(platform::ui::Rect(0, 0, 320, 240));
  ui.window()->addSubview(web);
  // With kept = 5, there are 15 loads and only the addresses of loads 10 to 14 remain.
  const size_t kept = WebView::kLoadedURLsKept, loads = kept + 10;
  for (size_t i = 0; i < loads; ++i) {
    EXPECT_TRUE(web->loadRequest("http://127.0.0.1:9/page/" + std::to_string(i)));
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 30s));
  }
  ASSERT_EQ(web->loadedURLs().size(), kept);
  // Oldest first: entry i is the address of load loads - kept + i.
  for (size_t i = 0; i < kept; ++i)
    EXPECT_EQ(web->loadedURLs()[i], "http://127.0.0.1:9/page/" + std::to_string(loads - kept + i));
}

}  // namespace
