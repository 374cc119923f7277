// The landscape camera screen on the live road against the real peers (API simulator, danmaku
// servers, nginx with its RTMP module), with the synthetic camera and microphone: the share step
// before every start, the share panel while live, the summary, and the start-of-live reminder; snapshots of the screen live and at its end.

#include <gtest/gtest.h>


#include "account/share/recorder_share_view.h"
#include "danmaku/core/danmu_manager.h"
#include "foundation/api/session_store.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/zv_toast.h"
#include "gifts/gift_animation_view.h"
#include "gifts/zv_combo_list_view.h"
#include "live/zv_landscape_record_view_controller.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/ui/alert.h"
#include "tests/support/live/live_peers.h"
#include "tests/support/ui/ui_harness.h"

namespace ui = platform::ui;

namespace {

class LandscapeLiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
    std::string error;
    ASSERT_TRUE(peers.start(&error)) << error;
    // Three share applications are there; the streamer's share answers 2 s after it starts.
    platform::Settings::patchForTests(
        {{"services",
          {{"installed_apps", {"wxsession", "qq", "sina"}},
           {"share", {{"wxsession", {{"code", 200}, {"delay_seconds", 2}}}}}}}});
    ZVDanmuManager::resetForTests();
    ZVPreferences::setBool(true, ZVPreferenceKeys::kLandscapeRecordTipShow);
    root_ = std::make_shared<ZVBaseViewController>();
    h.show(root_);
  }
  void TearDown() override {
    ZVDanmuManager::sharedInstance()->stop();
    if (screen_ && screen_->zvRecorderManager) screen_->zvRecorderManager->disconnect();
    ZVToast::dismissAllForTests();
    ui::AlertView::dismissAllForTests();
    nav_.reset();
    screen_.reset();
    root_.reset();
    platform::dispatch::RunLoop::main().runFor(platform::dispatch::Nanos(0));
    ZVDanmuManager::resetForTests();
    peers.stop();
    platform::net::Reachability::setProbe(nullptr);
  }
  void present() {
    screen_ = std::make_shared<zvLandscapeRecordViewController>();
    // A small picture keeps the encoder cheap under the sanitizers.
    screen_->mZvVideoParam = ZVVideoParam::make(300, 320, 180, 15, 1.0f);
    nav_ = zvNavigationViewController::make(screen_);
    root_->presentViewController(nav_, false);
    h.settle();
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
    bool ok = platform::dispatch::RunLoop::main().runUntil(done, bound);
    h.settle();
    return ok;
  }
  std::string hudText() const {
    auto* hud = dynamic_cast<zv::ProgressHud*>(screen_->view()->viewWithTag(zv::kFailureHudTag));
    return hud ? hud->detailsText() : "";
  }
  bool hudUp() const { return screen_->view()->viewWithTag(zv::kProgressSpinnerTag) != nullptr; }
  bool isLive() const {
    return screen_->streamState == KRStreamStateConnected && screen_->timeStartRecorder != 0 && !hudUp();
  }
  ui::Button* liveButton() {
    auto* b = screen_->btnLive.lock().get();
    auto* hit = h.window()->hitTest(b->convertPointTo({50, 15}, nullptr));
    if (hit != b) {
      fprintf(stderr, "live button covered by %s\n", hit ? hit->className() : "nothing");
      if (auto* hud = dynamic_cast<zv::ProgressHud*>(hit)) fprintf(stderr, "hud text %s\n", hud->detailsText().c_str());
    }
    return b;
  }
  // Live, with the success toast (which covers the screen) gone.
  bool goLive() {
    if (!h.tap(liveButton()) || !waitFor([&] { return isLive(); })) return false;
    h.step(3);
    ZVToast::dismissAllForTests();
    h.settle();
    return true;
  }
  bool summaryShown() const { return screen_->view()->findKindOf("RecorderEndCountView") != nullptr; }
  size_t count(const std::string& action) const { return peers.count(action); }

  testsupport::UiHarness h;
  testsupport::LivePeers peers;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  std::shared_ptr<ZVBaseViewController> root_;
  std::shared_ptr<zvLandscapeRecordViewController> screen_;
  std::shared_ptr<zvNavigationViewController> nav_;
};


TEST_F(LandscapeLiveTest, EveryStartSharesFirstAndOnlyThenAsksForTheAddresses) {
  present();
  auto share = screen_->shareView;
  ASSERT_TRUE(share);
  EXPECT_FALSE(share->isHidden());
  // No platform chosen: the list is asked at once.
  ASSERT_TRUE(h.tap(liveButton()));
  EXPECT_TRUE(waitFor([&] { return count("get_rtmplist") == 1; }));
  ASSERT_TRUE(waitFor([&] { return isLive(); }));
  EXPECT_TRUE(share->isHidden()) << "hidden from the room's opening";
  h.step(3);
  ZVToast::dismissAllForTests();
  h.settle();

  // While connected the live button offers to stop and shares nothing.
  ASSERT_TRUE(h.tap(liveButton()));
  EXPECT_FALSE(share->isSharing());
  ASSERT_TRUE(h.pressAlertButton("关闭"));
  ASSERT_TRUE(waitFor([&] { return summaryShown(); }));
  EXPECT_FALSE(share->isHidden()) << "shown again beneath the summary";

  // A platform chosen: the list waits for the share's answer.
  screen_->view()->findKindOf("RecorderEndCountView")->removeFromSuperview();
  share->shareClick(share->btnWechat.get());
  ASSERT_EQ(share->selectedButton(), share->btnWechat.get());
  ASSERT_TRUE(h.tap(liveButton()));
  EXPECT_TRUE(share->isSharing());
  waitFor([] { return false; }, std::chrono::seconds(1));
  EXPECT_EQ(count("get_rtmplist"), 1u) << "nothing asked before the share answered";
  h.step(2);
  EXPECT_TRUE(waitFor([&] { return count("get_rtmplist") == 2; }));
}

TEST_F(LandscapeLiveTest, TheReminderComesTwoMinutesAfterConnectingAndNotAfterAnEarlyDrop) {
  present();
  ASSERT_TRUE(goLive());
  h.step(116);  // going live took 3 s
  EXPECT_EQ(count("applivecompanion/remind/query"), 0u);
  h.step(1.5);
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/query") == 1; }));
  ASSERT_TRUE(waitFor([&] { return !ui::AlertView::visibleAlertViews().empty(); }));
  auto alert = ui::AlertView::visibleAlertViews().front();
  EXPECT_EQ(alert->title(), "是否发送开播提醒？");
  EXPECT_TRUE(h.pressAlertButton("是"));
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/send") == 1; }));
  EXPECT_TRUE(waitFor([&] { return screen_->btnNotice.lock()->isHidden(); }));
  EXPECT_TRUE(waitFor([&] { return hudText() == "开播提醒发送成功"; }));
  h.step(2);  // the toast goes

  // A broadcast that drops within 120 s asks nothing.
  ASSERT_TRUE(h.tap(liveButton()));
  ASSERT_TRUE(h.pressAlertButton("关闭"));
  ASSERT_TRUE(waitFor([&] { return summaryShown(); }));
  screen_->view()->findKindOf("RecorderEndCountView")->removeFromSuperview();
  ASSERT_TRUE(goLive());
  h.step(60);
  ASSERT_TRUE(h.tap(liveButton()));
  ASSERT_TRUE(h.pressAlertButton("关闭"));
  ASSERT_TRUE(waitFor([&] { return summaryShown(); }));
  h.step(120);
  EXPECT_EQ(count("applivecompanion/remind/query"), 1u);
}

TEST_F(LandscapeLiveTest, SnapshotsLiveAndAtTheEnd) {
  present();
  ASSERT_TRUE(goLive());
  h.snapshot("live_landscape_live");
  ASSERT_TRUE(h.tap(liveButton()));
  ASSERT_TRUE(h.pressAlertButton("关闭"));
  ASSERT_TRUE(waitFor([&] { return summaryShown(); }));
  h.snapshot("live_landscape_summary");
}

}  // namespace
