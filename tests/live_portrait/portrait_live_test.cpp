// The portrait camera screen going live from its start panel against the real peers (API
// simulator, danmaku servers, nginx) with the synthetic camera and microphone: the panel's
// cover and category checks, the category save before the push, the count-down, the rank lists
// from the danmaku server, the input bar, the camera switch, the reminder and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "danmaku/chat/zv_chat_view.h"
#include "danmaku/core/danmu_manager.h"
#include "foundation/api/click_log.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "foundation/ui/zv_toast.h"
#include "gifts/zv_combo_list_view.h"
#include "gifts/zv_portrait_rank_list.h"
#include "gifts/zv_rank_day_icon_list_view.h"
#include "live/live_count_down_view.h"
#include "live/zv_portrait_play_end_view.h"
#include "live/zv_portrait_record_view_controller.h"
#include "live/zv_zan_view.h"
#include "platform/dispatch/run_loop.h"
#include "platform/net/reachability.h"
#include "platform/ui/alert.h"
#include "platform/ui/finders.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/popup.h"
#include "tests/support/live/live_peers.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;
using platform::Json;
using Panel = PortraitCameraLiveSetView;

using platform::ui::findKind;

class PortraitLiveTest : public ::testing::Test {
 protected:
  // The first chip the simulator offers ("聊天").
  static constexpr const char* kFirstTagId = "21";

  void SetUp() override {
    probe_ = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe_);
    std::string error;
    ASSERT_TRUE(peers.start(&error)) << error;
    peers.prepareCameraStart();
    ZVDanmuManager::resetForTests();
    ZVClickLog::initClickDataWhenAppDidFinishLaunching();
    ZVPreferences::setBool(true, zvPortraitRecordViewController::kTipShownKey);
    root_ = std::make_shared<ZVBaseViewController>();
    h.show(root_);
  }
  void TearDown() override {
    ZVDanmuManager::sharedInstance()->stop();
    if (screen && screen->zvRecorderManager) screen->zvRecorderManager->disconnect();
    ZVToast::dismissAllForTests();
    AlertView::dismissAllForTests();
    Keyboard::shared().resetForTests();
    closeScreen();
    root_.reset();
    ZVDanmuManager::resetForTests();
    peers.stop();
    platform::net::Reachability::setProbe(nullptr);
  }
  // The screen as the set-up screen presents it. Answered: waits for the panel's cover status
  // and chips; Shown: lays out (which lets the answers in); Loaded: neither, the panel's
  // requests are still out.
  enum class Wait { Answered, Shown, Loaded };
  std::shared_ptr<zvPortraitRecordViewController> present(Wait wait = Wait::Answered) {
    auto vc = std::make_shared<zvPortraitRecordViewController>();
    vc->mZvVideoParam = ZVVideoParam::make(300, 240, 320, 15, 1.0f);
    nav_ = zvNavigationViewController::make(vc);
    root_->presentViewController(nav_, false);
    screen = vc;
    if (wait == Wait::Loaded) return vc;
    h.settle();
    if (wait == Wait::Answered) {
      EXPECT_TRUE(waitFor([&] { return panel().requestedCoverStatus != Panel::kCoverRequesting; }));
      EXPECT_TRUE(waitFor([&] { return panel().portraitLiveCategoryCollectionView->selectedPortraitLiveCategoryID.has_value(); }));
    }
    return vc;
  }
  void closeScreen() {
    if (nav_) root_->dismissViewController(false);
    screen.reset();
    nav_.reset();
    platform::dispatch::RunLoop::main().runFor(platform::dispatch::Nanos(0));
    ZVToast::dismissAllForTests();
  }
  Panel& panel() { return *screen->portraitCameraLiveSetView; }
  bool pressStart() { return h.tap(panel().startLiveButton.get()); }
  // Steps the clock until no text overlay covers the view (each goes within a few seconds).
  bool waitForNoHud(View& view) {
    for (int i = 0; i < 20 && view.viewWithTag(zv::kFailureHudTag); ++i) h.step(0.5);
    return view.viewWithTag(zv::kFailureHudTag) == nullptr;
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30)) {
    bool ok = platform::dispatch::RunLoop::main().runUntil(done, bound);
    h.settle();
    return ok;
  }
  bool shows(const std::string& text) {
    auto texts = h.visibleTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::string lastParam(const std::string& action, const std::string& key) const {
    auto all = peers.api().requestsFor(action);
    return all.empty() ? std::string("<none>") : all.back().param(key);
  }
  bool received(const std::string& part) const {
    for (const auto& text : peers.danmaku().received(sim::DanmakuLink::Main))
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  static int clicks(const std::string& event) {
    platform::Json q = ZVPreferences::objectForKey(ZVPreferenceKeys::kPushClickData);
    int n = 0;
    if (q.is_array())
      for (const auto& r : q) n += r.dump().find("\"" + event + "\"") != std::string::npos;
    return n;
  }
  // The start went nowhere: no engine, no set-up, no spinner, no room, the panel still up.
  void expectNothingStarted(zvPortraitRecordViewController& vc) {
    EXPECT_FALSE(vc.zvRecorderManager);
    EXPECT_FALSE(vc.didDeferredSetUp());
    EXPECT_EQ(vc.view()->viewWithTag(zv::kProgressSpinnerTag), nullptr);
    EXPECT_EQ(peers.count("start_liveroom"), 0u);
    ASSERT_TRUE(vc.portraitCameraLiveSetView);
    EXPECT_EQ(vc.portraitCameraLiveSetView->superview(), vc.view());
    EXPECT_FALSE(vc.portraitCameraLiveSetView->isHidden());
  }

  testsupport::UiHarness h;
  testsupport::LivePeers peers;
  std::shared_ptr<zvPortraitRecordViewController> screen;

 private:
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe_;
  std::shared_ptr<ZVBaseViewController> root_;
  std::shared_ptr<zvNavigationViewController> nav_;
};

TEST_F(PortraitLiveTest, NoCategoryKeepsThePanelAndStartsNothing) {
  peers.api().setPortraitCategories(Json::array());
  auto vc = present(Wait::Shown);
  ASSERT_TRUE(waitFor([&] { return panel().requestedCoverStatus == Panel::kCoverAnswered; }));
  ASSERT_TRUE(pressStart());
  ASSERT_TRUE(waitFor([&] { return shows("尚未选择竖屏直播分类"); }));
  expectNothingStarted(*vc);
  EXPECT_EQ(peers.count("applivecompanion/updateVerticalCate"), 0u);
  // The panel's press and the live button's own record.
  EXPECT_EQ(clicks("p_camera_startlive"), 2);
}

// The cover's review state decides whether the start goes on to the address list; the list is
// refused here so that nothing goes further.
TEST_F(PortraitLiveTest, CoverStatusDecidesWhetherTheStartGoesOn) {
  struct Case {
    int status;
    bool goesOn;
  };
  zvsim::ApiFault noList;
  noList.error = 1;
  noList.msg = "暂无可用线路";
  noList.times = -1;
  peers.api().setFault("get_rtmplist", noList);
  for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.status);
    peers.api().clearRequests();
    peers.api().setCoverStatus(testsupport::LivePeers::kUser, c.status);
    auto vc = present();
    ASSERT_TRUE(pressStart());
    if (c.goesOn) {
      ASSERT_TRUE(waitFor([&] { return shows("暂无可用线路"); }));
      EXPECT_EQ(peers.count("get_rtmplist"), 1u);
    } else {
      ASSERT_TRUE(waitFor([&] { return shows("请先设置直播封面"); }));
      h.step(0.5);
      EXPECT_EQ(peers.count("get_rtmplist"), 0u);
    }
    expectNothingStarted(*vc);
    closeScreen();
  }
}

TEST_F(PortraitLiveTest, StartWaitsForASlowCoverStatusAndASecondPressWithinASecondDoesNothing) {
  zvsim::ApiFault slow;
  slow.delayMs = 1500;
  peers.api().setFault("applivecompanion/getAppCoverImageStatus", slow);
  zvsim::ApiFault noList;
  noList.error = 1;
  noList.msg = "暂无可用线路";
  noList.times = -1;
  peers.api().setFault("get_rtmplist", noList);
  // Pressed while the answer is out (a tap would lay out first, which waits for it).
  auto vc = present(Wait::Loaded);
  ASSERT_EQ(panel().requestedCoverStatus, Panel::kCoverRequesting);
  panel().startLiveButton->sendActions(TouchUpInside);
  auto* hud = dynamic_cast<zv::ProgressHud*>(panel().viewWithTag(zv::kFailureHudTag));
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->detailsText(), "请等待直播封面请求成功后再点击");
  EXPECT_FALSE(panel().startLiveButton->isEnabled());

  // Laying out waits for the answer without moving the clock: still within the second, the
  // button takes no press.
  h.settle();
  ASSERT_EQ(panel().requestedCoverStatus, Panel::kCoverAnswered);
  h.tap(panel().startLiveButton.get());
  EXPECT_EQ(peers.count("get_rtmplist"), 0u);
  EXPECT_EQ(clicks("p_camera_startlive"), 1);

  h.step(1.0);
  ASSERT_TRUE(panel().startLiveButton->isEnabled());
  ASSERT_TRUE(waitForNoHud(panel()));
  ASSERT_TRUE(pressStart());
  h.tap(panel().startLiveButton.get());
  ASSERT_TRUE(waitFor([&] { return peers.count("get_rtmplist") == 1; }));
  ASSERT_TRUE(waitFor([&] { return shows("暂无可用线路"); }));
  h.step(0.5);
  EXPECT_EQ(peers.count("get_rtmplist"), 1u);
  expectNothingStarted(*vc);
}

TEST_F(PortraitLiveTest, FailedSaveKeepsThePanelAndStartsNothing) {
  zvsim::ApiFault refused;
  refused.error = 214;
  refused.msg = "分类保存失败";
  peers.api().setFault("applivecompanion/updateVerticalCate", refused);
  auto vc = present();
  ASSERT_TRUE(pressStart());
  ASSERT_TRUE(waitFor([&] { return shows("分类保存失败"); }));
  EXPECT_EQ(peers.count("applivecompanion/updateVerticalCate"), 1u);
  EXPECT_EQ(lastParam("applivecompanion/updateVerticalCate", "cateId"), kFirstTagId);
  expectNothingStarted(*vc);
}

TEST_F(PortraitLiveTest, FailedStartThenSecondStartBuildsNothingTwice) {
  peers.setRtmpList({{"1", peers.deadURL()}});
  auto vc = present();
  ASSERT_TRUE(pressStart());
  ASSERT_TRUE(waitFor([&] {
    auto* hud = dynamic_cast<zv::ProgressHud*>(vc->view()->viewWithTag(zv::kFailureHudTag));
    return hud && hud->detailsText() == BaseRecordViewController::kRtmpUnusableText;
  }));
  EXPECT_EQ(peers.count("applivecompanion/updateVerticalCate"), 1u);
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return vc->liveEndView() != nullptr; }));
  auto engine = vc->zvRecorderManager;
  auto overlay = vc->broadcastDmView;
  ASSERT_TRUE(engine);
  ASSERT_TRUE(vc->portraitCameraLiveSetView);
  vc->liveEndView()->removeFromSuperview();
  peers.setRtmpList({{"1", peers.pushURL()}});
  ASSERT_TRUE(waitForNoHud(*vc->view()));
  ASSERT_TRUE(pressStart());
  ASSERT_TRUE(waitFor([&] { return vc->streamState == KRStreamStateConnected; }));
  EXPECT_EQ(peers.count("applivecompanion/updateVerticalCate"), 2u);
  EXPECT_EQ(vc->zvRecorderManager, engine);
  EXPECT_EQ(vc->broadcastDmView, overlay);
  size_t systems = 0;
  for (const auto& sub : vc->controlView.lock()->subviews()) systems += sub->isKindOf("ZVSystemBroadcastView");
  EXPECT_EQ(systems, 1u);
}

TEST_F(PortraitLiveTest, GoesLiveWithCountDownRanksAndDanmaku) {
  auto vc = present();
  ASSERT_TRUE(waitFor([&] { return !panel().updateCoverView->isHidden(); }));
  EXPECT_TRUE(vc->controlView.lock()->isHidden());
  h.snapshot("live_portrait_start_panel");

  ASSERT_TRUE(pressStart());
  ASSERT_TRUE(waitFor([&] { return vc->streamState == KRStreamStateConnected && vc->timeStartRecorder != 0; }));
  EXPECT_EQ(peers.count("applivecompanion/updateVerticalCate"), 1u);
  EXPECT_EQ(lastParam("applivecompanion/updateVerticalCate", "cateId"), kFirstTagId);
  EXPECT_EQ(peers.api().portraitCategory(testsupport::LivePeers::kUser), kFirstTagId);
  EXPECT_TRUE(vc->isPortraitCameraLive);
  EXPECT_FALSE(vc->controlView.lock()->isHidden());
  EXPECT_FALSE(vc->portraitCameraLiveSetView);
  EXPECT_TRUE(vc->reminder->timerNotice.isValid());
  ASSERT_TRUE(waitFor([&] { return peers.count("start_liveroom") == 1; }));
  EXPECT_EQ(lastParam("start_liveroom", "is_vertical"), "1");
  EXPECT_EQ(lastParam("start_liveroom", "cate_id"), kFirstTagId);

  // The count-down plays instead of the success toast.
  ASSERT_TRUE(waitFor([&] { return findKind<LiveCountDownView>(*vc->view()) != nullptr; }));
  EXPECT_FALSE(shows("开启直播成功"));
  h.snapshot("live_portrait_count_down_live");
  h.step(3.5);
  EXPECT_FALSE(findKind<LiveCountDownView>(*vc->view()));

  // The danmaku connection: rank lists asked with kind 2, the button shown, the lists kept;
  // every login asks again.
  ASSERT_TRUE(waitFor([&] { return vc->hasRankLists; }));
  auto rankAsks = [&] {
    std::vector<std::string> asks;
    for (const auto& text : peers.danmaku().received(sim::DanmakuLink::Main))
      if (text.find("type@=qrl/") != std::string::npos) asks.push_back(text);
    return asks;
  };
  ASSERT_EQ(rankAsks().size(), 1u);
  EXPECT_NE(rankAsks()[0].find("et@=2/"), std::string::npos) << rankAsks()[0];
  EXPECT_FALSE(vc->btnContributeList()->isHidden());
  EXPECT_TRUE(vc->viewZan()->isRunning());
  EXPECT_EQ(vc->arrayRankWeek.size(), 1u);
  EXPECT_EQ(vc->arrayRankTotal.size(), 1u);
  ASSERT_GT(peers.danmaku().closeClients(sim::DanmakuLink::Main), 0);
  ASSERT_TRUE(waitFor([&] { return rankAsks().size() == 2; }));
  EXPECT_NE(rankAsks()[1].find("et@=2/"), std::string::npos) << rankAsks()[1];
  ASSERT_TRUE(waitFor([&] { return vc->viewZan()->isRunning(); }));
  EXPECT_FALSE(vc->btnContributeList()->isHidden());

  // The room's traffic: chat, a paid line for the overlay, a week-rank rise for the banner and
  // the audience for the balloons.
  Json script = {{"loop", false},
                 {"messages",
                  Json::array({
                      {{"at_ms", 0}, {"type", "chatmsg"},
                       {"fields", {{"txt", "主播晚上好！"}, {"uid", "2001"}, {"nn", "听风的鱼"}, {"col", 0}, {"rg", 1},
                                   {"pg", 1}, {"cmt", 0}, {"level", 6}, {"cid", "c1"}, {"ic", "avatar/2001"}}}},
                      {{"at_ms", 50}, {"type", "chatmsg"},
                       {"fields", {{"txt", "这条是付费弹幕"}, {"uid", "2003"}, {"nn", "小满"}, {"col", 1}, {"rg", 1},
                                   {"pg", 1}, {"cmt", 3}, {"level", 3}, {"cid", "c2"}, {"ic", "avatar/2003"}}}},
                      {{"at_ms", 100}, {"type", "rankup"},
                       {"fields", {{"rkt", 1}, {"nk", "听风的鱼"}, {"uid", "2001"}, {"rn", "周榜第3"}}}},
                      {{"at_ms", 150}, {"link", "main"}, {"type", "keeplive"}, {"fields", {{"uc", "30000"}}}},
                  })}};
  std::string error;
  ASSERT_TRUE(peers.danmaku().playScript(script, &error)) << error;
  ASSERT_TRUE(waitFor([&] { return vc->viewZan()->userCount == 30000; }));

  // The gift script: combos of catalogue gifts, then rank lists with 31 day entries, of which
  // the strip shows 30.
  std::ifstream file(std::string(ZV_RESOURCES_DIR) + "/sim/gift_script.json");
  std::stringstream giftScript;
  giftScript << file.rdbuf();
  ASSERT_TRUE(peers.danmaku().playScriptText(giftScript.str(), &error)) << error;
  ASSERT_TRUE(waitFor([&] { return vc->arrayRankDay.size() == 31; }));
  EXPECT_EQ(vc->arrayRankWeek.size(), 5u);
  EXPECT_EQ(vc->arrayRankTotal.size(), 4u);
  EXPECT_EQ(vc->viewRankIconList()->rankDayData().size(), ZVRankDayIconListView::kMaxEntries);
  EXPECT_EQ(vc->viewRankIconList()->collectionView()->numberOfItems(0), 30);
  EXPECT_EQ(vc->viewRank()->arrayWeekRank().size(), 5u);
  EXPECT_EQ(vc->viewRank()->arryTotalRank().size(), 4u);
  // The gifts went to the short banners at their fixed place.
  EXPECT_FALSE(vc->comboListView()->subviews().empty());
  EXPECT_EQ(vc->comboListView()->frame(), Rect(0, 287, 300, 122));

  // A line from the input bar reaches the server.
  bool told = false;
  vc->dmDidSend("大家好", [&](bool ok) { told = ok; });
  EXPECT_TRUE(told);
  ASSERT_TRUE(waitFor([&] { return received("大家好"); }));
  EXPECT_EQ(clicks("p_camera_senddanmu"), 1);
  vc->viewZan()->random().seed(7);
  h.step(1.5);
  h.snapshot("live_portrait_live_chat");

  // A chat row tapped on the live screen opens its popup; a report from there reaches the server.
  {
    auto chat = vc->chatView.lock();
    ASSERT_TRUE(chat);
    int row = -1;
    for (size_t i = 0; i < chat->arrayDanmuModel.size(); ++i)
      if (chat->arrayDanmuModel[i]->content == "主播晚上好！") row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    chat->tableView->scrollToRow(IndexPath{0, row}, ScrollPosition::Middle, false);
    h.settle();
    auto cell = chat->tableView->cellForRow(IndexPath{0, row});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(h.tap(cell.get()));
    h.step(0.5);
    ASSERT_TRUE(h.tapButton("举报"));
    h.step(0.5);
    ASSERT_TRUE(h.alert());
    EXPECT_EQ(h.alert()->message(), "是否举报[听风的鱼]发送的弹幕:[主播晚上好！]?");
    ASSERT_TRUE(h.pressAlertButton("举报"));
    ASSERT_TRUE(h.alert());
    EXPECT_EQ(h.alert()->alertTitle(), "您已成功举报弹幕");
    ASSERT_TRUE(h.pressAlertButton("确定"));
    ASSERT_TRUE(waitFor([&] { return received("type@=chatmsgrep/"); }));
    EXPECT_TRUE(received("chatmsgid@=c1/"));
    h.step(0.5);
  }

  // The contribution list opens over the screen with the kept lists.
  ASSERT_TRUE(h.tap(vc->btnContributeList().get()));
  h.step(1);
  EXPECT_EQ(vc->viewRank()->superview(), vc->view());
  EXPECT_EQ(clicks("p_camera_contributelist"), 1);
  h.snapshot("live_portrait_rank_popup");
  h.window()->cancelFront();  // Escape on a desktop: as its close control
  h.step(1);
  EXPECT_EQ(vc->viewRank()->superview(), nullptr);

  // The keyboard raised over the live screen.
  vc->startInput();
  h.step(0.5);
  ASSERT_TRUE(Keyboard::shared().isVisible());
  EXPECT_LT(vc->controlView.lock()->frame().y(), 0);
  h.snapshot("live_portrait_keyboard");
  vc->dmInputBar->dismiss();
  h.step(0.5);

  // Camera switch: the back camera has a torch, so the flash button shows and the reminder
  // moves 54 points left; back on the front camera both return. The clicks name the camera now
  // in use.
  auto flash = vc->btnFlash.lock();
  auto notice = vc->btnNotice.lock();
  ASSERT_TRUE(flash->isHidden());
  const double noticeX = notice->frame().x();
  ASSERT_TRUE(h.tap(vc->btnSwitchCamera.lock().get()));
  ASSERT_TRUE(waitFor([&] { return !flash->isHidden(); })) << "once the switch is complete";
  EXPECT_DOUBLE_EQ(notice->frame().x(), noticeX - 54);
  EXPECT_EQ(clicks("p_camera_backcamera"), 1);
  EXPECT_EQ(clicks("p_camera_frontcamera"), 0);
  ASSERT_TRUE(h.tap(flash.get()));
  EXPECT_TRUE(vc->zvRecorderManager->isTorchOn());
  ASSERT_TRUE(h.tap(vc->btnSwitchCamera.lock().get()));
  ASSERT_TRUE(waitFor([&] { return flash->isHidden(); }));
  EXPECT_FALSE(vc->zvRecorderManager->isTorchOn());
  EXPECT_DOUBLE_EQ(notice->frame().x(), noticeX);
  EXPECT_EQ(clicks("p_camera_frontcamera"), 1);

  // The beauty button opens the camera base's portrait beauty panel and records its click.
  ASSERT_TRUE(h.tap(vc->btnBeauty.lock().get()));
  h.step(0.5);
  ASSERT_TRUE(vc->viewBeauty);
  EXPECT_TRUE(vc->viewBeauty->isKindOf("VerticalBeautySetView"));
  EXPECT_FALSE(vc->viewBeauty->isHidden());
  EXPECT_EQ(clicks("p_camera_beautyface"), 1);
  auto* panel = static_cast<VerticalBeautySetView*>(vc->viewBeauty.get());
  ASSERT_TRUE(h.tap(panel->closeButton.lock().get()));
  h.step(0.5);
  EXPECT_TRUE(vc->viewBeauty->isHidden());
  EXPECT_FALSE(vc->controlView.lock()->isHidden());

  // Two minutes after the connection the reminder is offered.
  h.step(ZVStartLiveReminder::kDelaySeconds);
  ASSERT_TRUE(waitFor([&] { return vc->reminder->alert() != nullptr; }));
  EXPECT_EQ(peers.count("applivecompanion/remind/query"), 1u);
  ASSERT_TRUE(h.pressAlertButton("暂不发送"));
  EXPECT_FALSE(notice->isHidden());

  // The end button asks while connected; closing stops, ends the reminder and shows the summary.
  vc->reminder->startDelayAdjust();
  ASSERT_TRUE(h.tap(vc->endLiveButton.lock().get()));
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->alertTitle(), "是否关闭直播？");
  // Escape on a desktop takes the question's cancel: the broadcast goes on.
  h.window()->cancelFront();
  EXPECT_FALSE(h.alert());
  EXPECT_EQ(vc->streamState, KRStreamStateConnected);
  ASSERT_TRUE(h.tap(vc->endLiveButton.lock().get()));
  ASSERT_TRUE(h.alert());
  ASSERT_TRUE(h.pressAlertButton("关闭"));
  ASSERT_TRUE(waitFor([&] { return vc->liveEndView() != nullptr; }));
  EXPECT_FALSE(vc->reminder->timerNotice.isValid());
  h.step(0.5);
  h.snapshot("live_portrait_summary");
}

// A failure while something is over the live screen: the platform closes the room while the
// anchor card is up, the push dies (nginx killed) while the end button's question is up. Each is
// said on top of what is up, the question goes, the room is closed once and one summary follows.
TEST_F(PortraitLiveTest, AFailureIsSaidOverTheAnchorCardAndTakesTheEndButtonsQuestionsPlace) {
  for (const bool question : {false, true}) {
    SCOPED_TRACE(question ? "the end button's question, nginx killed" : "the anchor card, the room closed");
    peers.api().clearRequests();
    auto vc = present();
    ASSERT_TRUE(pressStart());
    ASSERT_TRUE(waitFor([&] { return vc->streamState == KRStreamStateConnected && vc->timeStartRecorder != 0; }));
    ASSERT_TRUE(waitFor([&] { return peers.count("start_liveroom") == 1; }));
    h.step(3.5);  // the count-down
    if (question) {
      ASSERT_TRUE(h.tap(vc->endLiveButton.lock().get()));
      ASSERT_TRUE(h.alert() && h.alert()->alertTitle() == "是否关闭直播？");
      peers.nginx().kill();
      ASSERT_TRUE(waitFor([&] { return h.alert() && h.alert()->alertTitle() == "直播错误"; }));
      EXPECT_FALSE(h.pressAlertButton("关闭"));
    } else {
      ASSERT_TRUE(h.tap(vc->anchorView.lock().get()));
      h.step(1);
      ASSERT_TRUE(vc->anchorPopup() && vc->anchorPopup()->isShowing());
      // As the chat view passes on the room's close notice.
      vc->danmuNoticationCloseRoom(2, "房间被超管关闭");
      h.settle();
      ASSERT_TRUE(h.alert()) << "the notice is drawn under the card";
      EXPECT_EQ(h.alert()->message(), "房间被超管关闭");
    }
    ASSERT_TRUE(h.pressAlertButton("确定"));
    h.step(1.5);
    ASSERT_TRUE(waitFor([&] { return peers.count("zhubo_closeroom") == 1 && vc->liveEndView() != nullptr; }));
    h.step(2.0);
    EXPECT_EQ(peers.count("zhubo_closeroom"), 1u);
    EXPECT_TRUE(findKind<ZVPortraitPlayEndView>(*vc->view()));
    closeScreen();
  }
}

}  // namespace
