// zvlive --window on a virtual X server, driven by real X events (xdotool) where a road
// (tests/app/data) has brought it: the emoticon keyboard turned a page by a drag, its page dots
// following; the presents page's period chosen by the mouse from the list its <select> opens and
// by the keys (Tab, the arrows, Return). Screenshots of each go to build/test/snapshots.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "tests/app/app_peers_fixture.h"
#include "tests/app/virtual_x.h"
#include "tests/app/x11_close.h"
#include "tests/app/zvlive_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ZvliveWindowPagesTest : public zvtest::AppPeersTest {
 protected:
  // zvlive in a window at scale 1 (points are pixels), driven along the road up to its pause.
  bool open(const std::string& road, const std::string& lastStep) {
    if (!x_.start("1024x800x24")) return false;
    const bool started = app_.start(
        {ZVLIVE_EXE, "--settings", settings_, "--window", "--window-scale", "1", "--drive",
         std::string(ZV_SOURCE_DIR) + "/tests/app/data/" + road},
        {"DISPLAY=" + x_.display(), "ZVLIVE_HOME=" + (dir_ / "home").string(), "ASAN_OPTIONS=detect_leaks=0",
         std::string("ZVDEMO_USER=") + zvtest::kUser, std::string("ZVDEMO_PASSWORD=") + zvtest::kPassword});
    if (!started) return false;
    auto found = x_.findWindow();
    if (!found) return false;
    window_ = *found;
    return app_.waitForLine(lastStep, 300s).has_value();
  }
  void TearDown() override {
    if (app_.signal(SIGTERM)) app_.waitForExit(120s);
    AppPeersTest::TearDown();
  }
  void shot(const std::string& name) {
    EXPECT_TRUE(x_.screenshot(window_, fs::path(ZV_BINARY_DIR) / "snapshots" / ("window_pages_" + name + ".png")));
  }
  bool key(const std::string& name) { return x_.run({"/usr/bin/xdotool", "key", "--window", window_, name}).has_value(); }
  bool waitFor(const std::function<bool()>& met, std::chrono::seconds bound = 60s) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!met())
      if (std::chrono::steady_clock::now() >= giveUp) return false;
    return true;
  }
  // The presents pages the simulator was asked for, with their range ("" for none).
  std::vector<std::string> rangesAsked() {
    std::vector<std::string> out;
    for (const auto& r : sim_->requestsFor("applivecompanion/getDetailView")) out.push_back(r.param("range"));
    return out;
  }

  zvtest::VirtualX x_;
  zvtest::ChildProcess app_;
  std::string window_;
};

// The emoticon keyboard's page dots: 36 faces, 17 a page, three dots 16 points apart, centred.
constexpr int kDotsY = 612;
int dotX(int page) { return 171 + 16 * page; }
bool currentDot(int r, int g, int b) { return r < 100 && g < 100 && b < 100; }

TEST_F(ZvliveWindowPagesTest, EmoticonPagesTurnByDragAndTheirDotsFollow) {
  if (auto missing = zvtest::VirtualX::missingTool()) GTEST_SKIP() << *missing << " is not installed (scripts/setup)";
  ASSERT_TRUE(open("road-emoticons-then-wait.json", "(the emoticon keyboard)")) << app_.output();
  ASSERT_TRUE(x_.waitForColour(window_, dotX(0), kDotsY, currentDot)) << app_.output();
  shot("emoticons_page1");
  // Dragged left by well over half a page, it comes to rest on the second page.
  ASSERT_TRUE(x_.drag(window_, 330, 520, 100, 520));
  ASSERT_TRUE(x_.waitForColour(window_, dotX(1), kDotsY, currentDot)) << app_.output();
  auto first = x_.pixel(window_, dotX(0), kDotsY);
  ASSERT_TRUE(first);
  EXPECT_FALSE(currentDot(int(*first >> 16), int(*first >> 8 & 0xff), int(*first & 0xff)));
  shot("emoticons_page2");
  // A short drag back turns it back.
  ASSERT_TRUE(x_.drag(window_, 150, 520, 260, 520));
  ASSERT_TRUE(x_.waitForColour(window_, dotX(0), kDotsY, currentDot)) << app_.output();
}

// Where the presents page shows its period menu, the list it opens below (a row is 36 points:
// 今日 then 本周) and its "查看" button, in window points.
constexpr int kSelectX = 57, kSelectY = 403, kRowX = 100, kTodayRowY = 442, kWeekRowY = 479, kShowX = 187,
              kShowY = 455;
bool highlighted(int r, int g, int b) { return r > 200 && r < 235 && g > 225 && g < 240 && b > 245; }
bool white(int r, int g, int b) { return r == 255 && g == 255 && b == 255; }
// A point of the form's white card that the web view's loading sign covers while a page loads.
constexpr int kSignX = 187, kSignY = 378;

TEST_F(ZvliveWindowPagesTest, PresentsPeriodIsChosenByMouseAndByKeys) {
  if (auto missing = zvtest::VirtualX::missingTool()) GTEST_SKIP() << *missing << " is not installed (scripts/setup)";
  ASSERT_TRUE(open("road-presents-then-wait.json", "(the presents page)")) << app_.output();
  ASSERT_TRUE(waitFor([&] { return rangesAsked().size() == 1; })) << app_.output();
  // The page drawn: its orange banner under the bar, the loading sign gone.
  ASSERT_TRUE(x_.waitForColour(window_, 300, 92, [](int r, int g, int b) { return r > 240 && g > 90 && g < 120 && b < 40; }))
      << app_.output();
  ASSERT_TRUE(x_.waitForColour(window_, kSignX, kSignY, white)) << app_.output();
  // The page was asked for that range; the view showed its loading sign from before the request
  // went out, so once the sign has gone the new page is in.
  auto askedFor = [&](size_t n, const std::string& range) {
    return waitFor([&] {
             auto asked = rangesAsked();
             return asked.size() == n && asked.back() == range;
           }) &&
           x_.waitForColour(window_, kSignX, kSignY, white);
  };

  // The mouse: the menu opens its list, today's entry marked; "本周", then "查看".
  ASSERT_TRUE(x_.click(window_, kSelectX, kSelectY));
  ASSERT_TRUE(x_.waitForColour(window_, kRowX, kTodayRowY, highlighted)) << app_.output();
  shot("presents_list_by_mouse");
  ASSERT_TRUE(x_.click(window_, kRowX, kWeekRowY));
  ASSERT_TRUE(x_.click(window_, kShowX, kShowY));
  ASSERT_TRUE(askedFor(2, "week")) << app_.output();
  shot("presents_week_by_mouse");

  // The keys, on the page that came back: Tab to the menu, Space opens its list, Up to 今日,
  // Return takes it, Tab to the button and Return sends; then the same way down to 本周.
  for (const auto& [move, range, n] : {std::tuple{"Up", "today", size_t(3)}, std::tuple{"Down", "week", size_t(4)}}) {
    SCOPED_TRACE(range);
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(x_.waitForColour(window_, kRowX, std::string(range) == "today" ? kWeekRowY : kTodayRowY, highlighted))
        << app_.output();
    ASSERT_TRUE(key(move));
    ASSERT_TRUE(x_.waitForColour(window_, kRowX, std::string(range) == "today" ? kTodayRowY : kWeekRowY, highlighted));
    if (std::string(range) == "week") shot("presents_list_by_keys");
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(key("Tab"));
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(askedFor(n, range)) << app_.output();
  }
  shot("presents_week_by_keys");
}

// The window closed while the presents page loads from a server that does not answer: the
// process is gone within two seconds, the web engine's close bounded.
TEST_F(ZvliveWindowPagesTest, TheWindowsCloseEndsTheProcessWhileAPageLoadsFromAStalledServer) {
  if (auto missing = zvtest::VirtualX::missingTool()) GTEST_SKIP() << *missing << " is not installed (scripts/setup)";
  // Long past the bound: a quit that waited for the page would be seen.
  sim_->setFault("applivecompanion/getDetailView", {.delayMs = 10000, .times = -1});
  ASSERT_TRUE(open("road-presents-then-wait.json", "(the presents page)")) << app_.output();
  ASSERT_TRUE(waitFor([&] { return !sim_->requestsFor("applivecompanion/getDetailView").empty(); })) << app_.output();
  const auto closed = std::chrono::steady_clock::now();
  ASSERT_TRUE(zvtest::sendWindowClose(x_.display(), std::stoul(window_)));
  auto status = app_.waitForExit(60s);
  ASSERT_TRUE(status) << app_.output();
  const auto took = app_.exitedAt() - closed;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app_.output();
  EXPECT_NE(app_.output().find("zvlive: exit 0"), std::string::npos) << app_.output();
  EXPECT_LT(took, 2s) << std::chrono::duration<double>(took).count() << " s\n" << app_.output();
}

}  // namespace
