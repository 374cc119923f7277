/*
 * Drives view controllers, navigation stacks, modal presentation, alerts, rotation, device
 * settings and the application life cycle through the UI harness, checking both the order of
 * life-cycle calls and what ends up on the window. Page writes each life-cycle call as its name
 * plus the event into a shared log, so a test can compare the exact sequence that a push, pop,
 * presentation or root swap runs. ClickLog records the button indices an alert view reports. The
 * harness's step() and settle() move the animation clock, which separates what happens at once
 * from what waits for a transition.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/base/settings.h"
#include "platform/render/render.h"
#include "platform/store/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/screen.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// A view controller that appends one log entry per life-cycle call; the log is borrowed by pointer
// and has to outlive the page.
class Page : public ViewController {
  PLATFORM_CLASS(Page, ViewController)
 public:
  explicit Page(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_->push_back(name_ + " load"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + " will appear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + " did appear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + " will disappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + " did disappear"); }
  // Read by supportedInterfaceOrientations; it defaults to portrait only, so a page turns just
  // when a test widens it.
  unsigned mask = orientation_mask::Portrait;
  unsigned supportedInterfaceOrientations() const override { return mask; }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(Navigation, PushAndPopRunTheLifeCycleOnTheTransitionClock) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto a = std::make_shared<Page>("A", &log);
  auto b = std::make_shared<Page>("B", &log);
  auto nav = NavigationController::make(a);
  h.show(nav);
  EXPECT_EQ(log, (std::vector<std::string>{"A load", "A will appear", "A did appear"}));
  log.clear();
  nav->pushViewController(b, true);
  // An animated push runs the load and both will-calls at once; "B did appear" and the removal of
  // A's view wait until the transition duration has run on the harness clock.
  EXPECT_EQ(log, (std::vector<std::string>{"B load", "A will disappear", "B will appear"}));
  EXPECT_EQ(b->navigationController(), nav.get());
  h.step(ViewController::transitionDuration());
  EXPECT_EQ(log.back(), "B did appear");
  EXPECT_EQ(a->view()->superview(), nullptr);
  log.clear();
  // Without animation a pop runs all four calls before returning, interleaving the two pages: both
  // will-calls first, then both did-calls.
  EXPECT_EQ(nav->popViewController(false), b);
  EXPECT_EQ(log, (std::vector<std::string>{"B will disappear", "A will appear", "B did disappear", "A did appear"}));
  // With one screen left, the pop is refused and returns null.
  EXPECT_EQ(nav->popViewController(false), nullptr);  // the root stays
  EXPECT_EQ(b->navigationController(), nullptr);
}

TEST(Navigation, SwipeBackAndPopToAScreen) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto a = std::make_shared<Page>("A", &log);
  auto nav = NavigationController::make(a);
  h.show(nav);
  auto b = std::make_shared<Page>("B", &log), c = std::make_shared<Page>("C", &log);
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  // With three screens the edge swipe starts a pop that completes once the clock runs; after the
  // gesture is disabled, the swipe is refused.
  EXPECT_TRUE(nav->edgeSwipe());
  h.step(1);
  EXPECT_EQ(nav->topViewController(), b.get());
  nav->setInteractivePopGestureEnabled(false);
  EXPECT_FALSE(nav->edgeSwipe());
  // c was already popped by the swipe, so it can be pushed again; popping to the root then returns
  // both c and b.
  nav->pushViewController(c, false);
  auto popped = nav->popToViewController(a.get(), false);
  EXPECT_EQ(popped.size(), 2u);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // The bar shows the top screen's items; a back button appears once something can be popped.
  a->setTitle("首页");
  EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "首页");
  // With only the root on the stack the bar has no left view; pushing b gives it a back button,
  // and tapping it pops back to a.
  EXPECT_EQ(nav->navigationBar()->leftView(), nullptr);
  nav->pushViewController(b, false);
  ASSERT_NE(nav->navigationBar()->leftView(), nullptr);
  h.tap(nav->navigationBar()->leftView());
  h.step(1);
  EXPECT_EQ(nav->topViewController(), a.get());
}

TEST(Navigation, EveryChangePutsANewStackInPlaceOfTheOld) {
  // A walk over the stack that pushes or pops as it goes must not work by luck of the vector's
  // capacity: each change leaves the old stack behind, whatever room it had.
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto nav = NavigationController::make(std::make_shared<Page>("A", &log));
  h.show(nav);
  nav->pushViewController(std::make_shared<Page>("B", &log), false);
  nav->pushViewController(std::make_shared<Page>("C", &log), false);
  auto* root = nav->viewControllers().front().get();
  const std::vector<std::function<void()>> changes = {
      [&] { nav->pushViewController(std::make_shared<Page>("D", &log), false); },
      [&] { nav->popViewController(false); },
      [&] { nav->pushViewController(std::make_shared<Page>("E", &log), false); },
      [&] { nav->popToViewController(root, false); },
  };
  for (const auto& change : changes) {
    // Address of the stack's buffer before the change; the same address afterwards would mean the
    // stack had been edited in place.
    const void* before = nav->viewControllers().data();
    change();
    EXPECT_NE(static_cast<const void*>(nav->viewControllers().data()), before);
  }
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The bar's colour reaches the screen's top edge over the status bar's strip, as on the device,
// wherever the screen's own background is another.
TEST(Navigation, TheBarsColourCoversTheStatusBarsStrip) {
  testsupport::UiHarness h;
  auto page = std::make_shared<ViewController>();
  auto nav = NavigationController::make(page);
  h.show(nav);
  page->view()->setBackgroundColor(Color::white());
  nav->navigationBar()->setBarTintColor(Color::red());
  h.settle();
  auto shown = platform::render::renderView(*h.window(), 1);
  ASSERT_TRUE(shown);
  const Rect bar = nav->navigationBar()->frame();
  // The bar has to sit below the top edge for there to be a status-bar strip to sample.
  ASSERT_GT(bar.y(), 0);
  // Samples at y 1, at half the bar's y, and just inside the bar; all must show the bar's red,
  // while 20 points below the bar shows the page's white.
  for (double y : {1.0, bar.y() / 2, bar.y() + 2}) EXPECT_EQ(shown->pixel(40, int(y)).rgba32(), Color::red().rgba32()) << y;
  EXPECT_EQ(shown->pixel(40, int(bar.maxY() + 20)).rgba32(), Color::white().rgba32());
}

TEST(Presentation, ModalScreensCoverAndUncover) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto a = std::make_shared<Page>("A", &log);
  h.show(a);
  log.clear();
  auto m = std::make_shared<Page>("M", &log);
  bool presented = false, dismissed = false;
  a->presentViewController(m, true, [&] { presented = true; });
  // The completion waits for the animated transition, so it has not yet run straight after the
  // call.
  EXPECT_FALSE(presented);
  h.step(ViewController::transitionDuration());
  EXPECT_TRUE(presented);
  EXPECT_EQ(h.window()->topViewController(), m.get());
  EXPECT_EQ(m->presentingViewController(), a.get());
  EXPECT_EQ(m->view()->superview(), h.window().get());
  // A dismissal without animation runs its completion before returning and takes the view off the
  // window at once.
  m->dismissViewController(false, [&] { dismissed = true; });
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(m->view()->superview(), nullptr);
  // The presenter's disappearance calls follow the matching calls of the presented screen, and
  // dismissal runs the same pairs in reverse.
  EXPECT_EQ(log, (std::vector<std::string>{"M load", "M will appear", "A will disappear", "M did appear",
                                           "A did disappear", "M will disappear", "A will appear",
                                           "M did disappear", "A did appear"}));
}

// A root replaced (as at sign-out) takes what it presented off the window with it: nothing of
// the old chain stays over the new root to take its touches, and each presented screen gets
// its disappearance and loses its presenter as a dismissal would leave it.
TEST(Presentation, ReplacingTheRootTakesWhatItPresentedWithIt) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto a = std::make_shared<Page>("A", &log);
  auto m = std::make_shared<Page>("M", &log);
  auto n = std::make_shared<Page>("N", &log);
  n->modalPresentationStyle = ViewController::PresentationStyle::OverFullScreen;
  h.show(a);
  a->presentViewController(m, false);
  m->presentViewController(n, false);
  log.clear();
  auto b = std::make_shared<Page>("B", &log);
  h.window()->setRootViewController(b);
  // Only the presented chain, M and N, gets disappearance calls, the topmost first; the log holds
  // nothing for A, and then B loads and appears.
  EXPECT_EQ(log, (std::vector<std::string>{"N will disappear", "M will disappear", "N did disappear",
                                           "M did disappear", "B load", "B will appear", "B did appear"}));
  // Each old controller, the root included, must be off the window, not visible, and cut from both
  // ends of the presentation chain.
  for (const auto& [name, gone] : {std::pair{"A", a}, std::pair{"M", m}, std::pair{"N", n}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(gone->view()->window(), nullptr);
    EXPECT_FALSE(gone->isVisible());
    EXPECT_EQ(gone->presentedViewController().get(), nullptr);
    EXPECT_EQ(gone->presentingViewController(), nullptr);
  }
  EXPECT_EQ(h.window()->topViewController(), b.get());
  // B's view is the window's only subview, and a tap at the centre reaches it.
  EXPECT_EQ(h.window()->subviews().size(), 1u);
  EXPECT_TRUE(h.window()->hitTest(h.window()->bounds().center())->isDescendantOf(b->view()));
}

TEST(Alerts, ButtonsShowCancelFirstSideBySideAndPressRunsOneHandler) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto a = std::make_shared<Page>("A", &log);
  h.show(a);
  auto alert = AlertController::make("", "网络请求错误");
  alert->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction&) { log.push_back("ok"); }});
  alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { log.push_back("cancel"); }});
  // The cancel action is listed first for display even though it was added second.
  EXPECT_EQ(alert->buttonTitlesInDisplayOrder(), (std::vector<std::string>{"取消", "确定"}));
  a->presentViewController(alert, true);
  h.step(1);
  log.clear();
  EXPECT_EQ(h.alert(), alert);
  EXPECT_TRUE(h.snapshot("platform_alert").size() > 0);
  // No button carries this title, so the press reports failure and no handler runs.
  EXPECT_FALSE(h.pressAlertButton("关闭"));
  // Only the pressed action's handler runs, and the alert is gone afterwards.
  EXPECT_TRUE(h.tapButton("确定"));
  EXPECT_EQ(log, std::vector<std::string>{"ok"});
  EXPECT_EQ(h.alert(), nullptr);
}

struct ClickLog : AlertViewDelegate {
  std::vector<int> clicks;
  // Records the index of each button the alert view reports as clicked.
  void alertViewClickedButton(AlertView&, int i) override { clicks.push_back(i); }
};

TEST(Alerts, StandAloneAlertViewCallsItsDelegateByIndex) {
  testsupport::UiHarness h;
  auto d = std::make_shared<ClickLog>();
  auto av = AlertView::make("t", "m", std::string("取消"), {"确定"});
  av->setDelegate(d);
  av->show();
  // The cancel title takes index 0, so "确定" is index 1, which is the index the delegate receives.
  EXPECT_EQ(av->cancelButtonIndex(), 0);
  EXPECT_TRUE(h.pressAlertButton("确定"));
  EXPECT_EQ(d->clicks, std::vector<int>{1});
  EXPECT_FALSE(av->isVisible());
  // Once the alert has been dismissed, a press by index is refused.
  EXPECT_FALSE(av->pressButtonAtIndex(0));
}

// A stand-alone alert is drawn in a layer of its own in front of the screen: dimmed ground, the
// alert centred (also after the window turns), its texts and buttons in the window's tree, and
// the screen under it out of reach of a tap. Shown alerts stack, the last in front.
TEST(Alerts, StandAloneAlertsAreDrawnInFrontOfTheScreenAndStackInTheOrderTheyCame) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto page = std::make_shared<Page>("A", &log);
  page->mask = orientation_mask::AllButUpsideDown;
  h.show(page);
  // A button as large as the portrait window lies under any alert and counts the taps that get
  // through.
  auto under = Button::make(Rect(0, 0, 375, 667));
  under->setTitle("under");
  int underTaps = 0;
  under->addAction(TouchUpInside, [&](Control&) { ++underTaps; });
  page->view()->addSubview(under);
  EXPECT_FALSE(frontAlert(*h.window()));

  auto first = AlertView::make("第一", "m1", std::string("取消"), {"确定"});
  // Shown without a cancel button and without a delegate, so the click log only ever holds presses
  // on the first alert.
  auto second = AlertView::make("第二", "m2", std::nullopt, {"好"});
  auto d = std::make_shared<ClickLog>();
  first->setDelegate(d);
  first->show();
  h.settle();
  View* layer = frontAlert(*h.window());
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->isKindOf(AlertViewLayer::kClassName));
  EXPECT_EQ(layer->frame(), h.window()->bounds());
  EXPECT_GT(layer->backgroundColor().a, 0.0) << "what is under it is dimmed";
  EXPECT_EQ(first->superview(), layer);
  EXPECT_EQ(first->center(), layer->bounds().center());
  auto texts = h.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "第一"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "m1"), texts.end());
  // A tap beside the alert reaches neither the screen nor a button.
  h.window()->tap({10, 10});
  // The point (10, 10) lies outside the centred alert on the dimming layer, so neither the button
  // under it nor the alert reacts.
  EXPECT_EQ(underTaps, 0);
  EXPECT_TRUE(first->isVisible());

  // The window turns: the layer covers it, the alert stays in the middle.
  h.rotate(Orientation::LandscapeLeft);
  EXPECT_EQ(layer->frame(), h.window()->bounds());
  EXPECT_EQ(first->center(), layer->bounds().center());

  second->show();
  h.settle();
  ASSERT_TRUE(frontAlert(*h.window()));
  EXPECT_EQ(second->superview(), frontAlert(*h.window()));
  // A button of the alert beneath cannot be pressed while another alert covers it.
  EXPECT_FALSE(h.pressAlertButton("确定")) << "the first alert lies under the second";
  EXPECT_TRUE(h.pressAlertButton("好"));
  EXPECT_FALSE(second->isVisible());
  EXPECT_EQ(second->superview(), nullptr);
  EXPECT_EQ(first->superview(), frontAlert(*h.window()));
  EXPECT_TRUE(h.pressAlertButton("确定"));
  // The first alert's "确定" reports index 1, after its cancel at 0.
  EXPECT_EQ(d->clicks, std::vector<int>{1});
  EXPECT_FALSE(frontAlert(*h.window()));
  // Once both alerts are gone, the screen's own button takes taps again.
  EXPECT_TRUE(h.tapButton("under"));
  EXPECT_EQ(underTaps, 1);
  // Nothing is left on the window of either.
  for (const auto& sub : h.window()->subviews()) EXPECT_FALSE(sub->isKindOf(AlertViewLayer::kClassName));
}

// Escape takes the button that leaves things as they were, and never one that spends.
TEST(Alerts, EscapeDeclinesTheAlertInFrontAndNeverSpends) {
  testsupport::UiHarness h;
  // Each case builds an alert from a cancel title, other titles and an optional decline index, and
  // gives the index Escape should report, or -1 when no button is taken.
  struct Case {
    const char* name;
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    std::optional<int> decline;  // set on the alert
    int taken;                   // -1: it stays
  };
  const Case cases[] = {
      {"a cancel that sends: its other button declines", std::string("是"), {"暂不发送"}, 1, 1},
      {"a question's 取消", std::string("取消"), {"确定"}, std::nullopt, 0},
      {"a lone 确定: taken, Escape is never dead", std::nullopt, {"确定"}, std::nullopt, 0},
      {"a sheet's 取消 listed last", std::nullopt, {"从相册选择", "拍照", "取消"}, 2, 2},
      {"two choices and nothing to decline: it stays", std::nullopt, {"甲", "乙"}, std::nullopt, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = std::make_shared<ClickLog>();
    auto av = AlertView::make("t", "m", c.cancel, c.others);
    if (c.decline) av->setDeclineButtonIndex(*c.decline);
    av->setDelegate(d);
    av->show();
    // cancelFront acts on whichever alert is in front, as the Escape key would.
    h.window()->cancelFront();
    h.settle();
    if (c.taken < 0) {
      EXPECT_TRUE(d->clicks.empty());
      EXPECT_TRUE(av->isVisible());
      // Clears the alert that stayed up so that the next case's alert is alone in front.
      av->dismiss(0);
    } else {
      EXPECT_EQ(d->clicks, std::vector<int>{c.taken});
      EXPECT_FALSE(av->isVisible());
    }
  }

  // Alert controllers alike: a question's 取消, a lone 确定.
  std::vector<std::string> pageLog, log;
  auto page = std::make_shared<Page>("A", &pageLog);
  h.show(page);
  for (bool lone : {false, true}) {
    auto alert = AlertController::make("q", "");
    if (!lone) alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { log.push_back("取消"); }});
    // With a Cancel action present, Escape takes it over "关闭"; with a lone default action, that
    // action is taken, so the log reads 取消 and then 确定.
    alert->addAction({lone ? "确定" : "关闭", AlertActionStyle::Default,
                      [&](const AlertAction& a) { log.push_back(a.title); }});
    page->presentViewController(alert, false);
    h.settle();
    ASSERT_EQ(frontAlert(*h.window()), alert->view());
    h.window()->cancelFront();
    h.step(1);
    EXPECT_FALSE(h.alert());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"取消", "确定"}));

  // Escape goes to what is in front: the alert over a popup first, then the popup.
  auto popup = Popup::wrap(std::make_shared<View>(Rect(0, 0, 100, 100)));
  popup->show();
  h.step(1);
  // An alert with only a cancel button, shown over the popup so that two things are in front.
  auto av = AlertView::make("t", "m", std::string("取消"), {});
  av->show();
  h.window()->cancelFront();
  h.step(1);
  EXPECT_FALSE(av->isVisible());
  EXPECT_TRUE(popup->isShowing());
  h.window()->cancelFront();
  h.step(1);
  EXPECT_FALSE(popup->isShowing());
}

TEST(Rotation, TheInterfaceFollowsTheDeviceWhereTheScreenAllows) {
  testsupport::UiHarness h;
  std::vector<std::string> log;
  auto a = std::make_shared<Page>("A", &log);
  h.show(a);
  h.rotate(Orientation::LandscapeRight);
  // The page accepts only portrait, so turning the device to landscape leaves the status bar in
  // portrait.
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);
  a->mask = orientation_mask::AllButUpsideDown;
  h.rotate(Orientation::LandscapeLeft);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
  // The landscape window is the portrait 375 by 667 with its sides swapped, and the page's view
  // follows it.
  EXPECT_EQ(h.window()->bounds().size, (Size{667, 375}));
  EXPECT_EQ(a->view()->bounds().size, (Size{667, 375}));
  // The application's own mask wins.
  Application::shared().supportedOrientationsForWindow = [] { return orientation_mask::Portrait | orientation_mask::Landscape; };
  // Under this application mask the turn to upside down is refused, and LandscapeLeft stays in
  // place.
  h.rotate(Orientation::PortraitUpsideDown);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
}

TEST(Device, SystemVersionAndIdiomComeFromSettings) {
  testsupport::UiHarness h;
  // These values are the defaults the harness's settings give; patchForTests then replaces the app
  // section.
  EXPECT_EQ(Device::current().systemVersion(), "9.3");
  EXPECT_EQ(Device::current().idiom(), Idiom::Phone);
  platform::Settings::patchForTests({{"app", {{"system_version", "7.1.2"}, {"idiom", "pad"}}}});
  // The number comes from the first two parts of "7.1.2", giving 7.1.
  EXPECT_DOUBLE_EQ(Device::current().systemVersionNumber(), 7.1);
  EXPECT_EQ(Device::current().idiom(), Idiom::Pad);
}

TEST(Application, LifeCycleNotificationsAndURLs) {
  testsupport::UiHarness h;
  std::vector<std::string> names;
  // The four observers are registered under this owner object.
  auto owner = std::make_shared<int>();
  auto& nc = platform::NotificationCenter::defaultCenter();
  for (const char* n : {kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                        kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification})
    nc.addObserver(owner, n, [&names, n](const platform::Notification&) { names.push_back(n); });
  Application::shared().enterBackground();
  EXPECT_EQ(Application::shared().state(), ApplicationState::Background);
  Application::shared().enterForeground();
  // Going to the background and back posts four notifications in all, one name per observer call.
  EXPECT_EQ(names.size(), 4u);
  // A string with no scheme is refused; a URL with a scheme is accepted and kept as the last one
  // opened.
  EXPECT_FALSE(Application::shared().openURL("not a url"));
  EXPECT_TRUE(Application::shared().openURL("weixin://x"));
  EXPECT_EQ(Application::shared().lastOpenedURL(), "weixin://x");
}

}  // namespace
