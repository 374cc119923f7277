// The real-name page and the web page screen against the simulator's pages.

#include "account/web_view_controllers.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/progress.h"
#include "platform/ui/image.h"
#include "tests/account/account_fixture.h"

namespace accounttest {
namespace {

using zv::account::WebPageLoader;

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
};

TEST_F(WebPagesTest, RealNameAddressIsSignedPerMinuteAndPassesThePlatformsCheck) {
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
  auto served = sim_->requestsFor("identH5/welcome/1");
  ASSERT_EQ(served.size(), 1u);
  EXPECT_TRUE(served[0].accepted) << served[0].refusal;
  EXPECT_NE(WebPageLoader::shared().pageOf(*page->webView).find("实名认证: anchor"), std::string::npos);
  snap("account_real_name_page");

  // A tampered address is refused by the platform.
  std::string tampered = next;
  tampered.replace(tampered.find("&token=") + 7, 4, "xxxx");
  auto other = std::make_shared<ui::WebView>();
  WebPageLoader::shared().load(other, tampered);
  ASSERT_TRUE(waitFor([&] { return !other->isLoading(); }));
  EXPECT_FALSE(sim_->requestsFor("identH5/welcome/1").back().accepted);

  // Leaving empties the cache.
  EXPECT_GT(WebPageLoader::shared().cachedResponseCount(), 0u);
  ASSERT_TRUE(h.tap(page->backButton.get()));
  h.step(0.5);
  EXPECT_EQ(WebPageLoader::shared().cachedResponseCount(), 0u);
  EXPECT_EQ(topClass(), "zvLoginViewController");
}

TEST_F(WebPagesTest, WebPageReloadsAndIsFetchedAnewAfterLeaving) {
  const std::string url = sim_->baseURL() + "protocal/client";
  auto page = std::make_shared<ZVPersonCenterWebViewController>();
  page->urlstr = url;
  push(page);
  // Without a title the page has none.
  EXPECT_EQ(page->title(), "");
  auto* refresh = page->rightButton.get();
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->tag(), ZVPersonCenterWebViewController::kRefreshButtonTag);
  EXPECT_EQ(refresh->bounds().size, ui::Size(30, 40));
  EXPECT_EQ(refresh->imageForState(ui::control_state::Normal), ui::Image::named("刷新"));
  EXPECT_EQ(refresh->imageForState(ui::control_state::Highlighted), ui::Image::named("刷新pressed"));
  EXPECT_TRUE(overlay(*page, zv::kLoadingHudTag));

  // The reload button while loading: the overlay again and a new load.
  zv::showLoadingHud(*page->view(), false);
  refresh->sendActions(ui::TouchUpInside);
  EXPECT_TRUE(overlay(*page, zv::kLoadingHudTag));
  EXPECT_EQ(page->webView->loadedURLs().size(), 2u);
  ASSERT_TRUE(waitFor([&] { return !page->webView->isLoading(); }));
  EXPECT_FALSE(overlay(*page, zv::kLoadingHudTag));
  const size_t fetched = sim_->requestsFor("protocal/client").size();
  EXPECT_GE(fetched, 1u);

  // A reload on the page comes from the cache.
  h.tap(refresh);
  ASSERT_TRUE(waitFor([&] { return !page->webView->isLoading(); }));
  EXPECT_EQ(sim_->requestsFor("protocal/client").size(), fetched);
  EXPECT_NE(WebPageLoader::shared().pageOf(*page->webView).find("用户注册协议"), std::string::npos);

  // Leaving empties the cache: the page opened again is fetched anew.
  h.tap(page->backButton.get());
  h.step(0.5);
  auto again = std::make_shared<ZVPersonCenterWebViewController>();
  again->urlstr = url;
  again->titleStr = "协议";
  push(again);
  EXPECT_EQ(again->title(), "协议");
  ASSERT_TRUE(waitFor([&] { return !again->webView->isLoading(); }));
  EXPECT_EQ(sim_->requestsFor("protocal/client").size(), fetched + 1);
  snap("account_web_page");

  // A page that fails is left empty without a message.
  WebPageLoader::shared().removeAllCachedResponses();
  sim_->setFault("protocal/client", zvsim::ApiFault{.status = 500});
  again->refreshWeb();
  ASSERT_TRUE(waitFor([&] { return !again->webView->isLoading(); }));
  EXPECT_FALSE(overlay(*again, zv::kLoadingHudTag));
  EXPECT_EQ(alertText(), "");
}

}  // namespace
}  // namespace accounttest
