// The real-name page and the web page screen on the web engine against the simulator's pages:
// drawn with their style and script, the real-name form sent from the page, reload while
// loading, the cache emptied on leaving (the next open fetches again).

#include "account/web_view_controllers.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/progress.h"
#include "platform/ui/image.h"
#include "sim/api/sim_pages.h"
#include "tests/account/account_fixture.h"
#include "tests/support/ui/web_page_probe.h"

namespace accounttest {
namespace {

using testsupport::elementCentre;
using testsupport::pagePixel;
using testsupport::waitScript;

constexpr uint32_t kBannerOrange = 0xffff6a1a, kReadyGreen = 0xff2e7d32;

class WebPagesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    showLogin();
  }
  void signIn() {
    sim_->addUser("anchor", md5Of("secret"), false);
    std::shared_ptr<ZVUserModel> user;
    ZVAPIService::loginWithUsername("anchor", "secret", false,
                                    [&](bool, const std::string&, const ZVAPIData& d) { user = d.model<ZVUserModel>(); });
    ASSERT_TRUE(waitFor([&] { return user != nullptr; }));
    ZVSessionStore::sharedInstance().setUserModel(user);
  }
  template <class Screen>
  std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
    // No settling: the page's load is still under way.
    nav_->pushViewController(screen, false);
    return screen;
  }
  static bool overlay(ui::ViewController& screen, int64_t tag) { return screen.view()->viewWithTag(tag) != nullptr; }
  // The page's banner drawn as the engine draws a page of that title alone.
  bool bannerShows(ui::WebView& web, const std::string& title) {
    auto reference = std::make_shared<ui::WebView>(web.bounds());
    reference->loadHTMLString(zvsim::pageHtml(title, ""), "");
    if (!platform::dispatch::RunLoop::main().runUntil(
            [&] { return !reference->isLoading() && pagePixel(*reference, 4, 4) == kBannerOrange; }, std::chrono::seconds(20)))
      return false;
    return testsupport::sameRows(web, *reference, 0, 56);
  }
  size_t served(const std::string& action) const { return sim_->requestsFor(action).size(); }
};

TEST_F(WebPagesTest, RealNamePageIsSignedDrawnAndItsFormReachesThePlatform) {
  signIn();
  const std::string token = *ZVSessionStore::sharedInstance().userModel()->token;
  // To the start of a minute, then within it and into the next.
  const double now = h.clock()->wallNow();
  h.step(60 - std::fmod(now, 60.0));
  const std::string first = ZVPersonCenterAuthViewController::realNameAddress();
  h.step(59);
  EXPECT_EQ(ZVPersonCenterAuthViewController::realNameAddress(), first);
  h.step(1);
  const std::string next = ZVPersonCenterAuthViewController::realNameAddress();
  EXPECT_NE(next, first);
  EXPECT_EQ(first.rfind(sim_->baseURL() + "api/identH5/welcome/1?aid=qzcvdcd4&client_sys=ios&time=", 0), 0u) << first;
  EXPECT_NE(first.find("&token=" + token + "&auth="), std::string::npos);

  auto page = push(std::make_shared<ZVPersonCenterAuthViewController>());
  EXPECT_EQ(page->title(), "实名认证");
  EXPECT_EQ(page->webView->frame(), page->view()->bounds());
  ASSERT_EQ(page->webView->loadedURLs().size(), 1u);
  EXPECT_EQ(page->webView->loadedURLs()[0], next);
  EXPECT_TRUE(overlay(*page, zv::kProgressSpinnerTag));
  ASSERT_TRUE(waitFor([&] { return !page->webView->isLoading(); }));
  EXPECT_FALSE(overlay(*page, zv::kProgressSpinnerTag));
  ASSERT_EQ(served("identH5/welcome/1"), 1u);
  EXPECT_TRUE(sim_->requestsFor("identH5/welcome/1")[0].accepted) << sim_->requestsFor("identH5/welcome/1")[0].refusal;
  EXPECT_NE(page->webView->pageText().find("实名认证: anchor"), std::string::npos) << page->webView->pageText();

  // Drawn: the orange banner with the page's title, and the bar its script turned green.
  auto& web = *page->webView;
  ASSERT_TRUE(waitFor([&] { return pagePixel(web, 4, 4) == kBannerOrange; }));
  EXPECT_TRUE(bannerShows(web, "实名认证"));
  EXPECT_FALSE(bannerShows(web, "实名认正"));
  auto status = elementCentre(web, "status");
  ASSERT_TRUE(status);
  // Left of its text, inside the bar's padding.
  EXPECT_TRUE(waitFor([&] { return pagePixel(web, 18, status->y) == kReadyGreen; }))
      << std::hex << pagePixel(web, 18, status->y);
  h.settle();
  snap("account_real_name_page");

  // The form: a touch in the name field, typing, a touch on the button.
  auto field = elementCentre(web, "real_name");
  ASSERT_TRUE(field);
  testsupport::touchAt(web, *field);
  ASSERT_TRUE(waitScript(web, "document.activeElement.id", "real_name"));
  web.insertText("林小满");
  ASSERT_TRUE(waitScript(web, "document.getElementById('real_name').value", "林小满"));
  auto button = elementCentre(web, "submit");
  ASSERT_TRUE(button);
  testsupport::touchAt(web, *button);
  ASSERT_TRUE(waitForRequests("identH5/submit", 1));
  auto submitted = sim_->requestsFor("identH5/submit")[0];
  EXPECT_TRUE(submitted.accepted) << submitted.refusal;
  EXPECT_EQ(submitted.method, "POST");
  EXPECT_EQ(submitted.param("real_name"), "林小满");
  ASSERT_TRUE(waitFor([&] { return !web.isLoading(); }));
  EXPECT_NE(web.pageText().find("anchor 已提交: 林小满"), std::string::npos) << web.pageText();

  // A tampered address is refused by the platform.
  std::string tampered = next;
  tampered.replace(tampered.find("&token=") + 7, 4, "xxxx");
  auto other = std::make_shared<ui::WebView>();
  other->loadRequest(tampered);
  ASSERT_TRUE(waitFor([&] { return !other->isLoading(); }));
  EXPECT_FALSE(sim_->requestsFor("identH5/welcome/1").back().accepted);

  // Leaving empties the cache: the page opened again is fetched anew.
  const size_t before = served("identH5/welcome/1");
  ASSERT_TRUE(h.tap(page->backButton.get()));
  h.step(0.5);
  EXPECT_EQ(topClass(), "zvLoginViewController");
  auto again = push(std::make_shared<ZVPersonCenterAuthViewController>());
  ASSERT_TRUE(waitFor([&] { return !again->webView->isLoading(); }));
  EXPECT_EQ(again->webView->loadedURLs()[0], next);
  EXPECT_EQ(served("identH5/welcome/1"), before + 1);
}

TEST_F(WebPagesTest, AgreementPagesWithAndWithoutTitle) {
  signIn();
  struct Case {
    const char* path;
    std::optional<std::string> title;
    const char* text;
    const char* snapshot;
  };
  const Case cases[] = {
      {"protocal/client", std::nullopt, "第1条 岚舟用户注册协议", "account_web_page"},
      {"api/applivecompanion/applyAgree", std::string("岚舟直播协议"), "第2条 直播内容", "account_web_page_titled"},
  };
  for (const auto& c : cases) {
    auto page = std::make_shared<ZVPersonCenterWebViewController>();
    page->urlstr = sim_->baseURL() + c.path;
    page->titleStr = c.title;
    push(page);
    EXPECT_EQ(page->title(), c.title.value_or("")) << c.path;
    ASSERT_TRUE(waitFor([&] { return !page->webView->isLoading(); })) << c.path;
    EXPECT_FALSE(overlay(*page, zv::kLoadingHudTag));
    // The script numbered the sections.
    EXPECT_NE(page->webView->pageText().find(c.text), std::string::npos) << page->webView->pageText();
    ASSERT_TRUE(waitFor([&] { return pagePixel(*page->webView, 4, 4) == kBannerOrange; }));
    h.settle();
    snap(c.snapshot);
    h.tap(page->backButton.get());
    h.step(0.5);
  }
}

TEST_F(WebPagesTest, ReloadWhileLoadingShowsTheOverlayAgainAndLeavingFetchesAnew) {
  const std::string url = sim_->baseURL() + "protocal/client";
  // The first answer comes late, so the reload falls into the load.
  sim_->setFault("protocal/client", zvsim::ApiFault{.delayMs = 1500, .times = 1});
  auto page = std::make_shared<ZVPersonCenterWebViewController>();
  page->urlstr = url;
  push(page);
  auto* refresh = page->rightButton.get();
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->tag(), ZVPersonCenterWebViewController::kRefreshButtonTag);
  EXPECT_EQ(refresh->bounds().size, ui::Size(30, 40));
  EXPECT_EQ(refresh->imageForState(ui::control_state::Normal), ui::Image::named("刷新"));
  EXPECT_EQ(refresh->imageForState(ui::control_state::Highlighted), ui::Image::named("刷新pressed"));
  EXPECT_TRUE(overlay(*page, zv::kLoadingHudTag));

  zv::showLoadingHud(*page->view(), false);
  refresh->sendActions(ui::TouchUpInside);
  EXPECT_TRUE(overlay(*page, zv::kLoadingHudTag));
  EXPECT_EQ(page->webView->loadedURLs().size(), 2u);
  ASSERT_TRUE(waitFor([&] { return !page->webView->isLoading(); }));
  // The cut-short first load ended quietly: the overlay went with the second, and no alert.
  EXPECT_FALSE(overlay(*page, zv::kLoadingHudTag));
  EXPECT_EQ(alertText(), "");
  EXPECT_NE(page->webView->pageText().find("用户注册协议"), std::string::npos);
  ASSERT_TRUE(waitForRequests("protocal/client", 1));

  // Leaving empties the cache: the page opened again is fetched anew.
  const size_t before = served("protocal/client");
  h.tap(page->backButton.get());
  h.step(0.5);
  auto again = std::make_shared<ZVPersonCenterWebViewController>();
  again->urlstr = url;
  push(again);
  ASSERT_TRUE(waitFor([&] { return !again->webView->isLoading(); }));
  EXPECT_EQ(served("protocal/client"), before + 1);

  // A page the platform fails is shown as it comes, without a message.
  sim_->setFault("protocal/client", zvsim::ApiFault{.status = 500});
  again->refreshWeb();
  ASSERT_TRUE(waitFor([&] { return !again->webView->isLoading(); }));
  EXPECT_FALSE(overlay(*again, zv::kLoadingHudTag));
  EXPECT_EQ(alertText(), "");
}

}  // namespace
}  // namespace accounttest
