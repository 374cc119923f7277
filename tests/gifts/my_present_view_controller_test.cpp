// The presents page against the simulator: the POST of each page (method, type, raw body with
// the token), the page drawn with the room id its script asked the bridge for, its range form
// posted again from the page, click records, the shared cache emptied before every load and on
// leaving, the bridge's answers on the platform's page and on a foreign one, the segment on
// the bar only while the page is on top, and a hostile other site that never gets the token.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "foundation/app/zv_preference_keys.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/api/api_service.h"
#include "gifts/gifts_screens.h"
#include "gifts/zv_my_present_view_controller.h"
#include "platform/net/http_client.h"
#include "platform/ui/url_cache.h"
#include "tests/support/ui/sim_screen_test.h"
#include "tests/support/ui/web_page_probe.h"

namespace {

using platform::ui::URLCache;

class MyPresentTest : public testsupport::SimScreenTest {
 protected:
  MyPresentTest() : SimScreenTest(true) {}
  void registerScreens() override { registerGiftsScreens(); }
  void SetUp() override {
    SimScreenTest::SetUp();
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
    auto room = std::make_shared<ZVRoomModel>();
    room->room_id = zv::received::Id("520");
    ZVSessionStore::sharedInstance().setZvRoomModel(room);
    token = *ZVSessionStore::sharedInstance().userModel()->token;
  }
  std::vector<std::string> clicks() const {
    std::vector<std::string> out;
    auto q = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
    if (q.is_array())
      for (auto& r : q) out.push_back(platform::stringValue(platform::member(r, "p")));
    return out;
  }
  bool waitLoaded(zvMyPresentViewController& vc) {
    return waitFor([&] { return !vc.webView()->isLoading(); });
  }
  std::string token;
};

TEST_F(MyPresentTest, EachSegmentPostsItsPageWithTheTokenAndRecordsAClick) {
  size_t removals = URLCache::shared().removeAllCount();
  auto vc = push<zvMyPresentViewController>("zvMyPresentViewController");
  EXPECT_EQ(URLCache::shared().removeAllCount(), removals + 1);  // emptied before the load
  ASSERT_TRUE(waitForRequests("applivecompanion/getDetailView", 1));
  ASSERT_TRUE(waitLoaded(*vc));
  auto detail = sim_->requestsFor("applivecompanion/getDetailView").back();
  EXPECT_TRUE(detail.accepted) << detail.refusal;
  EXPECT_EQ(detail.method, "POST");
  EXPECT_EQ(detail.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(detail.param("token"), token);
  EXPECT_EQ(detail.param("clientindex"), "1");
  EXPECT_FALSE(detail.has("aid"));  // unsigned, without the common parameters
  EXPECT_EQ(vc->webView()->lastRequest().body, "token=" + token + "&clientindex=1");
  EXPECT_NE(vc->webView()->pageText().find("流水记录"), std::string::npos);
  EXPECT_EQ(clicks(), std::vector<std::string>{"l_present_detail"});
  // The page's script asked the application for the room id through the bridge.
  auto& web = *vc->webView();
  ASSERT_TRUE(testsupport::waitScript(web, "document.getElementById('room').textContent", "房间号 520"));
  ASSERT_TRUE(waitFor([&] { return testsupport::pagePixel(web, 4, 4) == 0xffff6a1a; }));
  h.settle();
  h.snapshot("gifts_my_present_detail");

  // The page's range form posts again from the page, with the token it was given.
  ASSERT_TRUE(testsupport::scriptValue(web, "document.querySelector('select').value = 'week'"));
  auto show = testsupport::elementCentre(web, "show");
  ASSERT_TRUE(show);
  testsupport::touchAt(web, *show);
  ASSERT_TRUE(waitForRequests("applivecompanion/getDetailView", 2));
  ASSERT_TRUE(waitLoaded(*vc));
  auto posted = sim_->requestsFor("applivecompanion/getDetailView").back();
  EXPECT_TRUE(posted.accepted) << posted.refusal;
  EXPECT_EQ(posted.param("range"), "week");
  EXPECT_EQ(posted.param("token"), token);
  // The page's own post: the view hears that its load began only after the engine sent it, so
  // "not loading" may still be the last page's; the week's page is waited for itself.
  EXPECT_TRUE(waitFor([&] { return web.pageText().find("(本周)") != std::string::npos; })) << web.pageText();

  removals = URLCache::shared().removeAllCount();
  vc->segment()->tapSegment(1);
  EXPECT_EQ(URLCache::shared().removeAllCount(), removals + 1);
  ASSERT_TRUE(waitForRequests("applivecompanion/getRankView", 1));
  ASSERT_TRUE(waitLoaded(*vc));
  EXPECT_EQ(sim_->requestsFor("applivecompanion/getRankView").back().param("token"), token);
  EXPECT_NE(vc->webView()->pageText().find("排行榜"), std::string::npos);
  vc->segment()->tapSegment(0);
  ASSERT_TRUE(waitForRequests("applivecompanion/getDetailView", 3));
  ASSERT_TRUE(waitLoaded(*vc));
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_present_detail", "l_present_rank", "l_present_detail"}));
  h.snapshot("gifts_my_present_rank_then_detail");

  removals = URLCache::shared().removeAllCount();
  vc->backBtnPressed(nullptr);
  h.step(0.5);
  EXPECT_EQ(URLCache::shared().removeAllCount(), removals + 1);
  EXPECT_EQ(nav_->topViewController(), rootScreen_.get());
  EXPECT_EQ(vc->segment()->superview(), nullptr);
}

TEST_F(MyPresentTest, TokenInTheBodyCannotAddParameters) {
  auto request = zvMyPresentViewController::pageRequest(1, "ab&clientindex=2=x");
  EXPECT_EQ(request.body, "token=ab%26clientindex%3D2%3Dx&clientindex=1");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/x-www-form-urlencoded"}}));
  EXPECT_EQ(zvMyPresentViewController::pageRequest(0, "0123abcDEF").body, "token=0123abcDEF&clientindex=1");
}

TEST_F(MyPresentTest, BridgeAnswersTheTokenOnlyToThePlatformsPages) {
  auto vc = push<zvMyPresentViewController>("zvMyPresentViewController");
  ASSERT_TRUE(waitLoaded(*vc));
  std::vector<std::string> got;
  auto page = [&](const std::string& data) { vc->bridge()->receiveFromPage(data, [&](const std::string& a) { got.push_back(data + "=" + a); }); };
  page("getToken");
  page("getRoomID");
  page("getSomethingElse");
  EXPECT_EQ(got, (std::vector<std::string>{"getToken=" + token, "getRoomID=520"}));

  // A load asked for elsewhere and never committed leaves the platform's page where it was.
  got.clear();
  vc->webView()->loadRequest("http://127.0.0.2:" + std::to_string(sim_->port()) + "/elsewhere");
  vc->webView()->stopLoading();
  page("getToken");
  EXPECT_EQ(got, std::vector<std::string>{"getToken=" + token});
  // Page events still reach the screen through the bridge.
  EXPECT_EQ(vc->webView()->delegate(), vc->bridge());
}

TEST_F(MyPresentTest, SegmentLeavesTheBarOnSwipeBackAndComesBackOnTop) {
  auto vc = push<zvMyPresentViewController>("zvMyPresentViewController");
  ASSERT_TRUE(waitLoaded(*vc));
  auto* bar = nav_->navigationBar();
  ASSERT_EQ(vc->segment()->superview(), bar);
  EXPECT_EQ(vc->segment()->frame().width(), 200);
  EXPECT_EQ(vc->segment()->center().x, bar->center().x);
  EXPECT_EQ(vc->segment()->center().y, bar->center().y - 20);
  EXPECT_EQ(vc->segment()->titleForSegment(0), "流水记录");
  EXPECT_EQ(vc->segment()->titleForSegment(1), "排行榜");
  nav_->setInteractivePopGestureEnabled(true);  // the application's bar turns the swipe off; others may not
  EXPECT_TRUE(nav_->edgeSwipe());
  h.step(0.5);
  EXPECT_EQ(vc->segment()->superview(), nullptr);
  nav_->pushViewController(vc, false);
  h.settle();
  EXPECT_EQ(vc->segment()->superview(), bar);
  nav_->popToRootViewController(false);
  h.settle();
  EXPECT_EQ(vc->segment()->superview(), nullptr);
}

TEST_F(MyPresentTest, FailedPageKeepsTheOldPageAndOffersToLeaveWhenOffline) {
  auto vc = push<zvMyPresentViewController>("zvMyPresentViewController");
  ASSERT_TRUE(waitLoaded(*vc));
  std::string before = vc->webView()->pageText();
  sim_->setFault("applivecompanion/getRankView", zvsim::ApiFault{0, "", nullptr, zvsim::ApiFault::Body::Normal, 500});
  probe_->set(platform::net::ReachabilityStatus::NotReachable);
  vc->segment()->tapSegment(1);
  ASSERT_TRUE(waitLoaded(*vc));
  EXPECT_EQ(vc->webView()->pageText(), before);
  ASSERT_TRUE(h.alert());
  EXPECT_TRUE(h.pressAlertButton("确定"));
  h.step(0.5);
  EXPECT_EQ(nav_->topViewController(), rootScreen_.get());
}

TEST_F(MyPresentTest, SimulatorRefusesWrongMethodTypeOrToken) {
  struct Case { const char* name; platform::net::HttpRequest::Method method; std::string type; std::string body; int status; };
  using M = platform::net::HttpRequest::Method;
  const Case cases[] = {
      {"get", M::Get, "", "", 405},
      {"json", M::Post, "application/json", "token=" + token + "&clientindex=1", 415},
      {"bad token", M::Post, "application/x-www-form-urlencoded", "token=nope&clientindex=1", 403},
      {"good", M::Post, "application/x-www-form-urlencoded", "token=" + token + "&clientindex=1", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::net::HttpRequest r;
    r.url = sim_->baseURL() + "api/applivecompanion/getRankView";
    r.method = c.method;
    if (c.method == M::Post) {
      r.body = platform::net::HttpRequest::Body::Raw;
      r.rawBody = c.body;
      r.headers = {{"Content-Type", c.type}};
    }
    std::optional<platform::net::HttpResponse> got;
    platform::net::HttpClient::shared().send(r, [&](const platform::net::HttpResponse& a) { got = a; });
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(got->status, c.status);
  }
}

TEST_F(MyPresentTest, CannedSuccessAnswersCarryTheirData) {
  sim_->setFault("my_room", zvsim::ApiFault{0, "", platform::Json{{"room_id", "9"}}});
  std::optional<ZVAPIData> data;
  ZVAPIService::getMyRoom([&](bool ok, const std::string&, const ZVAPIData& d) {
    if (ok) data = d;
  });
  ASSERT_TRUE(waitFor([&] { return data.has_value(); }));
  EXPECT_EQ(sim_->requestsFor("my_room").back().answer, (platform::Json{{"error", 0}, {"data", {{"room_id", "9"}}}}));
}

// A loopback site: its pages, and every request it was sent (method, path, query, body).
struct Site {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::vector<std::string> log;
  void start() {
    server.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::string query;
      for (const auto& [k, v] : req.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
      std::lock_guard lock(mutex);
      log.push_back(req.method + " " + req.path + query + " " + req.body);
    });
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A port that could not be bound never runs: wait only for one that was.
    while (port > 0 && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Site() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  bool heard(const std::string& text) const {
    std::lock_guard lock(mutex);
    for (const auto& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::lock_guard lock(mutex);
    std::string out;
    for (const auto& l : log) out += "[" + l + "] ";
    return out;
  }
};

// The presents screen with the platform played by site A and another site B that wants the
// streamer's token: every way B tried gets nothing.
class PresentTrustTest : public MyPresentTest {
 protected:
  void SetUp() override {
    MyPresentTest::SetUp();
    a.server.Post("/api/applivecompanion/getDetailView",
                  [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
    a.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><p>platform page</p></body></html>", "text/html");
    });
    a.server.Get("/download", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"list.bin\"");
      res.set_content(std::string(100, 'x'), "application/octet-stream");
    });
    b.server.Get("/frame", [](const httplib::Request&, httplib::Response& res) {
      // Inside the platform's page: post to the bridge's handler straight, or through the top page.
      res.set_content(R"(<html><body><script>
var sent = 'unreachable';
try { window.webkit.messageHandlers.zvbridge.postMessage(JSON.stringify({id: 1, data: 'getRoomID'})); sent = 'posted'; } catch (e) {}
try { top.zvBridge.send('getToken', function (t) { new Image().src = '/log?token=' + t; }); } catch (e) {}
new Image().src = '/log?frame=' + sent;
</script></body></html>)", "text/html");
    });
    b.server.Get("/framer", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><iframe src='" + a.url("/page") +
                          "' onload=\"new Image().src = '/log?framed=1'\"></iframe></body></html>",
                      "text/html");
    });
    b.server.Get("/landing", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><p>other site</p></body></html>", "text/html");
    });
    b.server.Get("/log", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "image/gif"); });
    b.server.Post("/landing", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><p>other site got a post</p></body></html>", "text/html");
    });
    a.start();
    b.start();
    platform::Settings::patchForTests(platform::Json{{"api", {{"base_url", a.url("/")}}}});
  }
  // The top page asks the bridge for the token and hands it to B; the answer, if any, has
  // reached the page once a script has been there and back after it.
  void topPageAsksForTheToken(platform::ui::WebView& web) {
    testsupport::scriptValue(web, "zvBridge.send('getToken', function (t) { new Image().src = '" + b.url("/log") +
                                      "?token=' + encodeURIComponent(t); }); 1");
    testsupport::scriptValue(web, "1");
    testsupport::scriptValue(web, "1");
  }
  std::function<void(const httplib::Request&, httplib::Response&)> answer;
  Site a, b;
};

TEST_F(PresentTrustTest, NoPageOfAnotherSiteGetsTheToken) {
  const std::string detail = "/api/applivecompanion/getDetailView";
  const std::string platformPage = R"(<html><body><p>流水记录</p><iframe src="FRAME"></iframe></body></html>)";
  auto redirect = [](int status, std::string to) {
    return [status, to](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", to);
    };
  };
  using Web = platform::ui::WebView;
  struct Case {
    const char* name;
    std::function<void(const httplib::Request&, httplib::Response&)> platformAnswers;
    std::function<bool(Web&)> then;  // what the other site does next; false: it could not
    std::string committed;           // the view's address at the end ("" none)
  };
  const Case cases[] = {
      {"a frame of another site inside the platform's page",
       [&](const httplib::Request&, httplib::Response& res) {
         std::string page = platformPage;
         page.replace(page.find("FRAME"), 5, b.url("/frame"));
         res.set_content(page, "text/html");
       },
       [&](Web&) { return waitFor([&] { return b.heard("frame="); }); }, a.url(detail)},
      {"another site framing a platform page", nullptr,
       [&](Web& web) {
         testsupport::scriptValue(web, "location.href = '" + b.url("/framer") + "'; 1");
         return waitFor([&] { return b.heard("framed=1"); });
       },
       b.url("/framer")},
      {"a navigation that never commits", nullptr,
       [&](Web& web) {
         testsupport::scriptValue(web, "location.href = '" + b.url("/landing") + "'; 1");
         if (!waitFor([&] { return web.currentURL() == b.url("/landing") && !web.isLoading(); })) return false;
         testsupport::scriptValue(web, "location.href = '" + a.url("/download") + "'; 1");
         return waitFor([&] { return a.heard("GET /download"); }) && waitFor([&] { return !web.isLoading(); });
       },
       b.url("/landing")},
      {"the post answered 302 to another site", redirect(302, b.url("/landing")), nullptr, b.url("/landing")},
      {"the post answered 307 to another site", redirect(307, b.url("/landing")), nullptr, ""},
      {"the post answered 308 to another site", redirect(308, b.url("/landing")), nullptr, ""},
      {"an answer in JSON holding markup",
       [&](const httplib::Request&, httplib::Response& res) {
         res.set_content("{\"html\": \"<script>window.ran = 1; zvBridge.send('getToken', function (t) { new Image().src = '" +
                             b.url("/log") + "?token=' + t; });</script>\"}",
                         "application/json");
       },
       [&](Web& web) { return testsupport::scriptValue(web, "String(window.ran)") == "undefined"; }, a.url(detail)},
      {"a redirect to a file", redirect(302, "file:///etc/hostname"), nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.platformAnswers ? c.platformAnswers : [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body><p>流水记录</p></body></html>", "text/html");
    };
    auto vc = push<zvMyPresentViewController>("zvMyPresentViewController");
    auto& web = *vc->webView();
    // Every answer the screen gives the page, seen on its way.
    auto answers = std::make_shared<std::vector<std::string>>();
    web.setMessageHandler([answers, screen = web.messageHandler()](const std::string& data, Web::Respond respond) {
      screen(data, [answers, respond](const std::string& a) {
        answers->push_back(a);
        respond(a);
      });
    });
    // Ended by itself: a refused load does not wait for the load's bound.
    ASSERT_TRUE(waitLoaded(*vc));
    if (c.then) {
      EXPECT_TRUE(c.then(web)) << "A: " << a.all() << "B: " << b.all();
    }
    // The platform's own page may have the token; any other asks for it.
    if (c.committed.rfind(a.url("/"), 0) != 0) topPageAsksForTheToken(web);
    else testsupport::scriptValue(web, "1");
    EXPECT_EQ(web.currentURL(), c.committed);
    EXPECT_EQ(*answers, std::vector<std::string>{}) << "B: " << b.all();
    nav_->popToRootViewController(false);
    h.settle();
  }
  EXPECT_FALSE(b.heard("token=")) << b.all();
  EXPECT_FALSE(b.heard("password=")) << b.all();
  EXPECT_FALSE(b.heard("POST")) << b.all();
}

}  // namespace
