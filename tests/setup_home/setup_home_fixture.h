#pragma once
// The streamer's home (set-up screen and assistant hub) against the simulator, on the manual
// clock, with the screens it opens by name (the camera live screens stand in, see below).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "account/account_screens.h"
#include "danmaku/assistant/danmaku_screens.h"
#include "foundation/api/network_monitor.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/fail_view.h"
#include "foundation/ui/zv_color.h"
#include "gifts/gifts_screens.h"
#include "live/base_record_view_controller.h"
#include "live/zv_video_param.h"
#include "lottery/lottery_screens.h"
#include "platform/store/preferences_store.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"
#include "platform/ui/pattern_color.h"
#include "setup/setup_screens.h"
#include "setup/zv_live_assistant_view_controller.h"
#include "setup/zv_set_view_controller.h"
#include "tests/support/ui/sim_screen_test.h"

namespace setuphome {

namespace ui = platform::ui;
using platform::Json;

// The camera live screens as the set-up screen sees them: only what it sets. The real ones
// would start the capture engine, which these tests are not about.
class PortraitCameraStandIn : public BaseRecordViewController {
  // Declared under the record screen's class name, matching the name the set-up screen opens.
  PLATFORM_CLASS(zvPortraitRecordViewController, BaseRecordViewController)
 public:
  void viewDidLoad() override {
    // Calls the base view controller's viewDidLoad, skipping BaseRecordViewController's own.
    ZVBaseViewController::viewDidLoad();
    showNavigationBar = false;
  }
};
class LandscapeCameraStandIn : public BaseRecordViewController {
  PLATFORM_CLASS(zvLandscapeRecordViewController, BaseRecordViewController)
 public:
  void viewDidLoad() override {
    ZVBaseViewController::viewDidLoad();
    showNavigationBar = false;
  }
};

class SetHomeTest : public testsupport::SimScreenTest {
 protected:
  SetHomeTest() : SimScreenTest(true) {}

  void registerScreens() override {
    registerSetupScreens();
    registerLotteryScreens();
    registerAccountScreens();
    registerGiftsScreens();
    registerDanmakuScreens();
    auto& registry = ZVScreenRegistry::shared();
    registry.registerScreen("zvPortraitRecordViewController", [] { return std::make_shared<PortraitCameraStandIn>(); });
    registry.registerScreen("zvLandscapeRecordViewController", [] { return std::make_shared<LandscapeCameraStandIn>(); });
  }

  void SetUp() override {
    clearPreferences();
    ZVNetworkMonitor::resetForTests();
    ZVVideoParamPresets::resetForTests();
    // Saves the real source so TearDown can restore it. The replacement reads freeDisk when
    // called, so a test can change it after SetUp.
    savedDiskSource_ = zvSetViewController::freeDiskSizeSource();
    zvSetViewController::freeDiskSizeSource() = [this] { return freeDisk; };
    // The base set-up runs after preferences are cleared and the source is swapped, so opened
    // screens see them from the start.
    SimScreenTest::SetUp();
    // The guide covers the screen; the tests that look at it remove this.
    ZVPreferences::setObject(Json("in"), "SetViewControllerIn");
  }

  void TearDown() override {
    // Alerts go before the base tear-down, and presets and preferences are reset again afterwards
    // so no state reaches the next test.
    ui::AlertView::dismissAllForTests();
    SimScreenTest::TearDown();
    ZVNetworkMonitor::resetForTests();
    ZVVideoParamPresets::resetForTests();
    zvSetViewController::freeDiskSizeSource() = savedDiskSource_;
    clearPreferences();
  }

  static void clearPreferences() {
    auto store = platform::PreferencesStore::standard();
    Json all = store->snapshot();
    // Removes every stored key one at a time; a snapshot that is not an object removes nothing
    // here.
    if (all.is_object())
      for (auto& [k, v] : all.items()) store->removeAndSynchronize(k);
    // The two secret keys are also removed through ZVPreferences.
    for (const char* secret : {"LASTPASSWORD", "SinaWeiboToken"}) ZVPreferences::removeObjectForKey(secret);
  }

  std::shared_ptr<zvSetViewController> openSet(bool waitForRoom = true) {
    auto vc = push<zvSetViewController>("zvSetViewController");
    if (waitForRoom) {
      EXPECT_TRUE(waitIdle(*vc->view()));
    }
    return vc;
  }
  std::shared_ptr<zvLiveAssistantViewController> openHub(bool waitForRoom = true) {
    auto vc = push<zvLiveAssistantViewController>("zvLiveAssistantViewController");
    if (waitForRoom) {
      EXPECT_TRUE(waitIdle(*vc->view()));
    }
    return vc;
  }

  std::vector<std::string> stackNames() const {
    std::vector<std::string> names;
    for (const auto& vc : nav_->viewControllers()) names.push_back(vc->className());
    return names;
  }
  // The click records queued so far, as "page/event".
  static std::vector<std::string> clicks() {
    std::vector<std::string> out;
    // Each record's u is the page and p the event, read through stringValue.
    Json q = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
    if (q.is_array())
      for (auto& r : q)
        out.push_back(platform::stringValue(platform::member(r, "u")) + "/" +
                      platform::stringValue(platform::member(r, "p")));
    return out;
  }
  static bool clicked(const std::string& pageEvent) {
    auto all = clicks();
    return std::find(all.begin(), all.end(), pageEvent) != all.end();
  }
  static Json pref(const char* key) { return ZVPreferences::objectForKey(key); }
  // True only for a non-null image that compares equal to what Image::named returns for the name.
  static bool sameImage(const ui::ImagePtr& a, const char* name) { return a && a == ui::Image::named(name); }
  static ui::Color hex(const char* text) { return zv::colorWithHexString(text); }

  // 2 shifted left by 30 is 2147483648, so 2 GiB of free disk by default.
  int64_t freeDisk = int64_t{2} << 30;

 private:
  std::function<int64_t()> savedDiskSource_;
};

}  // namespace setuphome
