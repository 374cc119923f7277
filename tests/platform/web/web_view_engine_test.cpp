// The web view on its engine against a local server: pages drawn with their styles and
// scripts, requests as given, the engine's cache emptied with the application's, clicks, typing
// and the wheel reaching the page, the drawn keys serving its fields, the bridge, the failure
// codes, refused schemes and downloads, pages left while they draw, and the engine's helper
// processes ending with it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/ui/drawn_keyboard.h"
#include "platform/ui/image.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/url_cache.h"
#include "platform/ui/web_view.h"
#include "platform/ui/web_view_engine.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::NavigationType;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::WebError;
using platform::ui::WebRequest;
using platform::ui::WebView;

constexpr uint32_t kOrange = 0xffff6a1a, kGreen = 0xff2e7d32, kRed = 0xffd81b60;

const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; font: 16px "Noto Sans CJK SC", sans-serif; }
#block { height: 60px; background: #ff6a1a; color: #fff; font-size: 22px; line-height: 60px; padding-left: 10px; }
#status { height: 40px; background: #9e9e9e; }
#status.ready { background: #2e7d32; }
</style></head><body><div id="block">岚舟 页面</div><div id="status"></div><p>第二段文字</p>
<script>document.getElementById('status').className = 'ready';</script></body></html>)";

const char* kForm = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { margin: 0; } input { position: absolute; left: 10px; top: 10px; width: 200px; height: 40px; font-size: 18px; }
button { position: absolute; left: 10px; top: 80px; width: 200px; height: 40px; }
</style></head><body><form method="post" action="/submitted"><input type="text" name="name" id="name">
<button type="submit">send</button></form></body></html>)";

// Its title turns "painted" once the page has been drawn twice after its load.
const char* kTall = R"(<!DOCTYPE html><html><head><style>body { margin: 0; }
#top { height: 1500px; background: #fff; } #bottom { height: 400px; background: #d81b60; }</style></head>
<body><div id="top"></div><div id="bottom"></div><script>addEventListener('load', function () {
requestAnimationFrame(function () { requestAnimationFrame(function () { document.title = 'painted'; }); }); });
</script></body></html>)";

// A page that never stops drawing: its colour changes every frame, and a box turns on the
// engine's compositor even while the page's script is busy.
const char* kSpinning = R"(<!DOCTYPE html><html><head><style>@keyframes turn { to { transform: rotate(360deg); } }
#s { position: absolute; left: 100px; top: 60px; width: 80px; height: 80px; background: #d81b60;
animation: turn 0.5s linear infinite; }</style></head><body style="margin:0"><div id="b" style="height:240px"></div>
<div id="s"></div><script>var n = 0; (function step() { document.getElementById('b').style.background = ++n % 2 ? '#ff6a1a' : '#2e7d32';
requestAnimationFrame(step); })();</script></body></html>)";

struct Events : platform::ui::WebViewDelegate {
  std::vector<std::string> log;
  std::vector<std::pair<std::string, NavigationType>> asked;
  WebError lastError;
  bool webViewShouldStartLoad(WebView&, const std::string& url, NavigationType type) override {
    asked.emplace_back(url, type);
    return true;
  }
  void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { log.push_back("finish"); }
  void webViewDidFailLoad(WebView&, const WebError& e) override {
    log.push_back("fail " + std::to_string(e.code));
    lastError = e;
  }
};

// A loopback port that takes connections and never answers.
struct SilentPeer {
  int fd = -1;
  int port = 0;
  SilentPeer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~SilentPeer() { ::close(fd); }
};

int closedPort() {
  SilentPeer p;
  return p.port;  // closed again when p goes
}

// The engine's helper processes still running under this process.
std::vector<int> liveHelpers() {
  std::vector<int> out;
  DIR* d = opendir("/proc");
  while (dirent* e = readdir(d)) {
    int pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("WPE") == std::string::npos) continue;
    char state = line[close + 2];
    int ppid = atoi(line.c_str() + close + 4);
    if (ppid == getpid() && state != 'Z') out.push_back(pid);
  }
  closedir(d);
  return out;
}

class WebViewEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::net::Reachability::setProbe(probe_);
    server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      ++pageHits_;
      res.set_header("Cache-Control", "max-age=300");
      res.set_content(kPage, "text/html; charset=utf-8");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html><body><p>" + req.get_header_value("Content-Type") + "|" + req.body + "|" +
                          req.get_header_value("X-Page") + "</p></body></html>",
                      "text/html");
    });
    server_.Get("/form", [](const httplib::Request&, httplib::Response& res) { res.set_content(kForm, "text/html"); });
    server_.Get("/tall", [](const httplib::Request&, httplib::Response& res) { res.set_content(kTall, "text/html"); });
    server_.Post("/submitted", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      submitted_.push_back(req.body);
      res.set_content("<html><body><p>got it</p></body></html>", "text/html");
    });
    server_.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"tool.bin\"");
      res.set_content(std::string(1000, 'x'), "application/octet-stream");
    });
    // The engine keeps several connections alive to a server and opens more at will: each holds
    // one of the server's threads while it waits, so the server gets threads enough for them all.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      std::lock_guard lock(mutex_);
      served_.push_back(req.method + " " + req.path + " " + std::to_string(res.status));
    });
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
    web_ = std::make_shared<WebView>(Rect(0, 0, 320, 240));
    events_ = std::make_shared<Events>();
    web_->setDelegate(events_);
    ui_.window()->addSubview(web_);
  }
  void TearDown() override {
    web_.reset();
    server_.stop();
    thread_.join();
    platform::net::Reachability::setProbe(nullptr);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool wait(const std::function<bool()>& done) { return platform::dispatch::RunLoop::main().runUntil(done, 30s); }
  bool waitIdle() { return wait([&] { return !web_->isLoading(); }); }
  // The page loaded and finished; otherwise what the view told instead.
  ::testing::AssertionResult loaded(const std::string& path) {
    events_->log.clear();
    if (!web_->loadRequest(url(path))) return ::testing::AssertionFailure() << "refused";
    if (!waitIdle()) return ::testing::AssertionFailure() << "still loading";
    return told({"start", "finish"});
  }
  // The view's account so far is `expected`; otherwise what it told, with its last failure.
  ::testing::AssertionResult told(const std::vector<std::string>& expected) const {
    if (events_->log == expected) return ::testing::AssertionSuccess();
    auto out = ::testing::AssertionFailure() << "told:";
    for (const auto& e : events_->log) out << " [" << e << "]";
    out << " (last failure: " << events_->lastError.code << " " << events_->lastError.description << "); served:";
    std::lock_guard lock(mutex_);
    for (const auto& r : served_) out << " [" << r << "]";
    return out;
  }
  // The drawn page's colour at a point of the view.
  uint32_t pixel(double x, double y) const {
    auto f = web_->pagePixels();
    if (f.pixels.empty()) return 0;
    int px = static_cast<int>(x * f.width / web_->bounds().width()), py = static_cast<int>(y * f.height / web_->bounds().height());
    return f.pixels[static_cast<size_t>(py) * f.width + px];
  }
  bool waitPixel(double x, double y, uint32_t colour) {
    return wait([&] { return pixel(x, y) == colour; });
  }
  // The script's value on the page now ("(none)" when the page gave none within seconds).
  std::string scriptValue(const std::string& script) {
    auto value = std::make_shared<std::optional<std::string>>();
    web_->evaluateJavaScript(script, [value](std::optional<std::string> v) { *value = v; });
    platform::dispatch::RunLoop::main().runUntil([&] { return value->has_value(); }, 5s);
    return value->value_or("(none)");
  }
  // Asks the page until the script's value is `expected`.
  bool scriptSays(const std::string& script, const std::string& expected) {
    return wait([&] { return scriptValue(script) == expected; });
  }
  void touch(Point p) {
    ui_.window()->touchDown(p);
    ui_.window()->touchUp(p);
  }

  testsupport::UiHarness ui_;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_ = std::make_shared<platform::net::FakeReachabilityProbe>();
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> pageHits_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> submitted_;
  std::vector<std::string> served_;  // each request the server answered
  std::shared_ptr<WebView> web_;
  std::shared_ptr<Events> events_;
};

TEST_F(WebViewEngineTest, DrawnKeysComeWithThePagesFieldAndTypeIntoIt) {
  auto& keyboard = platform::ui::Keyboard::shared();
  keyboard.setDrawsKeys(true);
  ASSERT_TRUE(loaded("/form"));
  ASSERT_TRUE(wait([&] { return web_->drawCount() > 0; }));
  auto typeOnKeys = [&](std::initializer_list<const char*> labels) {
    auto keys = std::dynamic_pointer_cast<platform::ui::DrawnKeyboardView>(keyboard.drawnKeys());
    ASSERT_TRUE(keys);
    for (const char* label : labels) {
      const auto* key = keys->keyLabelled(label);
      ASSERT_TRUE(key) << label;
      ui_.window()->tap(keys->convertPointTo(key->frame.center(), nullptr));
    }
  };

  touch({100, 30});  // the field
  ASSERT_TRUE(wait([&] { return keyboard.isVisible(); }));
  EXPECT_EQ(keyboard.frame().maxY(), platform::ui::Screen::main().bounds().height());
  EXPECT_TRUE(keyboard.drawnKeys());
  typeOnKeys({"x", "i", "⌫", "⇧", "A", "空格", "b"});
  EXPECT_TRUE(scriptSays("document.getElementById('name').value", "xA b"));
  EXPECT_TRUE(web_->isFirstResponder());

  touch({260, 200});  // the page outside the field
  ASSERT_TRUE(wait([&] { return !keyboard.isVisible(); }));
  EXPECT_FALSE(keyboard.drawnKeys());
  EXPECT_TRUE(web_->isFirstResponder());

  // The page's own script puts the focus back; the view letting the focus go takes the keys away.
  web_->evaluateJavaScript("document.getElementById('name').focus()");
  ASSERT_TRUE(wait([&] { return keyboard.isVisible(); }));
  ASSERT_TRUE(web_->resignFirstResponder());
  EXPECT_FALSE(keyboard.isVisible());

  // Back on the field, the return key sends the form, and the page that follows has no field.
  touch({100, 30});
  ASSERT_TRUE(wait([&] { return keyboard.isVisible(); }));
  events_->log.clear();
  typeOnKeys({"换行"});
  ASSERT_TRUE(wait([&] { return events_->log.size() >= 2 && !keyboard.isVisible(); })) << told({"start", "finish"}).message();
  EXPECT_TRUE(told({"start", "finish"}));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(submitted_, std::vector<std::string>{"name=xA+b"});
}

TEST_F(WebViewEngineTest, DrawsThePageWithItsStyleAndScriptIntoTheViewTree) {
  ASSERT_TRUE(loaded("/page"));
  EXPECT_EQ(web_->currentURL(), url("/page"));
  EXPECT_EQ(web_->pageText(), "岚舟 页面\n第二段文字");
  // The styled block, and the bar the script turned from grey to green.
  EXPECT_TRUE(waitPixel(300, 5, kOrange));
  EXPECT_TRUE(waitPixel(300, 80, kGreen)) << std::hex << pixel(300, 80);
  // The block's text is drawn: white glyphs on the orange.
  auto f = web_->pagePixels();
  int white = 0;
  for (int y = 0; y < f.height * 60 / 240; ++y)
    for (int x = 0; x < f.width / 2; ++x) white += f.pixels[static_cast<size_t>(y) * f.width + x] == 0xffffffff;
  EXPECT_GT(white, 50);
  ui_.settle();
  const std::string png = ui_.snapshot("platform_web_view_page");
  auto shot = platform::ui::Image::fromFile(png);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->pixel(static_cast<int>(300 * shot->scale()), static_cast<int>(5 * shot->scale())),
            platform::ui::Color::rgb255(0xff, 0x6a, 0x1a));
}

TEST_F(WebViewEngineTest, PostCarriesItsHeadersAndBodyUnchanged) {
  WebRequest r{url("/echo"), "POST", {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Page", "yes"}},
               "token=a%26b&clientindex=1"};
  ASSERT_TRUE(web_->loadRequest(r));
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(events_->log, (std::vector<std::string>{"start", "finish"}));
  EXPECT_EQ(web_->pageText(), "application/x-www-form-urlencoded|token=a%26b&clientindex=1|yes");
  EXPECT_EQ(web_->currentURL(), url("/echo"));
  EXPECT_EQ(web_->lastRequest().body, r.body);
}

TEST_F(WebViewEngineTest, EmptyingTheApplicationsCacheMakesTheEngineFetchAgain) {
  // Opened, left for another page and opened again: the engine kept it.
  for (const char* path : {"/page", "/form", "/page"}) ASSERT_TRUE(loaded(path)) << path;
  EXPECT_EQ(pageHits_.load(), 1);
  platform::ui::URLCache::shared().removeAllCachedResponses();
  for (const char* path : {"/form", "/page"}) ASSERT_TRUE(loaded(path)) << path;
  EXPECT_EQ(pageHits_.load(), 2);
  // So does a new view after leaving.
  platform::ui::URLCache::shared().removeAllCachedResponses();
  web_->removeFromSuperview();
  web_ = std::make_shared<WebView>(Rect(0, 0, 320, 240));
  web_->setDelegate(events_);
  ui_.window()->addSubview(web_);
  ASSERT_TRUE(loaded("/page"));
  EXPECT_EQ(pageHits_.load(), 3);
}

TEST_F(WebViewEngineTest, ClicksAndTypingFillAndSendTheForm) {
  ASSERT_TRUE(loaded("/form"));
  ASSERT_TRUE(wait([&] { return web_->drawCount() > 0; }));
  touch({100, 30});  // the field
  EXPECT_TRUE(web_->isFirstResponder());
  ASSERT_TRUE(scriptSays("document.activeElement.id", "name"));
  web_->insertText("小满 ab");
  ASSERT_TRUE(scriptSays("document.getElementById('name').value", "小满 ab"));
  web_->pressKey(platform::ui::web::Key::Backspace);
  EXPECT_TRUE(scriptSays("document.getElementById('name').value", "小满 a"));
  events_->log.clear();
  touch({100, 100});  // the button
  ASSERT_TRUE(wait([&] { return events_->log.size() >= 2; })) << told({"start", "finish"}).message();
  ASSERT_TRUE(told({"start", "finish"}));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(submitted_[0], "name=%E5%B0%8F%E6%BB%A1+a");
  ASSERT_FALSE(events_->asked.empty());
  EXPECT_EQ(events_->asked.back(), std::make_pair(url("/submitted"), NavigationType::FormSubmitted));
  EXPECT_EQ(web_->pageText(), "got it");
  EXPECT_EQ(web_->currentURL(), url("/submitted"));
  EXPECT_TRUE(web_->canGoBack());
}

TEST_F(WebViewEngineTest, WheelAndDragScrollThePage) {
  ASSERT_TRUE(loaded("/tall"));
  ASSERT_TRUE(waitPixel(100, 200, 0xffffffff));
  // A wheel turned before the engine has drawn the loaded page may go nowhere.
  ASSERT_TRUE(wait([&] { return web_->drawCount() > 0; }));
  ASSERT_TRUE(scriptSays("document.title", "painted"));
  web_->scrollWheel({100, 100}, 0, -1400);
  ASSERT_TRUE(waitPixel(100, 200, kRed)) << std::hex << pixel(100, 200) << " scrolled to "
                                         << scriptValue("window.scrollY + '/' + document.body.scrollHeight");
  // A finger moving down brings the top back.
  ui_.window()->touchDown({100, 20});
  for (int y = 40; y <= 220; y += 20) ui_.window()->touchMove({100, static_cast<double>(y)});
  ui_.window()->touchUp({100, 220});
  EXPECT_TRUE(waitPixel(100, 10, 0xffffffff));
}

TEST_F(WebViewEngineTest, FailuresCarryTheCodesTheScreensRead) {
  SilentPeer silent;
  platform::Settings::patchForTests({{"web", {{"load_timeout_seconds", 5}}}});
  struct Case {
    const char* what;
    std::function<void()> load;
    int code;
  };
  const Case cases[] = {
      {"offline", [&] { probe_->set(platform::net::ReachabilityStatus::NotReachable); web_->loadRequest(url("/page")); }, -1009},
      {"refused", [&] { web_->loadRequest("http://127.0.0.1:" + std::to_string(closedPort()) + "/"); }, -1004},
      {"never answers", [&] {
         web_->loadRequest("http://127.0.0.1:" + std::to_string(silent.port) + "/");
         ui_.step(5.5);  // past the bound on the run loop's clock
       }, -1001},
  };
  for (const auto& c : cases) {
    events_->log.clear();
    c.load();
    ASSERT_TRUE(waitIdle()) << c.what;
    EXPECT_EQ(events_->log, (std::vector<std::string>{"start", "fail " + std::to_string(c.code)})) << c.what;
    probe_->set(platform::net::ReachabilityStatus::WiFi);
  }
  EXPECT_EQ(pageHits_.load(), 0);  // offline, nothing went out
}

TEST_F(WebViewEngineTest, OnlyWebPagesLoadAndNothingIsDownloaded) {
  for (const char* address : {"file:///etc/hostname", "zvlive://open", "javascript:alert(1)", "data:text/html,x"})
    EXPECT_FALSE(web_->loadRequest(address)) << address;
  web_->loadHTMLString("<html><body style='margin:0'>"
                       "<a href='file:///etc/hostname' style='display:block;height:50px'>file</a>"
                       "<a href='/file' style='display:block;height:50px'>download</a></body></html>",
                       "file:///etc/");
  EXPECT_TRUE(events_->log.empty());
  web_->loadHTMLString("<html><body style='margin:0'>"
                       "<a href='file:///etc/hostname' style='display:block;height:50px'>file</a>"
                       "<a href='/file' style='display:block;height:50px'>download</a></body></html>",
                       url("/links"));
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(wait([&] { return web_->drawCount() > 0; }));
  events_->log.clear();
  events_->asked.clear();
  touch({20, 20});  // the file link: refused before anyone is asked
  touch({20, 75});  // the download: asked, started, refused by the view
  ASSERT_TRUE(wait([&] { return events_->log.size() == 2; }));
  EXPECT_EQ(events_->asked, (std::vector<std::pair<std::string, NavigationType>>{{url("/file"), NavigationType::LinkClicked}}));
  EXPECT_EQ(events_->log, (std::vector<std::string>{"start", "fail 102"}));
}

TEST_F(WebViewEngineTest, BridgeMessagesAreAnsweredAndScriptsGiveValues) {
  std::vector<std::string> heard;
  web_->setMessageOrigin("http://127.0.0.1:" + std::to_string(port_));
  web_->setMessageHandler([&](const std::string& data, WebView::Respond respond) {
    heard.push_back(data);
    if (data == "ping") respond("pong \"</script>\" 你");
  });
  web_->loadHTMLString("<html><body><script>zvBridge.send('ping', function (a) { document.title = a; });"
                       "zvBridge.send('quiet');</script></body></html>",
                       url("/bridge"));
  ASSERT_TRUE(waitIdle());
  // The answer arrives after the load; ask until the page shows it.
  ASSERT_TRUE(scriptSays("document.title", "pong \"</script>\" 你"));
  EXPECT_EQ(heard, (std::vector<std::string>{"ping", "quiet"}));
  auto sum = std::make_shared<std::optional<std::string>>();
  web_->evaluateJavaScript("1 + 2", [sum](std::optional<std::string> v) { *sum = v; });
  ASSERT_TRUE(wait([&] { return sum->has_value(); }));
  EXPECT_EQ(**sum, "3");
}

// Redirects of a page's load are the delegate's to decide like its first address; what is
// refused (by the delegate or as no web page) ends the load at once with its own error, and the
// address stays the one committed before.
TEST_F(WebViewEngineTest, RedirectsAreDecidedAndRefusalsEndTheLoadAtOnce) {
  server_.Get("/to-page", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(url("/page")); });
  server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
  server_.Get("/to-refused", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(url("/refused")); });
  struct Refusing : Events {
    bool webViewShouldStartLoad(WebView& v, const std::string& u, NavigationType t) override {
      Events::webViewShouldStartLoad(v, u, t);
      return u.find("/refused") == std::string::npos;
    }
  };
  auto refusing = std::make_shared<Refusing>();
  events_ = refusing;
  web_->setDelegate(events_);
  ASSERT_TRUE(loaded("/form"));
  struct Case {
    const char* path;
    std::vector<std::string> told;
    std::string asked;  // the redirect's target the delegate was asked about
    std::string address;
  };
  const Case cases[] = {
      {"/to-page", {"start", "finish"}, url("/page"), url("/page")},
      {"/to-refused", {"start", "fail -999"}, url("/refused"), url("/page")},
      {"/to-file", {"start", "fail -1002"}, "", url("/page")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    events_->log.clear();
    events_->asked.clear();
    ASSERT_TRUE(web_->loadRequest(url(c.path)));
    // Within the wait's bound of seconds, far below the load's own (run loop's clock, not stepped).
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(told(c.told));
    std::vector<std::pair<std::string, NavigationType>> asked = {{url(c.path), NavigationType::Other}};
    if (!c.asked.empty()) asked.emplace_back(c.asked, NavigationType::Other);
    EXPECT_EQ(events_->asked, asked);
    EXPECT_EQ(web_->currentURL(), c.address);
  }
}

// Frames inside a page neither move the view's address, nor start loads of the view, nor reach
// the bridge; the page's own message is heard only while its origin is the one trusted.
TEST_F(WebViewEngineTest, FramesNeitherMoveTheAddressNorReachTheBridge) {
  server_.Get("/framed", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><script>var sent = 'unreachable';"
                    "try { window.webkit.messageHandlers.zvbridge.postMessage(JSON.stringify({id: 1, data: 'from the frame'}));"
                    " sent = 'posted'; } catch (e) {} parent.postMessage(sent, '*');</script></body></html>",
                    "text/html");
  });
  std::vector<std::string> heard;
  web_->setMessageHandler([&](const std::string& data, WebView::Respond) { heard.push_back(data); });
  web_->setMessageOrigin("http://127.0.0.1:" + std::to_string(port_));
  // The frame is of another origin (localhost is not 127.0.0.1).
  const std::string frame = "http://localhost:" + std::to_string(port_) + "/framed";
  web_->loadHTMLString("<html><body><iframe src='" + frame + "'></iframe><script>"
                       "addEventListener('message', function (e) { document.title = e.data; zvBridge.send('from the page'); });"
                       "</script></body></html>",
                       url("/host"));
  ASSERT_TRUE(waitIdle());
  ASSERT_TRUE(scriptSays("document.title", "unreachable"));
  scriptValue("1");
  EXPECT_EQ(heard, std::vector<std::string>{"from the page"});
  EXPECT_EQ(web_->currentURL(), url("/host"));
  EXPECT_EQ(events_->log, (std::vector<std::string>{"start", "finish"}));
  // Under another trusted origin the same page is not heard.
  heard.clear();
  web_->setMessageOrigin("http://127.0.0.1:1");
  scriptValue("zvBridge.send('again'); 1");
  scriptValue("1");
  EXPECT_TRUE(heard.empty());
}

TEST_F(WebViewEngineTest, PagesLeftWhileTheyDrawLeaveTheEngineSound) {
  // The engine lets go of a released page's drawing some time after the view is gone, and may
  // hand over a frame it was drawing for it in between.
  for (int i = 0; i < 12; ++i) {
    auto spinning = std::make_shared<WebView>(Rect(0, 0, 320, 240));
    ui_.window()->addSubview(spinning);
    spinning->loadHTMLString(kSpinning, url("/spin"));
    ASSERT_TRUE(wait([&] { return spinning->drawCount() > 3; })) << i;
    // A script still running holds the engine's view past the release, while frames go on.
    spinning->evaluateJavaScript("var t = Date.now(); while (Date.now() - t < 300) {} 1");
    spinning->removeFromSuperview();
  }
  // The engine goes on drawing the pages still open.
  ASSERT_TRUE(loaded("/page"));
  EXPECT_TRUE(waitPixel(300, 80, kGreen));
  ASSERT_TRUE(loaded("/tall"));
  EXPECT_TRUE(waitPixel(100, 200, 0xffffffff));
}

// The engine keeps one page process running for the run: the next page, with the caches emptied
// between the two as the presents page does, starts no process of its own.
TEST_F(WebViewEngineTest, TheNextPageOpensInThePageProcessKeptRunning) {
  auto helpers = [] {
    const auto live = liveHelpers();
    return std::set<int>(live.begin(), live.end());
  };
  ASSERT_TRUE(loaded("/page"));
  web_->removeFromSuperview();
  web_.reset();
  platform::ui::URLCache::shared().removeAllCachedResponses();
  const auto before = helpers();
  web_ = std::make_shared<WebView>(Rect(0, 0, 320, 240));
  web_->setDelegate(events_);
  ui_.window()->addSubview(web_);
  platform::ui::URLCache::shared().removeAllCachedResponses();
  ASSERT_TRUE(loaded("/page"));
  EXPECT_TRUE(waitPixel(300, 80, kGreen));
  for (int pid : helpers()) EXPECT_TRUE(before.count(pid)) << pid << " started for the page";
}

// The warm start makes a page ahead at a phone's size: the next view takes it at its own size
// and scale, with no history of its own before its first page.
TEST_F(WebViewEngineTest, ThePageMadeAheadTakesTheViewsSizeAndHasNoHistory) {
  platform::Settings::patchForTests({{"web", {{"warm_up", true}}}});
  platform::ui::web::warmUp();
  ASSERT_TRUE(wait([] { return platform::ui::web::warmUpsUnderWay() == 0; }));
  web_->removeFromSuperview();
  web_ = std::make_shared<WebView>(Rect(0, 0, 320, 240));
  web_->setDelegate(events_);
  ui_.window()->addSubview(web_);
  ASSERT_TRUE(loaded("/page"));
  EXPECT_TRUE(waitPixel(300, 80, kGreen));
  ASSERT_TRUE(wait([&] {
    auto f = web_->pagePixels();
    return f.width > 0 && f.width * 240 == f.height * 320;
  })) << web_->pagePixels().width << "x" << web_->pagePixels().height;
  EXPECT_FALSE(web_->canGoBack());
  ASSERT_TRUE(loaded("/tall"));
  EXPECT_TRUE(web_->canGoBack());
  platform::Settings::patchForTests({{"web", {{"warm_up", false}}}});
}

TEST_F(WebViewEngineTest, HelperProcessesEndWithTheEngine) {
  ASSERT_TRUE(loaded("/page"));
  EXPECT_FALSE(liveHelpers().empty());
  web_.reset();
  platform::ui::web::shutdown();
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!liveHelpers().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(liveHelpers(), std::vector<int>{});
}

// Whether the process has ended (a zombie nobody reaped has).
bool ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

// A process that dies without closing the engine takes its helpers along, a stopped one too (a
// helper left behind holds the process's output open, and whoever reads it waits for ever):
// by an abort, by a fault the sanitizers report, by a fault with no handler of theirs.
TEST_F(WebViewEngineTest, HelperProcessesEndWithAProcessThatDies) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying process is a child of this one; it names its helpers in this file.
  auto helpersFile = [](int testPid) { return ::testing::TempDir() + "web-helpers-" + std::to_string(testPid); };
  const std::string file = helpersFile(getpid());
  for (int sig : {SIGABRT, SIGSEGV, SIGILL}) {
    std::remove(file.c_str());
    EXPECT_DEATH(
        {
          if (!loaded("/page")) std::_Exit(3);
          const auto helpers = liveHelpers();
          std::ofstream out(helpersFile(getppid()));
          for (int pid : helpers) out << pid << "\n";
          out.close();
          if (!helpers.empty()) kill(helpers.front(), SIGSTOP);
          raise(sig);
        },
        "")
        << "signal " << sig;
    std::ifstream in(file);
    std::vector<int> helpers;
    for (int pid; in >> pid;) helpers.push_back(pid);
    EXPECT_FALSE(helpers.empty()) << "signal " << sig;
    const auto until = std::chrono::steady_clock::now() + 20s;
    auto left = [&] { return std::count_if(helpers.begin(), helpers.end(), [](int pid) { return !ended(pid); }); };
    while (left() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(left(), 0) << "signal " << sig;
    for (int pid : helpers)
      if (!ended(pid)) kill(pid, SIGKILL);
  }
  std::remove(file.c_str());
}

}  // namespace
