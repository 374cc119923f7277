#pragma once
// A camera screen on the live road against the real peers (API simulator, danmaku servers,
// nginx with its RTMP module) with the synthetic camera and microphone, presented inside a
// navigation controller as the set-up screen does; helpers for the audience's gifts, which the
// danmaku server's scripts send in real time.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "danmaku/core/danmu_manager.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/zv_toast.h"
#include "gifts/gift_animation_view.h"
#include "gifts/zv_combo_list_view.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/store/preferences_store.h"
#include "platform/ui/alert.h"
#include "tests/gifts/gift_fixtures.h"
#include "tests/live_screens/camera_fixture.h"
#include "tests/support/live/live_peers.h"
#include "tests/support/ui/ui_harness.h"

namespace livetest {

template <class Screen>
class CameraLiveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
    std::string error;
    ASSERT_TRUE(peers.start(&error)) << error;
    ZVDanmuManager::resetForTests();
    root_ = std::make_shared<ZVBaseViewController>();
    h.show(root_);
  }
  void TearDown() override {
    ZVDanmuManager::sharedInstance()->stop();
    if (screen_ && screen_->zvRecorderManager) screen_->zvRecorderManager->disconnect();
    ZVToast::dismissAllForTests();
    platform::ui::AlertView::dismissAllForTests();
    nav_.reset();
    screen_.reset();
    root_.reset();
    platform::dispatch::RunLoop::main().runFor(platform::dispatch::Nanos(0));
    ZVDanmuManager::resetForTests();
    platform::PreferencesStore::standard()->remove(ZVPreferenceKeys::kAvatarUrl);
    peers.stop();
    platform::net::Reachability::setProbe(nullptr);
  }
  // A new screen with `param` (a small picture keeps the encoder cheap under the sanitizers).
  void present(std::shared_ptr<ZVVideoParam> param) {
    screen_ = std::make_shared<Screen>();
    screen_->mZvVideoParam = std::move(param);
    nav_ = zvNavigationViewController::make(screen_);
    root_->presentViewController(nav_, false);
    h.settle();
  }
  // Runs the main loop until the condition holds: answers and engine reports come in real time,
  // virtual time moves only to timers due meanwhile and by `bound` at most. The run loop awaits
  // work in flight only so long before it moves the clock on, so on a loaded machine the virtual
  // bound may pass first: the wait then goes on, the clock held, until `bound` has passed in real
  // time as well.
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
    return livetest::waitOnMainLoop(done, bound, [this] { h.settle(); });
  }

  // What the application holds before a screen shows gifts: the room's gift list, stored by
  // the set-up screen (the catalogue the chat view looks gifts up in), and the avatar address
  // stored at launch.
  void prepareGifts() {
    auto& store = ZVSessionStore::sharedInstance();
    ASSERT_TRUE(store.zvRoomModel() && store.zvRoomModel()->gift);
    store.setGiftList(&*store.zvRoomModel()->gift);
    platform::PreferencesStore::standard()->set(ZVPreferenceKeys::kAvatarUrl,
                                                platform::Value(peers.api().baseURL() + "avatar/"));
  }
  // Both danmaku links logged in on both sides: what the server sends from now on reaches the
  // screen.
  bool danmakuReady() {
    return giftstest::waitHeld([&] {
      return peers.danmaku().loggedInClients(sim::DanmakuLink::Main) == 1 &&
             peers.danmaku().loggedInClients(sim::DanmakuLink::Group) == 1 &&
             ZVDanmuManager::sharedInstance()->isLoggedIn();
    });
  }
  static platform::Json scriptFile(const std::string& name) {
    std::ifstream file(std::string(ZV_RESOURCES_DIR) + "/sim/" + name);
    return platform::Json::parse(file, nullptr, false);
  }
  // The combo rows the list's model holds: sender and count.
  static std::map<std::string, int> rows(zvComboListView& list) {
    std::map<std::string, int> out;
    for (const auto& g : list.listModel()->giftArray())
      if (g) out[g->senderName.value_or("")] = g->hits;
    return out;
  }
  static bool flying(GiftAnimationView& effects, const std::shared_ptr<platform::ui::ImageView>& v) {
    return v && v->superview() == &effects;
  }
  // Log lines that begin with `prefix`.
  int logCount(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : peers.logLines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  testsupport::UiHarness h;
  testsupport::LivePeers peers;
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<zvNavigationViewController> nav_;

 private:
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  std::shared_ptr<ZVBaseViewController> root_;
};

}  // namespace livetest
