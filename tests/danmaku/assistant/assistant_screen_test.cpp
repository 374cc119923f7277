// The danmaku assistant screen behind the real danmaku manager and the simulator's live room,
// pushed over the real assistant hub: rows filtered and routed, the connection stopped and
// started around the settings screen, the clock, the landscape tip, folding in both
// orientations, the toolbar and the rank button.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "danmaku/assistant/danmaku_screens.h"
#include "danmaku/assistant/zv_danmaku_assistant_setting_view_controller.h"
#include "danmaku/assistant/zv_danmaku_assistant_view_controller.h"
#include "foundation/app/zv_preferences.h"
#include "tests/danmaku/assistant/click_events.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/screen_registry.h"
#include "foundation/ui/zv_color.h"
#include "gifts/gifts_screens.h"
#include "platform/services/journal.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "setup/zv_live_assistant_view_controller.h"
#include "sim/api/sim_live_room.h"
#include "tests/danmaku/core/manager_fixture.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;
using Screen_ = zvDanmakuAssistantViewController;

class PlainRoot : public ZVBaseViewController {
  PLATFORM_CLASS(PlainRoot, ZVBaseViewController)
};

// Each test opens the assistant screen through the screen registry, over a navigation controller
// shown in the harness, with the hub or a bare root below it. The harness also steps the virtual
// time that drives the clock, the tip and the keep-alives.
class AssistantScreenTest : public ManagerFixture {
 protected:
  // The harness comes first, and the audience setting is patched before the fixture's own set-up,
  // so it is already in place when servers_ are created.
  void SetUp() override {
    harness_ = std::make_unique<testsupport::UiHarness>();
    // The servers answer the manager's keep-alives with the audience the room's script tells
    // (12345): a keep-alive falls due whenever the waiting main loop steps virtual time past its
    // interval, so on a slow machine its answer may come after the script's and is shown last.
    platform::Settings::patchForTests({{"sim", {{"danmaku", {{"audience_count", 12345}}}}}});
    ManagerFixture::SetUp();
    // Every server gets the same login answer, whichever link logs in to it.
    for (auto& server : servers_) server->setLoginAnswer(10001, 1, 1);
    // The journal is cleared so that the system_sound counts start at zero, and the stored
    // settings and click data are removed so each test starts from the defaults and clicks() holds
    // only its own events.
    platform::services::clearJournal();
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kPushClickData);
    // Most tests do not want the tip; its own tests take the flag away.
    ZVPreferences::setBool(true, ZVPreferenceKeys::kDanmakuViewLandscapeTip);
    // The registry is emptied and then refilled, so that make("zvDanmakuAssistantViewController")
    // resolves, and so does the presents page the hub pushes.
    ZVScreenRegistry::shared().resetForTests();
    registerDanmakuScreens();
    registerGiftsScreens();  // the presents page the hub opens
    // The session's gift list is filled from the simulator room's own "gift" entries, or from an
    // empty array if the room has none.
    ZVModelArray<ZVGiftModel> gifts;
    zvsim::makeLiveRoom(*api_, "anchor", 0);
    const platform::Json room = api_->room("anchor");
    for (const auto& g : room.value("gift", platform::Json::array()))
      gifts.push_back(std::static_pointer_cast<ZVGiftModel>(ZVGiftModel::jsonModelClass().map(g)));
    ZVSessionStore::sharedInstance().setGiftList(&gifts);
    api_->setRoomField("anchor", "show_status", 2);
  }
  // The screens are popped and released before the fixture's own tear-down. The harness goes last,
  // after everything that was shown in it.
  void TearDown() override {
    if (nav) nav->popToRootViewController(false);
    screen.reset();
    nav.reset();
    ManagerFixture::TearDown();
    ZVScreenRegistry::shared().resetForTests();
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuViewLandscapeTip);
    harness_.reset();
  }

  testsupport::UiHarness& h() { return *harness_; }
  // The screen pushed by its registered name over a root: the hub once it has the room from the
  // simulator, unless told otherwise.
  void open(bool withHub = true) {
    // With a hub, the hub is the root. Without one, PlainRoot stands below the screen, so the
    // screen has nothing under it to ask for the presents page.
    if (withHub) hub = std::make_shared<zvLiveAssistantViewController>();
    std::shared_ptr<ViewController> root = withHub ? std::static_pointer_cast<ViewController>(hub)
                                                   : std::make_shared<PlainRoot>();
    nav = zvNavigationViewController::make(root);
    h().show(nav);
    if (withHub) {
      // until() keeps the main loop running, so the hub's room request to the simulator can be
      // answered while it waits.
      ASSERT_TRUE(until([&] { return hub->zvRoomModel != nullptr; })) << "the hub's room never came";
    }
    // The screen is made by its registered name rather than constructed directly, and the
    // assertion first checks that the name was registered.
    auto vc = ZVScreenRegistry::shared().make("zvDanmakuAssistantViewController");
    ASSERT_TRUE(vc);
    screen = std::static_pointer_cast<Screen_>(vc);
    nav->pushViewController(screen, false);
    h().settle();
  }
  // loggedIn(0) confirms the manager has stopped, because the server then counts no logged-in
  // main-link client.
  bool loggedIn(int n = 1) {
    // The main loop runs meanwhile: the manager's room request is answered there.
    return until([&] { return servers_[0]->loggedInClients(sim::DanmakuLink::Main) == n; });
  }
  std::string clock() const { return screen->showTimeLabel->text(); }
  std::vector<std::string> clicks() const { return recordedClickEvents(); }
  std::vector<std::string> chatContents() const {
    std::vector<std::string> out;
    // Only rows of type 2 are kept: the rows these tests compare as chat lines.
    for (const auto& m : screen->danmakuContentView->arrayDanmuModel)
      if (m->type == 2) out.push_back(m->content);
    return out;
  }
  void rotate(Orientation o) {
    // Settling after each turn lets the layout for the new orientation finish before the frames
    // are read.
    h().rotate(o);
    h().settle();
  }

  std::unique_ptr<testsupport::UiHarness> harness_;
  std::shared_ptr<zvLiveAssistantViewController> hub;
  std::shared_ptr<zvNavigationViewController> nav;
  std::shared_ptr<Screen_> screen;
};

TEST_F(AssistantScreenTest, TheLiveRoomsChatIsFilteredAndItsGiftsRouted) {
  // The settings are stored before open(), so the screen loads them when it starts: a user level
  // of 10, the meaningless-chat filter on and the gift alert on.
  auto settings = zvDanmakuAssistSettingModel::load();
  settings->userLevel = 10;
  settings->removeMeaninglessDanmaku = true;
  settings->alertWhenReceiveingGift = true;
  settings->store();
  // The room started 3 h 5 min 59 s ago, that is 11159 s. The clock shows hours:minutes only, so
  // it reads "03:05", and the window up to "03:09" allows for virtual minutes that pass while
  // waiting.
  const double start = platform::dispatch::wallNow() - (3 * 3600 + 5 * 60 + 59);
  zvsim::makeLiveRoom(*api_, "anchor", static_cast<int64_t>(start));
  open();
  ASSERT_TRUE(loggedIn());
  // The clock counts from the room's start by the wall clock and ticks a minute after it was
  // shown: a main loop that waits steps virtual time, so a later minute may already show.
  ASSERT_TRUE(until([&] { return clock() >= "03:05" && clock() <= "03:09"; })) << clock();

  // The gifts come on the group link, the purchase after them on the main link: two connections,
  // which a loaded machine may read in either order however far apart the script puts them. So
  // the script is played in two: up to the gifts, then, once their rows are there, the rest.
  std::ifstream file(std::string(ZV_SOURCE_DIR) + "/resources/sim/assistant_room_script.json");
  const platform::Json script = platform::Json::parse(file);
  platform::Json first = script, rest = script;
  first["messages"] = rest["messages"] = platform::Json::array();
  // Messages go to first until the first bc_buy_deserve. From then on rest is non-empty, so every
  // later message goes to rest whatever its type. For example, [chat, gifts…, bc_buy_deserve,
  // chat] leaves rest holding the last two.
  for (const auto& m : script["messages"])
    ((rest["messages"].empty() && m["type"] != "bc_buy_deserve") ? first : rest)["messages"].push_back(m);
  ASSERT_EQ(rest["messages"].size(), 2u) << "the purchase and the chat line after it";
  ASSERT_TRUE(servers_[0]->playScript(first));
  // The five gift rows from the first part must be shown before the purchase is sent, so the
  // purchase is certain to become the sixth row.
  ASSERT_TRUE(until([&] { return screen->giftContentView->arrayGiftModel.size() == 5; }))
      << screen->giftContentView->arrayGiftModel.size() << " gifts";
  ASSERT_TRUE(servers_[0]->playScript(rest));
  ASSERT_TRUE(until([&] {
    auto c = chatContents();
    return !c.empty() && c.back() == "最后一句" && screen->giftContentView->arrayGiftModel.size() == 6;
  })) << chatContents().size() << " chat rows, " << screen->giftContentView->arrayGiftModel.size() << " gifts";
  h().step(0.2);
  // Only these four chat lines remain once the stored filters have run.
  EXPECT_EQ(chatContents(), (std::vector<std::string>{"主播晚上好", "超管巡查", "嘉护来了", "最后一句"}));
  auto& gifts = screen->giftContentView->arrayGiftModel;
  ASSERT_EQ(gifts.size(), 6u);
  EXPECT_EQ(gifts[0]->giftID, "519");
  EXPECT_EQ(gifts[3]->giftID, "5000");
  EXPECT_EQ(gifts[5]->giftType, 0u) << "the purchase row";
  EXPECT_EQ(screen->giftContentView->tableView->numberOfRows(0), 6);
  // The great-gift list folds the 50.0 gift and its repeat into one row, counting the repeat in
  // hits.
  ASSERT_EQ(screen->greatGiftContentView->arrayGiftModel.size(), 1u) << "50.0 and its repeat in one row";
  EXPECT_EQ(screen->greatGiftContentView->arrayGiftModel[0]->hits, 2);
  EXPECT_EQ(platform::services::journalOf("system_sound").size(), 3u) << "520, 50.0 and its repeat";
  // The keep-alive audience of 12345 is shown in units of ten thousand, as "1万".
  EXPECT_EQ(screen->audienceLabel->text(), "1万") << "the chat view's audience text of 12345";
  h().snapshot("danmaku_assistant_portrait");

  // A gift row opens the sender popup; a gift carries no message id, so a report of it cannot
  // go out, and the row stays (the popup shows its report button on chat lines only).
  auto cell = screen->giftContentView->tableView->cellForRow({0, 1});
  ASSERT_TRUE(cell && h().tap(cell.get()));
  h().step(0.5);
  ASSERT_TRUE(screen->giftContentView->hasDanmakuManageView());
  EXPECT_EQ(h().findButton("举报"), nullptr);
  // The report is called directly, because the popup offers no report button for a gift row.
  screen->giftContentView->reportIllegalDanmu();
  ASSERT_TRUE(h().alert());
  // The brackets are empty because a gift row carries no chat content.
  EXPECT_EQ(h().alert()->message(), "是否举报[路过的风]发送的弹幕:[]?");
  ASSERT_TRUE(h().pressAlertButton("举报"));
  h().settle();
  EXPECT_EQ(h().alert(), nullptr) << "no success without a report sent";
  EXPECT_EQ(screen->giftContentView->arrayGift.size(), 6u);
  // The report of a gift row goes nowhere: the server received no chatmsgrep request.
  EXPECT_TRUE(requests(*servers_[0], "chatmsgrep").empty());
}

TEST_F(AssistantScreenTest, TheConnectionStopsWhileTheSettingsScreenIsOpenAndItsChangesApplyOnReturn) {
  open();
  ASSERT_TRUE(loggedIn());
  // While the screen is shown, the idle timer is disabled; it is enabled again once the screen is
  // hidden.
  EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
  ASSERT_TRUE(h().tapButton("设置显示"));
  h().step(1);
  // The settings screen is presented inside its own navigation controller, so its page is that
  // controller's top view controller.
  auto* settings = dynamic_cast<zvNavigationViewController*>(screen->navigationController()->presentedViewController().get());
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->topViewController()->isMemberOf("zvDanmakuAssistantSettingViewController"));
  EXPECT_TRUE(loggedIn(0)) << "hidden: the manager stopped";
  EXPECT_FALSE(Application::shared().isIdleTimerDisabled());

  auto* page = static_cast<zvDanmakuAssistantSettingViewController*>(settings->topViewController());
  page->dataModel->alertWhenReceiveingGift = true;
  page->dataModel->removeMeaninglessDanmaku = true;
  // The right button saves the page's model and closes it, and the screen then reapplies the
  // changes when it reappears.
  page->rightButton->simulateTap();
  h().step(1);
  EXPECT_TRUE(loggedIn()) << "shown again: started again";
  EXPECT_TRUE(screen->danmakuContentView->danmakuAsssitSettingModel().removeMeaninglessDanmaku);
  EXPECT_EQ(screen->alertWhenReceiveingGiftButton->currentTitle(), "礼物提醒:开");
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmu_set", "l_danmuset_save"}));
}

TEST_F(AssistantScreenTest, ClockTexts) {
  struct Case {
    double ago;
    const char* text;
  };
  const std::vector<Case> cases = {{59, "00:00"},           {600, "00:10"},         {3 * 3600 + 5 * 60 + 59, "03:05"},
                                   {12 * 3600, "12:00"},    {100 * 3600, "100:00"}, {9 * 3600 + 59 * 60, "09:59"},
                                   {-120, "00:00"}};
  // The clock text is whole hours:minutes since the start, rounded down, and hours are not capped:
  // 59 s gives "00:00" and 360000 s gives "100:00". A start in the future gives "00:00".
  for (const auto& c : cases)
    EXPECT_EQ(Screen_::textForShowTimeNumber(ZVNumber(platform::dispatch::wallNow() - c.ago)), c.text) << c.ago;
}

TEST_F(AssistantScreenTest, TheClockTicksEachMinuteRestartsOnASecondStartAndStopsAtTheEnd) {
  open();
  // Each open() starts from the room's show_status set in SetUp, and the clock reads "00:00"
  // before any start is given.
  ASSERT_TRUE(until([&] { return clock() == "00:00"; })) << "a room not on the air ends the clock";
  EXPECT_DOUBLE_EQ(screen->showTimeBarButtonItem->width, screen->showTimeLabel->frame().width());
  const double now = platform::dispatch::wallNow();
  // A start 59 s ago shows "00:00". After one 60 s tick it is 119 s, which shows "00:01".
  screen->startShowingShowTime(ZVNumber(now - 59));
  EXPECT_EQ(clock(), "00:00");
  h().step(60);
  EXPECT_EQ(clock(), "00:01");
  h().step(30);
  // The second start is shown at once and restarts the minute timer. At 3659.5 s no tick has fired
  // yet, so "01:00" stays, and the tick at 3660.5 s shows "01:01".
  screen->startShowingShowTime(ZVNumber(platform::dispatch::wallNow() - 3600));
  EXPECT_EQ(clock(), "01:00") << "shown at once";
  h().step(59.5);
  EXPECT_EQ(clock(), "01:00") << "the tick restarted from the second start";
  h().step(1);
  EXPECT_EQ(clock(), "01:01");
  // The close-room notice clears showTime and stops the timer, so 120 s later the clock still
  // reads "00:00".
  screen->danmuNoticationCloseRoom(1, "");
  EXPECT_EQ(clock(), "00:00");
  EXPECT_FALSE(screen->showTime.has_value());
  h().step(120);
  EXPECT_EQ(clock(), "00:00") << "stopped";
}

TEST_F(AssistantScreenTest, TheTipComesAfterFiveSecondsOnceAndALandscapeTurnCancelsIt) {
  // The flag set in SetUp is removed, because the tip appears only while the flag is unset.
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuViewLandscapeTip);
  open();
  // The tip appears between 4.9 s and 5.1 s after opening. Once shown, it covers the whole view
  // and sets the flag.
  h().step(4.9);
  EXPECT_FALSE(screen->tipView);
  h().step(0.2);
  ASSERT_TRUE(screen->tipView);
  EXPECT_EQ(screen->tipView->superview(), screen->view());
  EXPECT_EQ(screen->tipView->frame(), screen->view()->bounds());
  EXPECT_TRUE(ZVPreferences::boolForKey(ZVPreferenceKeys::kDanmakuViewLandscapeTip));
  h().settle();
  EXPECT_EQ(screen->tipView->backgroundColor(), Color::black().withAlpha(0.5));
  EXPECT_DOUBLE_EQ(screen->tipView->contentView.lock()->cornerRadius(), 4);
  EXPECT_TRUE(screen->tipView->landscapeTipImageView.lock()->isAnimating());
  h().snapshot("danmaku_assistant_tip");
  rotate(Orientation::LandscapeLeft);
  EXPECT_EQ(screen->tipView, nullptr) << "a turn to landscape removes it";
  rotate(Orientation::Portrait);
  nav->popViewController(false);
  h().settle();
  // Popping the screen turns the device back to portrait and enables the idle timer again.
  EXPECT_EQ(Device::current().orientation(), Orientation::Portrait) << "leaving turns the device back";
  EXPECT_FALSE(Application::shared().isIdleTimerDisabled());

  // Once shown, never again.
  auto again = ZVScreenRegistry::shared().make("zvDanmakuAssistantViewController");
  nav->pushViewController(again, false);
  h().step(6);
  EXPECT_FALSE(std::static_pointer_cast<Screen_>(again)->tipView);
  nav->popViewController(false);
  h().settle();
}

TEST_F(AssistantScreenTest, TurningToLandscapeWithinFiveSecondsPreventsTheTipForThisVisitOnly) {
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuViewLandscapeTip);
  open();
  // A turn at 2 s, before the tip is due, cancels it without setting the flag, so the next visit
  // waits again.
  h().step(2);
  rotate(Orientation::LandscapeRight);
  h().step(10);
  EXPECT_FALSE(screen->tipView);
  EXPECT_FALSE(ZVPreferences::boolForKey(ZVPreferenceKeys::kDanmakuViewLandscapeTip));
  rotate(Orientation::Portrait);
  nav->popViewController(false);
  h().settle();
  // The next visit, opened in landscape, waits again; the tip stays through a portrait turn.
  rotate(Orientation::LandscapeLeft);
  auto next = std::static_pointer_cast<Screen_>(ZVScreenRegistry::shared().make("zvDanmakuAssistantViewController"));
  nav->pushViewController(next, false);
  h().settle();
  rotate(Orientation::LandscapeLeft);
  h().step(5.1);
  ASSERT_TRUE(next->tipView);
  rotate(Orientation::Portrait);
  EXPECT_TRUE(next->tipView);
  ASSERT_TRUE(h().tap(next->tipView->closeButton.get()));
  EXPECT_EQ(next->tipView->superview(), nullptr);
  nav->popViewController(false);
  h().settle();
}

TEST_F(AssistantScreenTest, FoldingInBothOrientations) {
  open();
  // Folding is driven through subviews()[1] of each header, the fold button whose title the test
  // reads as "收起" or "展开".
  const double W = screen->view()->bounds().width(), H = screen->view()->bounds().height();
  auto foldChat = [&] { screen->foldButtonClicked(*static_cast<Button*>(screen->danmakuHeaderView->subviews()[1].get())); };
  auto foldGift = [&] { screen->foldButtonClicked(*static_cast<Button*>(screen->giftHeaderView->subviews()[1].get())); };
  struct Case {
    bool chat, gift;
    double c, g;
  };
  // In portrait, both areas open split H in halves, H/2 and H − H/2, and a folded area keeps only
  // its 40-point header. For example, with gift folded the areas are H − 40 and 40. Stepping
  // through the cases folds gift, then chat, then unfolds gift, which gives the first three clicks
  // below.
  const std::vector<Case> portrait = {
      {false, false, std::floor(H / 2) == H / 2 ? H / 2 : H / 2, H - H / 2}, {false, true, H - 40, 40},
      {true, true, 40, 40}, {true, false, 40, H - 40}};
  EXPECT_TRUE(screen->horizontalSeparatorView->isHidden());
  for (const auto& c : portrait) {
    if (screen->isDanmakuViewFolded != c.chat) foldChat();
    if (screen->isGiftViewFolded != c.gift) foldGift();
    h().settle();
    EXPECT_EQ(screen->danmakuView->frame(), Rect(0, 0, W, c.c)) << c.chat << c.gift;
    EXPECT_EQ(screen->giftView->frame(), Rect(0, c.c, W, c.g)) << c.chat << c.gift;
    EXPECT_EQ(screen->danmakuContentView->isHidden(), c.chat);
    EXPECT_EQ(screen->giftContentView->isHidden(), c.gift);
    EXPECT_FALSE(screen->greatGiftContentView->isHidden());
    EXPECT_DOUBLE_EQ(screen->greatGiftContentView->frame().y(), 40);
    if (c.chat && c.gift) h().snapshot("danmaku_assistant_folded");
  }
  // Unfolding chat is the fourth click. The landscape fold below is the fifth.
  foldChat();  // back to both open
  h().settle();
  EXPECT_EQ(screen->danmakuHeaderView->subviews()[1]->isKindOf("Button"), true);
  EXPECT_EQ(static_cast<Button*>(screen->danmakuHeaderView->subviews()[1].get())->currentTitle(), "收起");

  // In landscape the two areas sit side by side, each LW/2 wide and at full height, with the
  // separator shown between them.
  rotate(Orientation::LandscapeLeft);
  const double LW = screen->view()->bounds().width(), LH = screen->view()->bounds().height();
  ASSERT_GT(LW, LH);
  EXPECT_FALSE(screen->horizontalSeparatorView->isHidden());
  EXPECT_EQ(screen->danmakuView->frame(), Rect(0, 0, LW / 2, LH));
  EXPECT_EQ(screen->giftView->frame(), Rect(LW / 2, 0, LW / 2, LH));
  h().snapshot("danmaku_assistant_landscape");
  foldChat();
  h().settle();
  EXPECT_EQ(screen->danmakuView->frame(), Rect(0, 0, LW / 2, 40));
  EXPECT_EQ(screen->giftView->frame(), Rect(LW / 2, 0, LW / 2, LH)) << "the gift area stays full height";
  EXPECT_FALSE(screen->horizontalSeparatorView->isHidden());
  EXPECT_EQ(static_cast<Button*>(screen->danmakuHeaderView->subviews()[1].get())->currentTitle(), "展开");
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmu_foldpresent", "l_danmu_folddanmu", "l_danmu_foldpresent",
                                                "l_danmu_folddanmu", "l_danmu_folddanmu"}));
  rotate(Orientation::Portrait);
}

TEST_F(AssistantScreenTest, TheToolbarOnAPhoneAndOnAPad) {
  open();
  // On a phone the bar's right views are the clock label, the settings button and the gift-alert
  // button, in that order.
  auto views = nav->navigationBar()->rightViews();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0], screen->showTimeLabel.get());
  EXPECT_EQ(views[1], screen->gotoDanmakuSettingViewButton.get());
  EXPECT_EQ(views[2], screen->alertWhenReceiveingGiftButton.get());
  // Before any report from the room (a screen loaded but not shown starts no connection).
  auto unshown = std::static_pointer_cast<Screen_>(ZVScreenRegistry::shared().make("zvDanmakuAssistantViewController"));
  unshown->view();
  EXPECT_EQ(unshown->showTimeLabel->text(), "          ");
  auto& alert = *screen->alertWhenReceiveingGiftButton;
  // For this button the selected state stands for off: with nothing stored it is selected and
  // titled "关".
  EXPECT_TRUE(alert.isSelected()) << "nothing stored: the alert is off";
  EXPECT_EQ(alert.currentTitle(), "礼物提醒:关");
  EXPECT_DOUBLE_EQ(alert.frame().height(), 30);
  EXPECT_DOUBLE_EQ(alert.cornerRadius(), 15);
  EXPECT_EQ(alert.borderColor(), Color::white());
  // A touch down turns the border to the pressed colour. The finished tap restores white, toggles
  // the alert on, stores it and logs l_danmu_notifypresent.
  alert.sendActions(TouchDown);
  EXPECT_EQ(alert.borderColor(), zv::colorWithHexString("#EDB8B6"));
  ASSERT_TRUE(h().tap(&alert));
  EXPECT_EQ(alert.borderColor(), Color::white());
  EXPECT_EQ(alert.currentTitle(), "礼物提醒:开");
  EXPECT_TRUE(zvDanmakuAssistSettingModel::load()->alertWhenReceiveingGift) << "stored at once";
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmu_notifypresent"}));
  nav->popViewController(false);
  h().settle();

  // With the pad idiom there is no gift-alert button, and only the clock and the settings button
  // stay in the bar.
  platform::Settings::patchForTests({{"app", {{"idiom", "pad"}}}});
  auto pad = std::static_pointer_cast<Screen_>(ZVScreenRegistry::shared().make("zvDanmakuAssistantViewController"));
  nav->pushViewController(pad, false);
  h().settle();
  EXPECT_FALSE(pad->alertWhenReceiveingGiftButton);
  EXPECT_EQ(nav->navigationBar()->rightViews(),
            (std::vector<View*>{pad->showTimeLabel.get(), pad->gotoDanmakuSettingViewButton.get()}));
  nav->popViewController(false);
  h().settle();
}

TEST_F(AssistantScreenTest, TheRankButtonAsksTheHubBelowForThePresentsPage) {
  open(true);
  // The depth is recorded so the test can check that exactly one page is pushed above the screen.
  const size_t depth = nav->viewControllers().size();
  ASSERT_TRUE(h().tapButton("本场排行"));
  h().step(1);
  EXPECT_STREQ(nav->topViewController()->className(), "zvMyPresentViewController");
  EXPECT_EQ(nav->viewControllers().size(), depth + 1) << "one presents page";
  // The presents page logs the page it opens on.
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmu_rank", "l_assist_present", "l_present_detail"}));
  // The navigation controller is dropped before open(false), so the second visit has a fresh stack
  // over PlainRoot.
  nav->popToRootViewController(false);
  h().settle();
  nav.reset();
  open(false);
  ASSERT_TRUE(h().tapButton("本场排行"));
  h().step(1);
  // Without a hub, the tap still logs l_danmu_rank but pushes nothing, and the screen stays on
  // top.
  EXPECT_EQ(nav->topViewController(), screen.get()) << "no hub: nothing opens";
  EXPECT_EQ(clicks(), (std::vector<std::string>{"l_danmu_rank", "l_assist_present", "l_present_detail", "l_danmu_rank"}))
      << "only the click without a hub";
}

TEST_F(AssistantScreenTest, TheNavigationControllerAllowsEveryOrientationWhileTheScreenIsOnTop) {
  open();
  // While this screen is on top, the navigation controller allows every orientation but still
  // presents in portrait.
  EXPECT_EQ(nav->supportedInterfaceOrientations(), orientation_mask::All);
  EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), Orientation::Portrait);
  rotate(Orientation::LandscapeRight);
  EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeRight);
  rotate(Orientation::Portrait);
  // Whichever title the button shows, one tap leaves auto-scrolling off and the button unselected,
  // titled "开始滚屏".
  ASSERT_TRUE(h().tapButton("开始滚屏") || h().tapButton("关闭滚屏"));
  EXPECT_FALSE(screen->danmakuContentView->isAutoScrolling);
  EXPECT_FALSE(screen->autoScrollingDanmakuButton->isSelected());
  EXPECT_EQ(screen->autoScrollingDanmakuButton->currentTitle(), "开始滚屏");
}

}  // namespace
