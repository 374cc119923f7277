#pragma once
// The account screens against the API simulator in virtual time: a data folder of its own, the
// account screens and the screens of other parts they open by name, the camera
// and microphone answers under the test's control, and the login screen in the application's
// navigation controller.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "account/account_binding_screens.h"
#include "account/account_screens.h"
#include "account/login_view_controller.h"
#include "account/media_access.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_toast.h"
#include "platform/base/value.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/services/journal.h"
#include "platform/services/share_service.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/remote_image_loader.h"
#include "platform/ui/screen.h"
#include "platform/ui/url_cache.h"
#include "protocol/danma_md5.h"
#include "setup/setup_screens.h"
#include "sim/api/api_simulator.h"
#include "tests/support/ui/ui_harness.h"

namespace accounttest {

namespace ui = platform::ui;
using Json = platform::Json;

inline std::string md5Of(const std::string& text) {
  char out[33] = {0};
  danma_md5_hex(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

// The screens the account screens open by name.
inline constexpr char kSetScreen[] = "zvSetViewController";
inline constexpr char kRoomSettings[] = "ZvApplyRoomInfoViewController";
inline constexpr char kRoomApplication[] = "ZVApplyRoomPhoneViewController";
inline constexpr char kBindEmail[] = "ZVPersonCenterBindEmailViewController";
inline constexpr char kBindPhone[] = "ZVPersonCenterBindPhoneViewController";
inline constexpr char kBindQQ[] = "ZVPersonCenterBindQQViewController";

class AccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zvaccount-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    if (const char* home = std::getenv("ZVLIVE_HOME")) savedHome_ = home;
    setenv("ZVLIVE_HOME", (root_ + "/data").c_str(), 1);

    zvsim::ApiSimulatorOptions options;
    options.rtmpUrl = "rtmp://127.0.0.1:1935/live";
    sim_ = std::make_unique<zvsim::ApiSimulator>(options);
    ASSERT_TRUE(sim_->start());
    patch(Json{{"api", {{"base_url", sim_->baseURL()}}},
               {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}},
               {"store", {{"secure_dir", root_ + "/keep"}}},
               {"services", {{"installed_apps", Json::array()}}}});
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);

    ZVSessionStore::sharedInstance().resetForTests();
    ZVScreenRegistry::shared().resetForTests();
    registerAccountScreens();
    registerAccountBindingScreens();
    registerSetupScreens();
    platform::services::ShareService::shared().resetForTests();
    platform::services::clearJournal();
    ui::RemoteImageLoader::resetSharedForTests();
    ui::URLCache::shared().removeAllCachedResponses();
    zv::account::setMediaAccessForTests(zv::account::MediaAccess{
        [this] { return camera; },
        [] { return true; },
        [this](std::function<void(bool)> answer) {
          ++microphoneAsked;
          if (microphoneLater) {
            pendingMicrophone = std::move(answer);
          } else {
            answer(microphoneGranted);
          }
        },
    });
  }

  void TearDown() override {
    // Screens first, while the process objects they use are still there.
    nav_.reset();
    ui::RemoteImageLoader::resetSharedForTests();
    ZVToast::dismissAllForTests();
    zv::account::resetMediaAccessForTests();
    platform::net::Reachability::setProbe(nullptr);
    ZVScreenRegistry::shared().resetForTests();
    ZVSessionStore::sharedInstance().resetForTests();
    platform::services::ShareService::shared().resetForTests();
    sim_->stop();
    if (savedHome_.empty()) unsetenv("ZVLIVE_HOME"); else setenv("ZVLIVE_HOME", savedHome_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Settings on top of the harness's defaults.
  void patch(const Json& p) {
    patches_.merge_patch(p);
    platform::Settings::patchForTests(patches_);
  }

  // The login screen as the storyboard makes it, in the navigation controller, on screen.
  std::shared_ptr<zvLoginViewController> showLogin() {
    auto login = std::make_shared<zvLoginViewController>();
    if (nav_) {
      // The screens of an earlier round leave the window with their stack.
      nav_->dismissViewController(false);
      nav_->setViewControllers({}, false);
      h.settle();
    }
    nav_ = zvNavigationViewController::make(login);
    // The window takes the screen's size of the test's settings.
    h.window()->setFrame(ui::Screen::main().bounds());
    h.show(nav_);
    return login;
  }

  // Runs the main loop until the condition holds (answers arrive in real time); then lets
  // a push end in virtual time (message HUDs stay longer).
  bool waitFor(const std::function<bool()>& done) {
    bool ok = platform::dispatch::RunLoop::main().runUntil(done, std::chrono::seconds(20));
    h.step(0.4);
    return ok;
  }
  bool waitForRequests(const std::string& action, size_t n) {
    return waitFor([&] { return sim_->requestsFor(action).size() >= n; });
  }

  std::string topClass() const {
    auto* top = nav_ ? nav_->topViewController() : nullptr;
    return top ? top->className() : "";
  }
  std::vector<std::string> stackClasses() const {
    std::vector<std::string> out;
    if (nav_)
      for (const auto& vc : nav_->viewControllers()) out.push_back(vc->className());
    return out;
  }

  static std::string stored(const char* key) {
    auto v = ZVPreferences::objectForKey(key);
    return v.is_null() ? "<none>" : platform::stringValue(v);
  }
  static void store(const char* key, const std::string& value) { ZVPreferences::setObject(value, key); }

  // The alert on screen: its title and message, or "" when none.
  std::string alertText() const {
    auto a = h.alert();
    return a ? a->alertTitle() + "|" + a->message() : "";
  }
  // The HUD texts shown now over the screen in front.
  bool showsText(const std::string& text) const { return h.findLabel(text) != nullptr; }

  // A snapshot under <build>/snapshots (the harness finds it from the test's own home).
  void snap(const std::string& name) {
    const std::string own = std::getenv("ZVLIVE_HOME");
    if (!savedHome_.empty()) setenv("ZVLIVE_HOME", savedHome_.c_str(), 1);
    h.snapshot(name);
    setenv("ZVLIVE_HOME", own.c_str(), 1);
  }

  // Answers a held microphone request from another thread, as the audio session does.
  void answerMicrophone(bool granted) {
    ASSERT_TRUE(pendingMicrophone);
    auto answer = std::move(pendingMicrophone);
    std::thread([answer, granted] { answer(granted); }).join();
  }

  testsupport::UiHarness h;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
  std::shared_ptr<zvNavigationViewController> nav_;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  Json patches_ = Json::object();
  std::string root_, savedHome_;

  platform::media::CameraAuthorization camera = platform::media::CameraAuthorization::Authorized;
  bool microphoneGranted = true;
  bool microphoneLater = false;
  int microphoneAsked = 0;
  std::function<void(bool)> pendingMicrophone;
};

}  // namespace accounttest
