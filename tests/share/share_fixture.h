#pragma once
// The share panel's world against the simulator in virtual time: the streamer signed in with a
// room, the Weibo open API of the simulator, the share service's installed applications and
// end-of-share reports set per test, and an owner screen on the window that the panel sits on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/share/recorder_share_view.h"
#include "account/share/zv_share_manager.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "platform/base/log.h"
#include "platform/services/journal.h"
#include "platform/services/share_service.h"
#include "platform/store/preferences_store.h"
#include "tests/support/ui/sim_screen_test.h"

namespace sharetest {

using Json = platform::Json;
using platform::services::ShareService;

inline constexpr const char* kWeiboPath = "weibo/2/statuses/update.json";

// A screen that owns panels: the landscape camera screen's part in this.
class ShareOwnerStandIn : public ZVBaseViewController {
  PLATFORM_CLASS(ShareOwnerStandIn, ZVBaseViewController)
};

class ShareTest : public testsupport::SimScreenTest {
 protected:
  ShareTest() : SimScreenTest(true) {}

  void SetUp() override {
    SimScreenTest::SetUp();
    patch(Json::object());
    // The data folder is the test program's: what an earlier test stored goes first.
    for (const char* key : {ZVPreferenceKeys::kShareSelectedButtonTag, ZVPreferenceKeys::kShareIsSinaButtonSelected,
                            ZVPreferenceKeys::kPushClickData, ZVPreferenceKeys::kPushClickLock})
      ZVPreferences::removeObjectForKey(key);
    ShareService::shared().resetForTests();
    platform::services::clearJournal();
    ZVShareManager::sharedInstance().resetForTests();

    const Json simRoom = sim_->room("anchor");
    room = std::make_shared<ZVRoomModel>();
    room->room_id = zv::received::Id(simRoom["room_id"].get<std::string>());
    room->room_name = zv::received::shown(simRoom["room_name"].get<std::string>(), zv::received::Field::Broadcast);
    room->room_src = simRoom["room_src"].get<std::string>();
    room->url = simRoom["url"].get<std::string>();
    ZVSessionStore::sharedInstance().setZvRoomModel(room);
    ZVSessionStore::sharedInstance().userModel()->nickname = zv::received::Id("小舟");

    owner = std::make_shared<ShareOwnerStandIn>();
    nav_->pushViewController(owner, false);
    h.settle();
  }

  void TearDown() override {
    panels.clear();
    owner.reset();
    platform::setLogSink(nullptr);
    ShareService::shared().resetForTests();
    ZVShareManager::sharedInstance().resetForTests();
    SimScreenTest::TearDown();
  }

  // Settings on top of the fixture's (each patch merges into the last; null drops a key): the
  // simulator as API and Weibo host, a secure folder of the test's own, nothing installed.
  void patch(const Json& p) {
    if (!patched_) {
      patched_ = true;
      platform::Settings::patchForTests(Json{{"api", {{"base_url", sim_->baseURL()}}},
                                             {"store", {{"secure_dir", root_ + "/keep"}}},
                                             {"sim", {{"api", {{"time_tolerance_seconds", 0}}}}},
                                             {"share", {{"weibo_api_base", sim_->baseURL() + "weibo/"}}},
                                             {"services", {{"installed_apps", Json::array()}}}});
    }
    platform::Settings::patchForTests(p);
  }
  void install(std::vector<std::string> apps) { patch(Json{{"services", {{"installed_apps", apps}}}}); }
  // What the share service reports at the end of an interactive share of the platform.
  void reportShare(const std::string& platform, const Json& script) {
    patch(Json{{"services", {{"share", {{platform, nullptr}}}}}});
    patch(Json{{"services", {{"share", {{platform, script}}}}}});
  }
  void weiboLoginAnswers(int code, const std::string& token) {
    patch(Json{{"services", {{"login", {{"sina", {{"code", code}, {"access_token", token}}}}}}}});
  }

  // A new panel on the owner's view, as the landscape camera screen places it.
  std::shared_ptr<RecorderShareView> loadPanel() {
    auto panel = RecorderShareView::loadFromNibInViewController(owner.get());
    panel->setFrame(platform::ui::Rect(20, 120, 250, 90));
    owner->view()->addSubview(panel);
    panels.push_back(panel);
    h.settle();
    return panel;
  }

  static Json pref(const char* key) { return ZVPreferences::objectForKey(key); }
  static std::vector<platform::services::JournalEntry> calls(const std::string& call) {
    std::vector<platform::services::JournalEntry> out;
    for (const auto& e : platform::services::journalOf("share"))
      if (e.call == call) out.push_back(e);
    return out;
  }
  std::string expectedLink() const {
    return "http://www.zvlive.local/room/share" + *room->url + "?fromuid=" + uid_;
  }
  std::string expectedText() const { return "【小舟】正在岚舟直播间【" + room->room_id->forSending() + "】开播了～快来围观吧"; }

  std::shared_ptr<ZVRoomModel> room;
  std::shared_ptr<ShareOwnerStandIn> owner;
  std::vector<std::shared_ptr<RecorderShareView>> panels;
  bool patched_ = false;
};

}  // namespace sharetest
