/*
 * Drives ZVBaseViewController and zvNavigationViewController through the kit fixture's host. It
 * covers bar buttons and bar look, bar hiding per pushed screen, network status from the probe and
 * from notifications, pushing by registered class name, web-load failures, the return key and
 * orientation rules. Recording logs each network change and right-button press, and NoBar turns
 * the bar off after the base viewDidLoad. BaseTest adds helpers that post the network
 * notification, wrap a root in a navigation controller shown in the window, and reset the screen
 * registry.
 */
#include <gtest/gtest.h>

#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_color.h"
#include "kit_fixture.h"
#include "neighbour_screens.h"
#include "platform/base/settings.h"
#include "platform/ui/web_view.h"

namespace {

using namespace platform::ui;
using platform::net::ReachabilityStatus;

class Recording : public ZVBaseViewController {
  PLATFORM_CLASS(Recording, ZVBaseViewController)
 public:
  std::vector<unsigned> changes;
  int rightPresses = 0;
  void networkChange(unsigned status) override {
    // The base networkChange runs before the status is recorded, so the base's own handling still
    // takes place.
    ZVBaseViewController::networkChange(status);
    changes.push_back(status);
  }
  void rightBtnPressed(Control*) override { ++rightPresses; }
};

class NoBar : public ZVBaseViewController {
  PLATFORM_CLASS(NoBar, ZVBaseViewController)
 public:
  void viewDidLoad() override {
    ZVBaseViewController::viewDidLoad();
    // The flag is set after the base setup has run, and the navigation controller then hides the
    // bar while this screen is on top.
    showNavigationBar = false;
  }
};

class BaseTest : public KitTest {
 protected:
  // Posts the network-change notification with no sender and the given user info.
  void post(platform::Value info) {
    platform::NotificationCenter::defaultCenter().post(kNetworkChangeNotificationName, nullptr, std::move(info));
  }
  std::shared_ptr<zvNavigationViewController> showInNav(std::shared_ptr<ViewController> root) {
    auto nav = zvNavigationViewController::make(std::move(root));
    h.show(nav);
    return nav;
  }
  // The screen registry is shared by the whole process, so a test that registers a screen must
  // reset it before the next test runs.
  void tearDownRegistry() { ZVScreenRegistry::shared().resetForTests(); }
};

TEST_F(BaseTest, SetUpGivesTheGroundAndBothBarButtons) {
  auto screen = std::make_shared<Recording>();
  auto nav = showInNav(screen);
  // Base setup gives a light grey ground and a 32x32 back button with an arrow image as the left
  // bar item. It also adds a 60x32 right button with a 14-point title as the bar's right view.
  EXPECT_EQ(screen->view()->backgroundColor(), zv::colorWithHexString("eeeeee"));
  ASSERT_TRUE(screen->backButton);
  EXPECT_EQ(screen->backButton->frame().size, (Size{32, 32}));
  EXPECT_EQ(screen->backButton->imageEdgeInsets(), (Insets{6, -5, 6, 17}));
  EXPECT_EQ(screen->backButton->currentImage(), Image::named("左箭头"));
  EXPECT_EQ(screen->navigationItem().leftBarButtonItem->customView, screen->backButton);
  EXPECT_EQ(screen->rightButton->frame().size, (Size{60, 32}));
  EXPECT_EQ(screen->rightButton->titleLabel()->font(), Font::system(14));
  EXPECT_EQ(nav->navigationBar()->rightView(), screen->rightButton.get());
  // The right button has no title until one is set. Tapping it by that title must then reach
  // rightBtnPressed exactly once.
  screen->rightButton->setTitle(std::string("设置"));
  EXPECT_TRUE(h.tapButton("设置"));
  EXPECT_EQ(screen->rightPresses, 1);
  // The bar's look.
  EXPECT_EQ(nav->navigationBar()->barTintColor(), zv::colorWithHexString("DA5851"));
  EXPECT_EQ(nav->navigationBar()->titleColor(), Color::white());
  EXPECT_EQ(nav->navigationBar()->titleFont(), Font::system(18));
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ(nav->preferredStatusBarStyle(), StatusBarStyle::LightContent);
  screen->setTitle("弹幕助手");
  h.snapshot("kit_base_screen");
}

TEST_F(BaseTest, BarFollowsEachScreensChoiceAndOnlyTheBackButtonPops) {
  auto first = std::make_shared<Recording>();
  auto nav = showInNav(first);
  EXPECT_FALSE(nav->navigationBar()->isHidden());
  auto hidden = std::make_shared<NoBar>();
  nav->pushViewController(hidden, false);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  auto again = std::make_shared<Recording>();
  nav->pushViewController(again, false);
  EXPECT_FALSE(nav->navigationBar()->isHidden());
  // Edge swiping is off, so the only ways back are the back button and popBack.
  EXPECT_FALSE(nav->edgeSwipe());
  EXPECT_EQ(nav->topViewController(), again.get());
  // Popping back to the bar-hiding screen hides the bar again, and popping further shows it, so
  // the bar follows whichever screen is on top. h.step(1) lets each pop finish.
  EXPECT_TRUE(h.tap(again->backButton.get()));
  h.step(1);
  EXPECT_EQ(nav->topViewController(), hidden.get());
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  hidden->popBack();
  h.step(1);
  EXPECT_EQ(nav->topViewController(), first.get());
  EXPECT_FALSE(nav->navigationBar()->isHidden());
}

TEST_F(BaseTest, NetworkStatusFromNotificationsAndFromTheProbeAtCreation) {
  offline();
  auto screen = std::make_shared<Recording>();
  // Offline at creation seeds networkStatus with 2, while WiFi seeds 1 and cellular 0. Creating
  // the screen does not call networkChange.
  EXPECT_EQ(screen->networkStatus, 2u);  // seeded, not assumed cellular
  EXPECT_TRUE(screen->changes.empty());  // and no hook call at creation
  setNetwork(ReachabilityStatus::WiFi);
  EXPECT_EQ(std::make_shared<Recording>()->networkStatus, 1u);
  setNetwork(ReachabilityStatus::Cellular);
  EXPECT_EQ(std::make_shared<Recording>()->networkStatus, 0u);
  // currentReachability reads the probe at call time, not the seeded value: it gives 1 under
  // cellular and 0 once the probe reports nothing.
  EXPECT_EQ(screen->currentReachability(), 1);
  setNetwork(std::nullopt);
  EXPECT_EQ(screen->currentReachability(), 0);

  // Notifications reach the screen only after it is shown.
  h.show(screen);  // observing starts with the view
  post({{"status", 1}});
  post({{"status", 5}});
  post(platform::Value());  // no user info: nothing at all
  post({{"status", "2"}});
  // The posted 1 and 5 both arrive as 1, the post without user info records nothing, and the
  // string "2" is read as 2.
  EXPECT_EQ(screen->changes, (std::vector<unsigned>{1, 1, 2}));
  EXPECT_EQ(screen->networkStatus, 2u);
  std::weak_ptr<Recording> weak = screen;
  h.window()->setRootViewController(nullptr);
  screen.reset();
  EXPECT_TRUE(weak.expired());
  // The screen has been released, so this post must reach no screen.
  post({{"status", 0}});
}

TEST_F(BaseTest, PushByClassNameTakesOnlyRegisteredScreens) {
  auto root = std::make_shared<Recording>();
  auto nav = showInNav(root);
  ZVScreenRegistry::shared().registerScreen("zvDanmakuAssistantViewController",
                                            [] { return std::make_shared<zvDanmakuAssistantViewController>(); });
  // Names not in the registry are refused, including a path-like text and the existing class name
  // Recording, and nothing is pushed.
  EXPECT_FALSE(root->pushControllerClass("../../bin/sh", true));
  EXPECT_FALSE(root->pushControllerClass("Recording", true));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(root->pushControllerClass("zvDanmakuAssistantViewController", false));
  // A registered name is built by its factory and pushed on top.
  EXPECT_TRUE(nav->topViewController()->isMemberOf("zvDanmakuAssistantViewController"));
  tearDownRegistry();
}

TEST_F(BaseTest, FailedPageLoadAlertsOnlyWithoutNetwork) {
  auto root = std::make_shared<Recording>();
  auto page = std::make_shared<Recording>();
  auto nav = showInNav(root);
  nav->pushViewController(page, false);
  // The web view only serves as the argument of the delegate calls; the page's own view hosts it
  // and the spinner.
  auto web = std::make_shared<WebView>(page->view()->bounds());
  page->view()->addSubview(web);
  zv::showProgress(*page->view(), true);
  page->webViewDidFinishLoad(*web);
  // A finished load and a failed load both remove the progress spinner, found by its tag.
  EXPECT_EQ(page->view()->viewWithTag(zv::kProgressSpinnerTag), nullptr);
  zv::showProgress(*page->view(), true);
  page->webViewDidFailLoad(*web, {-1001, "network", "timed out"});
  EXPECT_EQ(page->view()->viewWithTag(zv::kProgressSpinnerTag), nullptr);
  h.step(1);
  // With the network present, a failure shows no alert.
  EXPECT_FALSE(h.alert());  // network present: only the spinner goes
  offline();
  page->webViewDidFailLoad(*web, {-1009, "network", "offline"});
  h.step(1);
  ASSERT_TRUE(h.alert());
  // An offline failure shows an alert with cancel and confirm buttons. Cancel keeps the page on
  // top, while confirm pops back to the root after a step.
  EXPECT_EQ(h.alert()->message(), "网络请求错误,请检查网络设置");
  EXPECT_EQ(h.alert()->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"取消", "确定"}));
  EXPECT_TRUE(h.pressAlertButton("取消"));
  EXPECT_EQ(nav->topViewController(), page.get());
  page->webViewDidFailLoad(*web, {-1009, "network", "offline"});
  h.step(1);
  EXPECT_TRUE(h.pressAlertButton("确定"));
  h.step(1);
  EXPECT_EQ(nav->topViewController(), root.get());
}

TEST_F(BaseTest, ReturnKeyEndsEditing) {
  auto screen = std::make_shared<Recording>();
  h.show(screen);
  auto field = std::make_shared<TextField>(Rect(0, 100, 200, 30));
  // The screen is the field's delegate. Pressing return must end editing, so the field is no
  // longer first responder.
  field->setDelegate(std::static_pointer_cast<Recording>(screen));
  screen->view()->addSubview(field);
  h.type(*field, "标题");
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->pressReturn());
  EXPECT_FALSE(field->isFirstResponder());
}

// One row of the orientation table: a factory for the top screen, the system version and idiom to
// patch into settings, and the expected mask and preferred orientation.
struct OrientationCase {
  std::string name;
  std::function<std::shared_ptr<ZVBaseViewController>()> make;
  std::string systemVersion, idiom;
  unsigned mask;
  Orientation preferred;
};

TEST_F(BaseTest, OrientationsFollowTheTopScreenRowByRow) {
  auto screenLive = [](bool portrait) {
    return [portrait] {
      auto s = std::make_shared<zvScreenViewController>();
      s->portrait = portrait;
      return std::static_pointer_cast<ZVBaseViewController>(s);
    };
  };
  auto variant = [] {
    auto s = std::make_shared<zvScreenViewControllerVariant>();
    s->portrait = false;
    return std::static_pointer_cast<ZVBaseViewController>(s);
  };
  // For the landscape screen-live screen, the preferred orientation depends on idiom and system
  // version. On a pad, 7.0 and 7.1 prefer LandscapeLeft, while 8.0 and phones prefer
  // LandscapeRight. A subclass with portrait off gets the same answer on a phone.
  std::vector<OrientationCase> cases = {
      {"landscape camera", [] { return std::make_shared<zvLandscapeRecordViewController>(); }, "9.3", "phone", 24,
       Orientation::LandscapeRight},
      {"screen live portrait", screenLive(true), "9.3", "phone", 2, Orientation::Portrait},
      {"screen live landscape, phone", screenLive(false), "7.1", "phone", 24, Orientation::LandscapeRight},
      {"screen live landscape, iPad 7.1", screenLive(false), "7.1", "pad", 24, Orientation::LandscapeLeft},
      {"screen live landscape, iPad 7.0", screenLive(false), "7.0", "pad", 24, Orientation::LandscapeLeft},
      {"screen live landscape, iPad 8.0", screenLive(false), "8.0", "pad", 24, Orientation::LandscapeRight},
      {"subclass of the screen live", variant, "9.3", "phone", 24, Orientation::LandscapeRight},
      {"danmaku assistant", [] { return std::make_shared<zvDanmakuAssistantViewController>(); }, "9.3", "phone", 30,
       Orientation::Portrait},
      {"any other", [] { return std::make_shared<Recording>(); }, "9.3", "pad", 2, Orientation::Portrait},
  };
  for (auto& c : cases) {
    // Settings are patched before the controller is made, so each row reads its own version and
    // idiom.
    platform::Settings::patchForTests({{"app", {{"system_version", c.systemVersion}, {"idiom", c.idiom}}}});
    auto nav = zvNavigationViewController::make(c.make());
    EXPECT_TRUE(nav->shouldAutorotate());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), c.mask) << c.name;
    EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), c.preferred) << c.name;
  }
  // With no root, the mask is the same value an ordinary screen gets.
  EXPECT_EQ(zvNavigationViewController::make(nullptr)->supportedInterfaceOrientations(), 2u);
}

TEST_F(BaseTest, TheInterfaceTurnsOnlyWhereTheTopScreenAllows) {
  auto nav = showInNav(std::make_shared<Recording>());
  // With an ordinary screen on top, turning to landscape leaves the status bar in portrait. Once
  // the danmaku assistant screen is pushed, a turn is followed.
  h.rotate(Orientation::LandscapeLeft);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);
  nav->pushViewController(std::make_shared<zvDanmakuAssistantViewController>(), false);
  h.rotate(Orientation::LandscapeRight);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeRight);
  h.snapshot("kit_navigation_landscape");
}

}  // namespace
