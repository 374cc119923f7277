// The landscape camera screen on the live road against the real peers (API simulator, danmaku
// servers, nginx with its RTMP module), with the synthetic camera and microphone: the share step
// before every start, the share panel while live, the summary, the start-of-live reminder and
// the audience's gifts; snapshots of the screen live, with gifts and at its end.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "account/share/recorder_share_view.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "live/zv_landscape_record_view_controller.h"
#include "platform/dispatch/clock.h"
#include "platform/ui/finders.h"
#include "tests/live_screens/camera_live_fixture.h"

namespace ui = platform::ui;

namespace {

class LandscapeLiveTest : public livetest::CameraLiveFixture<zvLandscapeRecordViewController> {
 protected:
  void SetUp() override {
    CameraLiveFixture::SetUp();
    // Three share applications are there; the streamer's share answers 2 s after it starts.
    platform::Settings::patchForTests(
        {{"services",
          {{"installed_apps", {"wxsession", "qq", "sina"}},
           {"share", {{"wxsession", {{"code", 200}, {"delay_seconds", 2}}}}}}}});
    ZVPreferences::setBool(true, ZVPreferenceKeys::kLandscapeRecordTipShow);
  }
  void present() { CameraLiveFixture::present(ZVVideoParam::make(300, 320, 180, 15, 1.0f)); }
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
  zvComboListView* comboList() const {
    auto controls = screen_->controlView.lock();
    return dynamic_cast<zvComboListView*>(controls->findKindOf("zvComboListView"));
  }
  GiftAnimationView* effects() const {
    auto controls = screen_->controlView.lock();
    auto* c = dynamic_cast<GiftEffectContainerView*>(controls->findKindOf("GiftEffectContainerView"));
    return c ? c->viewGiftAnimation().get() : nullptr;
  }
  std::map<std::string, int> rows() const {
    return comboList() ? CameraLiveFixture::rows(*comboList()) : std::map<std::string, int>{};
  }
  // The banners in the rows, by sender.
  std::map<std::string, zvGiftComboView*> banners() const {
    std::map<std::string, zvGiftComboView*> out;
    if (auto* c = comboList())
      for (const auto& b : c->arrayComboView())
        if (b) out[b->senderName()] = b.get();
    return out;
  }
  // Names of the gifts waiting for (or playing) their effect.
  std::vector<std::string> effectQueue() const {
    std::vector<std::string> out;
    if (auto* e = effects())
      for (const auto& g : e->arrayGift()) out.push_back(zvShown(g->giftModel->name).str());
    return out;
  }
  bool flying(const std::shared_ptr<ui::ImageView>& v) const {
    return effects() && CameraLiveFixture::flying(*effects(), v);
  }
  bool summaryShown() const { return screen_->view()->findKindOf("RecorderEndCountView") != nullptr; }
  size_t count(const std::string& action) const { return peers.count(action); }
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
  // A second press meanwhile is ignored: it would end the pending share and start twice.
  ASSERT_TRUE(h.tap(liveButton()));
  EXPECT_TRUE(share->isSharing());
  EXPECT_FALSE(hudUp()) << "no start before the share answered";
  h.step(2);
  EXPECT_TRUE(waitFor([&] { return count("get_rtmplist") == 2; }));
  ASSERT_TRUE(waitFor([&] { return isLive(); }));
  h.step(3);
  EXPECT_FALSE(share->isSharing());
  EXPECT_EQ(count("get_rtmplist"), 2u);
}

TEST_F(LandscapeLiveTest, TheReminderComesTwoMinutesAfterConnectingAndNotAfterAnEarlyDrop) {
  present();
  ASSERT_TRUE(goLive());
  // The reminder counts from the connection, which the room's opening follows at once; going live
  // took however much virtual time this machine's speed gave it (the toast's 3 s at least).
  const double sinceLive = platform::dispatch::wallNow() - screen_->timeStartRecorder;
  ASSERT_LT(sinceLive, 119);
  h.step(119 - sinceLive);
  EXPECT_EQ(count("applivecompanion/remind/query"), 0u);
  h.step(1.5);
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/query") == 1; }));
  ASSERT_TRUE(waitFor([&] { return ui::frontAlert(*h.window()) != nullptr; }));
  EXPECT_TRUE(ui::findLabel(*ui::frontAlert(*h.window()), "是否发送开播提醒？"));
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

// The reminder's question is about the broadcast on air: when that broadcast ends under it (the
// platform closes the room, the streamer stops), the question goes unanswered and nothing is sent.
TEST_F(LandscapeLiveTest, AReminderOfABroadcastThatEndedIsNeitherLeftUpNorSent) {
  present();
  const auto reminderUp = [&] {
    return ui::findLabel(*h.window(), ZVStartLiveReminder::kAlertTitle) != nullptr;
  };
  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"the platform closed the room", [&] { screen_->danmuNoticationCloseRoom(2, "房间被超管关闭"); }},
      // The question covers the stop button; the window's close asks over it.
      {"the streamer closed the window and answered 关闭",
       [&] {
         ASSERT_TRUE(screen_->stopForQuit(true, [](const std::string&) {}));
         h.settle();
         ASSERT_TRUE(h.pressAlertButton("关闭"));
       }},
  };
  size_t queries = 0;
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    ASSERT_TRUE(goLive());
    h.step(ZVStartLiveReminder::kDelaySeconds + 1);
    ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/query") == queries + 1; }));
    ++queries;
    ASSERT_TRUE(waitFor(reminderUp));
    ending.end();
    h.step(1.5);
    ASSERT_TRUE(waitFor([&] { return summaryShown(); }));
    EXPECT_FALSE(reminderUp());
    EXPECT_FALSE(h.pressAlertButton("是"));
    // Even an answer given to an alert that stayed would not send it for the ended broadcast.
    screen_->reminder->alertViewClickedButtonAtIndex(0);
    h.settle();
    while (h.pressAlertButton("确定")) h.settle();
    screen_->view()->findKindOf("RecorderEndCountView")->removeFromSuperview();
  }
  // A platform answer that comes after the end asks nothing.
  screen_->reminder->adjustNoticeStatus();
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/query") == queries + 1; }));
  h.step(2);
  EXPECT_FALSE(reminderUp());
  EXPECT_EQ(count("applivecompanion/remind/send"), 0u);
}

TEST_F(LandscapeLiveTest, TheRoomsGiftsBecomeBannersAndOnlyEffectKindsFly) {
  prepareGifts();
  present();
  ASSERT_TRUE(goLive());
  ASSERT_TRUE(danmakuReady());
  // The room's script, gifts only, without its pauses.
  platform::Json gifts = platform::Json::array();
  int at = 0;
  const platform::Json script = scriptFile("room_script.json");
  for (auto m : script["messages"]) {
    if (m["type"] != "dgb" && m["type"] != "dgn") continue;
    m["at_ms"] = at += 100;
    gifts.push_back(m);
  }
  ASSERT_EQ(gifts.size(), 4u);
  ASSERT_TRUE(peers.danmaku().playScript({{"loop", false}, {"messages", gifts}}));
  // The plane notice comes last.
  ASSERT_TRUE(giftstest::waitHeld([&] { return rows().count("夜航船"); })) << rows().size() << " rows";
  // Gift 1 (ef 0) twice from one sender: one banner counting 2, and no effect.
  EXPECT_EQ(rows(), (std::map<std::string, int>{{"听风的鱼", 2}, {"小满", 1}, {"夜航船", 1}}));
  EXPECT_EQ(banners().size(), 3u);
  EXPECT_EQ(effectQueue(), (std::vector<std::string>{"火箭", "飞机"}));

  // The rocket (ef 1), then the plane (ef 2), in the landscape variants.
  ASSERT_TRUE(giftstest::waitHeld([&] { return flying(effects()->rocketView()); }));
  h.step(2.6);
  ASSERT_TRUE(giftstest::waitHeld([&] { return flying(effects()->planeView()); }));
  h.step(3.4);
  EXPECT_TRUE(effects()->arrayGift().empty());
  EXPECT_EQ(logCount("火箭动画 横屏"), 1);
  EXPECT_EQ(logCount("飞机动画 横屏"), 1);
  EXPECT_EQ(logCount("火箭动画 竖屏") + logCount("飞机动画 竖屏"), 0);
}

TEST_F(LandscapeLiveTest, GiftScriptPlaysBannersRocketAndPlaneOverThePicture) {
  prepareGifts();
  present();
  ASSERT_TRUE(goLive());
  ASSERT_TRUE(danmakuReady());
  ASSERT_TRUE(peers.danmaku().playScript(scriptFile("gift_script.json")));
  // 远山's second rocket is the last gift.
  ASSERT_TRUE(giftstest::waitHeld([&] { return rows()["远山"] == 2; })) << rows().size() << " rows";
  // Every sender got a banner except the one whose free gift came while three paid ones held
  // the rows (a replaced banner stays fading out while time is held).
  std::set<std::string> built;
  for (const auto& v : comboList()->subviews())
    if (auto* b = dynamic_cast<zvGiftComboView*>(v.get())) built.insert(b->senderName());
  EXPECT_EQ(built, (std::set<std::string>{"听风的鱼", "夜航船", "小满", "远山", "青禾"}));
  // The long layout: rows stacked upwards, backgrounds by value.
  auto shown = banners();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    if (!comboList()->arrayComboView()[i]) continue;
    EXPECT_EQ(comboList()->arrayComboView()[i]->frame().y(), 54.0 - 54.0 * static_cast<double>(i)) << i;
  }
  EXPECT_FALSE(comboList()->isShort());
  ASSERT_TRUE(shown.count("远山"));
  EXPECT_EQ(shown["远山"]->giftBackground(), "bg_rocket_gift");
  EXPECT_EQ(effectQueue(), (std::vector<std::string>{"飞机", "火箭", "小火箭", "火箭"}));

  // The plane first, with the compact banner; the counts have shrunk into place.
  ASSERT_TRUE(giftstest::waitHeld([&] { return flying(effects()->planeView()); }));
  h.step(1.0);
  auto compact = effects()->landscapeSenderView();
  ASSERT_TRUE(compact);
  EXPECT_FALSE(compact->isHidden());
  EXPECT_EQ(compact->labelSender()->text(), "小满");
  EXPECT_EQ(compact->labelContent()->text(), "送出飞机");
  EXPECT_TRUE(effects()->senderView() == nullptr || effects()->senderView()->isHidden());
  h.snapshot("live_landscape_gifts_plane");

  // Then 远山's rocket.
  h.step(2.4);
  ASSERT_TRUE(giftstest::waitHeld([&] { return flying(effects()->rocketView()); }));
  h.step(1.0);
  EXPECT_EQ(compact->labelSender()->text(), "远山");
  EXPECT_EQ(compact->labelContent()->text(), "送出火箭");
  h.snapshot("live_landscape_gifts_rocket");

  // The rocket without frames is left out; the second rocket flies with the kept frames.
  h.step(1.6);
  EXPECT_TRUE(flying(effects()->rocketView()));
  EXPECT_EQ(effects()->arrayGift().size(), 1u);
  h.step(2.6);
  EXPECT_TRUE(effects()->arrayGift().empty());
  EXPECT_EQ(logCount("gift effect of \"小火箭\" left out"), 1);
  EXPECT_EQ(logCount("飞机动画 横屏"), 1);
  EXPECT_EQ(logCount("火箭动画 横屏"), 3);
  for (const char* id : {"2", "3"})
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(peers.api().pictureDownloads(std::string("pic/effect/") + id + "_" + std::to_string(n) + ".png"), 1)
          << id << n;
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
