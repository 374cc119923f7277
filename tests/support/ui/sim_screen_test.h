#pragma once
// Screen tests against the API simulator on loopback, on a manual clock, with a signed-in user
// and a navigation controller whose root is a plain screen. Subclasses register the screens
// they need in registerScreens().

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/api/models.h"
#include "foundation/api/session_store.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_toast.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "sim/api/api_simulator.h"
#include "tests/support/ui/ui_harness.h"

namespace testsupport {

class SimRootStandIn : public ZVBaseViewController {
  PLATFORM_CLASS(SimRootStandIn, ZVBaseViewController)
};

class SimScreenTest : public ::testing::Test {
 protected:
  // withRoom: the user "anchor" has a live room in the simulator.
  explicit SimScreenTest(bool withRoom) : withRoom_(withRoom) {}

  virtual void registerScreens() {}

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvscreen-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
    sim_ = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
    ASSERT_TRUE(sim_->start());
    platform::Settings::patchForTests(platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                                     {"store", {{"secure_dir", root_ + "/keep"}}},
                                                     {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}}});
    uid_ = sim_->addUser("anchor", "0123456789abcdef0123456789abcdef", withRoom_);
    auto user = std::make_shared<ZVUserModel>();
    user->uid = uid_;
    user->token = sim_->signIn("anchor");
    ZVSessionStore::sharedInstance().setUserModel(user);
    ZVScreenRegistry::shared().resetForTests();
    registerScreens();
    rootScreen_ = std::make_shared<SimRootStandIn>();
    nav_ = zvNavigationViewController::make(rootScreen_);
    h.show(nav_);
  }

  void TearDown() override {
    ZVToast::dismissAllForTests();
    nav_.reset();
    rootScreen_.reset();
    sim_->stop();
    ZVSessionStore::sharedInstance().resetForTests();
    ZVScreenRegistry::shared().resetForTests();
    platform::net::Reachability::setProbe(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Pushes a screen made by its registered name, after the setter runs on it.
  template <class T>
  std::shared_ptr<T> push(const std::string& name, const std::function<void(T&)>& set = {}) {
    auto vc = std::static_pointer_cast<T>(ZVScreenRegistry::shared().make(name));
    if (set) set(*vc);
    nav_->pushViewController(vc, false);
    h.settle();
    return vc;
  }
  // Runs the main loop until the condition holds (answers come in real time), then lays out.
  bool waitFor(const std::function<bool()>& done) {
    bool ok = platform::dispatch::RunLoop::main().runUntil(done, std::chrono::seconds(20));
    h.settle();
    return ok;
  }
  // Waits until the screen's request spinner is gone (the answer has been handled).
  bool waitIdle(platform::ui::View& view) {
    return waitFor([&] { return view.viewWithTag(zv::kProgressSpinnerTag) == nullptr; });
  }
  // The screen on top when it is a T, once its first request has been answered (null otherwise).
  template <class T>
  std::shared_ptr<T> topScreenWhenIdle() {
    auto vc = std::dynamic_pointer_cast<T>(nav_->viewControllers().back());
    if (vc) {
      EXPECT_TRUE(waitIdle(*vc->view()));
    }
    return vc;
  }
  size_t count(const std::string& action) const { return sim_->requestsFor(action).size(); }
  bool waitForRequests(const std::string& action, size_t n) {
    return waitFor([&] { return count(action) >= n; });
  }
  // The text of the text overlay on the view, or nothing.
  static std::optional<std::string> hudText(platform::ui::View& view) {
    if (auto* hud = dynamic_cast<zv::ProgressHud*>(view.viewWithTag(zv::kFailureHudTag))) return hud->detailsText();
    return std::nullopt;
  }
  std::string lastParam(const std::string& action, const std::string& key) const {
    auto all = sim_->requestsFor(action);
    return all.empty() ? std::string("<none>") : all.back().param(key);
  }

  UiHarness h;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
  std::string uid_;
  std::shared_ptr<ZVBaseViewController> rootScreen_;
  std::shared_ptr<zvNavigationViewController> nav_;
  std::string root_;

 private:
  bool withRoom_;
};

}  // namespace testsupport
