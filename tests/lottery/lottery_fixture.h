/*
 * Fixture for the lottery screens. SetUp pins the time zone, makes a temporary data folder,
 * installs a Wi-Fi reachability probe, starts the API simulator and points the settings at it,
 * signs in a streamer, registers the lottery and setup screens and shows the assistant hub.
 * TearDown undoes these steps and deletes the folder. The helpers turn local dates into epoch
 * seconds, set the harness wall clock, push registered screens, wait on the real main loop for
 * simulator answers, count simulator requests per action and read overlay or visible text.
 */
#pragma once
// The lottery screens against the API simulator on loopback, on a manual clock, in a fixed
// time zone (UTC+8), with a signed-in streamer and the assistant hub at the root of the
// application's navigation controller.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/base_view_controller.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_toast.h"
#include "lottery/lottery_screens.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/store/preferences_store.h"
#include "platform/ui/navigation_controller.h"
#include "setup/setup_screens.h"
#include "sim/api/api_simulator.h"
#include "tests/support/ui/ui_harness.h"

class LotteryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous TZ value is kept so TearDown can restore it, or unset TZ if there was none.
    const char* tz = std::getenv("TZ");
    if (tz) savedTz_ = tz;
    // The POSIX string "CST-8" means 8 hours east of UTC. tzset makes mktime read it.
    setenv("TZ", "CST-8", 1);
    tzset();
    // ctest gives the executable a data folder of its own; a bare run gets a temporary one.
    std::string pattern = (std::filesystem::temp_directory_path() / "zvlottery-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern holds the created
    // folder's path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* home = std::getenv("ZVLIVE_HOME");
    // ZVLIVE_HOME is redirected under the temporary folder only when it is unset or empty.
    // bareRun_ records this so TearDown unsets only what SetUp set.
    if (!home || !*home) {
      bareRun_ = true;
      setenv("ZVLIVE_HOME", (root_ + "/testhome/lottery").c_str(), 1);
    }
    // Preferences are cleared before any screen reads them, so keys left by an earlier test cannot
    // leak in.
    clearPreferences();

    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
    sim_ = std::make_unique<zvsim::ApiSimulator>(zvsim::ApiSimulatorOptions{});
    ASSERT_TRUE(sim_->start());
    // The secure store directory goes under root_, so removing the folder in TearDown also removes
    // it. The simulator's time tolerance is set to zero.
    platform::Settings::patchForTests(platform::Json{{"api", {{"base_url", sim_->baseURL()}}},
                                                     {"store", {{"secure_dir", root_ + "/keep"}}},
                                                     {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}}});
    // The returned uid feeds key(), which builds the per-user preference keys.
    uid_ = sim_->addUser("anchor", "0123456789abcdef0123456789abcdef", true);
    auto user = std::make_shared<ZVUserModel>();
    user->uid = uid_;
    user->token = sim_->signIn("anchor");
    ZVSessionStore::sharedInstance().setUserModel(user);

    // Resetting the registry first means only the lottery and setup screens are registered for
    // this test.
    ZVScreenRegistry::shared().resetForTests();
    registerLotteryScreens();
    registerSetupScreens();
    // static_pointer_cast does no runtime check; it relies on the registered hub being a
    // ZVBaseViewController.
    hub_ = std::static_pointer_cast<ZVBaseViewController>(ZVScreenRegistry::shared().make("zvLiveAssistantViewController"));
    nav_ = zvNavigationViewController::make(hub_);
    h.show(nav_);
  }

  void TearDown() override {
    // Toasts and screens are released before the simulator stops. The session, registry, probe and
    // preferences are then reset in turn.
    ZVToast::dismissAllForTests();
    nav_.reset();
    hub_.reset();
    sim_->stop();
    ZVSessionStore::sharedInstance().resetForTests();
    ZVScreenRegistry::shared().resetForTests();
    platform::net::Reachability::setProbe(nullptr);
    clearPreferences();
    if (bareRun_) unsetenv("ZVLIVE_HOME");
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1); else unsetenv("TZ");
    tzset();
    std::error_code ec;
    // The error_code overload does not throw, so a failed removal is ignored.
    std::filesystem::remove_all(root_, ec);
  }

  static void clearPreferences() {
    // Every key in the standard store is removed one by one. A snapshot that is not an object
    // removes nothing.
    auto store = platform::PreferencesStore::standard();
    platform::Json all = store->snapshot();
    if (all.is_object())
      for (auto& [k, v] : all.items()) store->removeAndSynchronize(k);
  }

  // Seconds since 1970 of a local (UTC+8) moment.
  static int64_t local(int y, int mo, int d, int hh, int mm, int ss) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = hh;
    t.tm_min = mm;
    t.tm_sec = ss;
    // tm_isdst = 0 tells mktime there is no daylight saving. Under CST-8, local(2026, 1, 1, 0, 0,
    // 0) is 16:00 UTC on the previous day.
    t.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&t));
  }
  // The harness clock's wall time is what the screens read as now, so setWall moves "today" for
  // them.
  void setWall(int64_t seconds) { h.clock()->setWallTime(static_cast<double>(seconds)); }
  int64_t wall() const { return static_cast<int64_t>(h.clock()->wallNow()); }

  // Pushes a screen made by its registered name.
  template <class T>
  std::shared_ptr<T> push(const std::string& name) {
    auto vc = std::static_pointer_cast<T>(ZVScreenRegistry::shared().make(name));
    nav_->pushViewController(vc, false);
    h.settle();
    return vc;
  }
  // Runs the main loop until the condition holds (answers come in real time), then lays out.
  bool waitFor(const std::function<bool()>& done) {
    // Runs the real main loop for at most 20 seconds and returns false if the condition never
    // held. The harness settles in either case.
    bool ok = platform::dispatch::RunLoop::main().runUntil(done, std::chrono::seconds(20));
    h.settle();
    return ok;
  }
  // Counts simulator requests under the "applivecompanion/" path for that action.
  size_t count(const std::string& action) const { return sim_->requestsFor("applivecompanion/" + action).size(); }
  bool waitForRequests(const std::string& action, size_t n) {
    return waitFor([&] { return count(action) >= n; });
  }
  // The text of the text overlay on the view (tag 10002), or nothing.
  static std::optional<std::string> hudText(platform::ui::View& view) {
    // Reads only the overlay carrying the failure HUD tag.
    if (auto* hud = dynamic_cast<zv::ProgressHud*>(view.viewWithTag(zv::kFailureHudTag))) return hud->detailsText();
    return std::nullopt;
  }
  // Builds the per-user preference key from the signed-in uid.
  std::string key(const char* prefix) const { return ZVPreferenceKeys::withUid(prefix, uid_); }
  bool hasText(const std::string& text) const {
    auto all = h.visibleTexts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  testsupport::UiHarness h;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  std::unique_ptr<zvsim::ApiSimulator> sim_;
  std::string uid_;
  std::shared_ptr<ZVBaseViewController> hub_;
  std::shared_ptr<zvNavigationViewController> nav_;
  std::string root_;
  std::optional<std::string> savedTz_;
  bool bareRun_ = false;
};
