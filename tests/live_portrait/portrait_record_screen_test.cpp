// The portrait camera screen against the API simulator in virtual time: the start panel, the
// deferred set-up,
// the keyboard shift and the touch hook, the chat-area tip, the danmaku callbacks feeding the
// contribution button and the balloons, the input bar, the end button and the count-down.
#include <gtest/gtest.h>

#include <chrono>

#include "danmaku/overlays/zv_broadcast_dm_view.h"
#include "danmaku/overlays/zv_system_broadcast_view.h"
#include "foundation/app/zv_preferences.h"
#include "gifts/gift_animation_view.h"
#include "gifts/zv_combo_list_view.h"
#include "live/anchor_info_view.h"
#include "live/live_count_down_view.h"
#include "live/live_screens.h"
#include "live/zv_portrait_record_view_controller.h"
#include "live/zv_zan_view.h"
#include "platform/store/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/finders.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/popup.h"
#include "tests/support/ui/hostile_text.h"
#include "tests/support/ui/sim_screen_test.h"

namespace {

using namespace platform::ui;

using platform::ui::findKind;

// Fixture for the portrait camera screen: each test starts with the chat-area tip marked as not
// yet shown, opens the screen by its registered name, and lets pending animations and the shared
// keyboard settle before the base fixture tears the harness down.
class PortraitScreenTest : public testsupport::SimScreenTest {
 protected:
  PortraitScreenTest() : SimScreenTest(true) {}
  // Registers the live screens so that push by name in open() can find the controller; the first
  // test checks that this registration holds.
  void registerScreens() override { registerLiveScreens(); }
  void SetUp() override {
    SimScreenTest::SetUp();
    // Clears the stored tip flag so every test sees a first showing; a flag left by an earlier
    // test would leave danmuManageTipView null in openBuilt().
    ZVPreferences::removeObjectForKey(zvPortraitRecordViewController::kTipShownKey);
  }
  void TearDown() override {
    // Count-downs and balloons finish their animations before the harness goes.
    h.step(4);
    // The keyboard is shared across tests, so one left visible by startInput() would otherwise
    // still be up in the next test; this runs after the step so the keyboard-driven animations
    // have already ended.
    Keyboard::shared().resetForTests();
    SimScreenTest::TearDown();
  }
  // Returns the screen as it is right after the push: only the start panel is built, as the first
  // test checks.
  std::shared_ptr<zvPortraitRecordViewController> open() {
    return push<zvPortraitRecordViewController>("zvPortraitRecordViewController");
  }
  // The screen after a start whose category was saved, with its controls shown as the
  // connection shows them.
  std::shared_ptr<zvPortraitRecordViewController> openBuilt() {
    // Runs the deferred build directly; open() alone leaves didDeferredSetUp() false and the
    // engine, input bar and overlay unset.
    auto vc = open();
    vc->p_viewDidLoad();
    vc->showLiveSetView(false);
    // Lets layout and queued work finish so the frames the tests compare are final.
    h.settle();
    return vc;
  }
  // Posts a keyboard notification whose frame sits on the bottom of a 667-point-high screen; for
  // example, a height of 300 gives a frame at y 367, width 375.
  void postKeyboard(const char* name, double height) {
    platform::Notification n;
    n.name = name;
    n.userInfo = platform::Json{{"frame", {{"x", 0}, {"y", 667 - height}, {"width", 375}, {"height", height}}},
                                {"duration", 0.25},
                                {"curve", 7}};
    platform::NotificationCenter::defaultCenter().post(n);
    // Half a second covers the 0.25 s duration given in the notification, so the controls have
    // finished moving when this returns.
    h.step(0.5);
  }
};

TEST_F(PortraitScreenTest, RegisteredByNameAndShowsOnlyThePanelBeforeAStart) {
  ASSERT_TRUE(ZVScreenRegistry::shared().contains("zvPortraitRecordViewController"));
  auto vc = open();
  auto panel = vc->portraitCameraLiveSetView;
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->superview(), vc->view());
  // The panel must be the last subview, so it is drawn over the hidden controls and receives the
  // touches.
  EXPECT_EQ(vc->view()->subviews().back(), panel);
  EXPECT_EQ(panel->frame(), vc->view()->bounds());
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(vc->controlView.lock()->isHidden());
  EXPECT_TRUE(vc->bottomBtnContainerView.lock()->isHidden());
  EXPECT_EQ(panel->ownerViewController.lock(), vc);
  EXPECT_FALSE(vc->zvRecorderManager);
  EXPECT_FALSE(vc->dmInputBar);
  EXPECT_FALSE(vc->broadcastDmView);
  // Opening alone must not run the deferred set-up; it waits until a start has saved a category.
  EXPECT_FALSE(vc->didDeferredSetUp());
  EXPECT_FALSE(vc->isPortraitCameraLive);
}

// A road taps the panel's and the screen's picture-only buttons by their outlet names.
TEST_F(PortraitScreenTest, ButtonsCarryTheirOutletNames) {
  auto vc = open();
  auto& panel = *vc->portraitCameraLiveSetView;
  // Each outlet name is paired with the object the screen holds, so the lookup by identifier can
  // be compared by identity.
  const std::vector<std::pair<const char*, View*>> outlets = {
      {"startLiveButton", panel.startLiveButton.get()},
      {"closeButton", panel.closeButton.get()},
      {"uploadCoverButton", panel.uploadCoverButton.get()},
      {"portraitLiveCategoryCollectionView", panel.portraitLiveCategoryCollectionView.get()},
      {"messageButton", vc->messageButton.lock().get()},
      {"endLiveButton", vc->endLiveButton.lock().get()},
      {"btnFlash", vc->btnFlash.lock().get()},
      {"btnBeauty", vc->btnBeauty.lock().get()},
      {"btnSwitchCamera", vc->btnSwitchCamera.lock().get()},
      {"btnNotice", vc->btnNotice.lock().get()},
      {"anchorView", vc->anchorView.lock().get()},
      {"btnContributeList", vc->btnContributeList().get()},
  };
  for (const auto& [name, outlet] : outlets) {
    // This is asserted first because a null outlet would otherwise match a lookup that also found
    // nothing, and the check below would pass for the wrong reason.
    ASSERT_TRUE(outlet) << name;
    EXPECT_EQ(vc->view()->viewWithIdentifier(name), outlet) << name;
  }
}

TEST_F(PortraitScreenTest, CategoryNotChosenShowsTheTextAndStartsNothing) {
  // An empty category list leaves nothing for the panel to select, which is the case this test
  // exercises.
  sim_->setPortraitCategories(platform::Json::array());
  auto vc = open();
  bool continued = false;
  vc->setPortraitLiveCategoryWithCompletion([&] { continued = true; });
  h.settle();
  EXPECT_FALSE(continued);
  EXPECT_FALSE(vc->didDeferredSetUp());
  EXPECT_FALSE(vc->zvRecorderManager);
  auto texts = h.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "尚未选择竖屏直播分类"), texts.end());
}

// Once connected the panel is gone; a later start (after the broadcast ended) keeps the
// category saved by the first one instead of waiting for a panel that is not there.
TEST_F(PortraitScreenTest, StartAfterThePanelWentGoesOnWithTheSavedCategory) {
  auto vc = openBuilt();
  // The panel is both detached and released, as it is once connected, so the start has no panel to
  // read a category from.
  vc->portraitCameraLiveSetView->removeFromSuperview();
  vc->portraitCameraLiveSetView.reset();
  // A category saved by an earlier start; it must stay unchanged and must not be sent again, which
  // the count of updateVerticalCate requests being zero confirms.
  vc->portraitCameraLiveCategoryID = "21";
  bool continued = false;
  vc->setPortraitLiveCategoryWithCompletion([&] { continued = true; });
  h.settle();
  EXPECT_TRUE(continued);
  EXPECT_EQ(vc->portraitCameraLiveCategoryID, "21");
  EXPECT_EQ(count("applivecompanion/updateVerticalCate"), 0u);
}

TEST_F(PortraitScreenTest, DeferredSetUpBuildsTheScreenOnce) {
  auto vc = openBuilt();
  ASSERT_TRUE(vc->didDeferredSetUp());
  EXPECT_TRUE(vc->isPortraitCameraLive);
  auto engine = vc->zvRecorderManager;
  auto bar = vc->dmInputBar;
  auto overlay = vc->broadcastDmView;
  ASSERT_TRUE(overlay);
  // The danmaku overlay starts 150 points down and is 360 points shorter than the 667-point
  // screen: 307 points high.
  EXPECT_EQ(overlay->frame(), Rect(0, 150, 375, 667 - 360));
  auto* system = findKind<ZVSystemBroadcastView>(*vc->controlView.lock());
  ASSERT_TRUE(system);
  EXPECT_EQ(system->frame(), Rect(0, 79, 667, 26));
  EXPECT_EQ(vc->chatView.lock()->danmuFrameParserConfig().videoType, 1);
  EXPECT_TRUE(vc->btnFlash.lock()->isHidden());
  EXPECT_TRUE(vc->giftEffectView()->viewGiftAnimation()->isPortrait());

  // A second save after a start that failed: nothing is built twice.
  vc->p_viewDidLoad();
  // Compared by identity: a second build would hand back new objects even if they looked the same.
  EXPECT_EQ(vc->zvRecorderManager, engine);
  EXPECT_EQ(vc->dmInputBar, bar);
  EXPECT_EQ(vc->broadcastDmView, overlay);
  size_t systems = 0;
  // Counts subviews by kind name, because a second build would add another system broadcast view
  // beside the first.
  for (const auto& sub : vc->controlView.lock()->subviews()) systems += sub->isKindOf("ZVSystemBroadcastView");
  EXPECT_EQ(systems, 1u);
  // One keyboard observer: a show moves the controls once, not twice.
  postKeyboard(kKeyboardWillShowNotification, 300);
  // The controls rise by the keyboard height less the bottom container's height; an observer
  // registered twice would move them by a different amount.
  EXPECT_DOUBLE_EQ(vc->controlView.lock()->frame().y(), -(300 - zvPortraitRecordViewController::kBottomContainerHeight));
}

// A hostile nickname in the platform's user answer: the anchor strip shows one bounded line, at
// the cost of a short name (the wall time of the set-up is recorded for the Release figures).
TEST_F(PortraitScreenTest, AHostileNicknameIsOneBoundedLineInTheAnchorStrip) {
  using Wall = std::chrono::steady_clock;
  for (const auto& hostile : testsupport::hostileTexts()) {
    SCOPED_TRACE(hostile.name);
    // Each hostile text is set as the session user's nickname before the screen is built, so the
    // anchor strip reads it during set-up.
    ZVSessionStore::sharedInstance().userModel()->nickname = zv::received::Id(hostile.text);
    const auto start = Wall::now();
    auto vc = openBuilt();
    // Records how long openBuilt() took for this text, in milliseconds, as a named test property.
    RecordProperty(std::string("portrait_screen_ms ") + hostile.name,
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Wall::now() - start).count()));
    auto name = vc->anchorNameLabel.lock();
    ASSERT_TRUE(name);
    EXPECT_TRUE(testsupport::isOneBoundedLine(name->text(), zv::received::Field::Name));
    // A text made only of '&' is cut to one character less than the Name limit and an ellipsis is
    // added; with a limit of N the label shows N-1 '&' characters followed by '…'.
    if (hostile.text[0] == '&') {
      EXPECT_EQ(name->text(), std::string(zv::received::limit(zv::received::Field::Name) - 1, '&') + "\u2026");
    }
    // Pops back to the root and waits out the animations, so each text is tested on a fresh
    // screen.
    nav_->popToRootViewController(false);
    h.step(4);
  }
}

TEST_F(PortraitScreenTest, BroadcastOverlayAndItsTimerEndWithTheScreen) {
  std::weak_ptr<ZVBroadcastDmView> overlay;
  std::weak_ptr<zvPortraitRecordViewController> screen;
  {
    // Held in an inner scope, so once the pop is done the only remaining references are the two
    // weak pointers.
    auto vc = openBuilt();
    overlay = vc->broadcastDmView;
    screen = vc;
    ASSERT_TRUE(overlay.lock()->refreshTimer());
    nav_->popViewController(false);
    h.settle();
  }
  // One second gives the refresh timer a chance to fire; both pointers expiring shows that neither
  // the timer nor the overlay keeps the screen alive.
  h.step(1);
  EXPECT_TRUE(screen.expired());
  EXPECT_TRUE(overlay.expired());
}

TEST_F(PortraitScreenTest, KeyboardRaisesTheControlsAndATapOffTheButtonsLowersIt) {
  auto vc = openBuilt();
  // Removes the tip first, so it does not sit on top of the chat and buttons that the touches
  // below are aimed at.
  vc->removeDanmuManageTipView();
  auto control = vc->controlView.lock();
  auto row = vc->bottomBtnContainerView.lock();
  const Rect controlRest = control->frame(), rowRest = row->frame();
  EXPECT_EQ(controlRest, Rect(0, 0, 375, 667));
  EXPECT_EQ(rowRest, Rect(0, 617, 375, 50));

  vc->startInput();
  h.step(0.5);
  ASSERT_TRUE(vc->dmInputBar->isInputing());
  ASSERT_TRUE(Keyboard::shared().isVisible());
  // The shift is the keyboard height less the 50-point bottom row; for example, a 300-point
  // keyboard gives d = 250, the controls at y -250 and the row at y 367.
  const double d = Keyboard::shared().frame().height() - rowRest.height();
  EXPECT_DOUBLE_EQ(vc->controlViewTopConstraint->constant(), -d);
  EXPECT_EQ(control->frame(), Rect(0, -d, 375, 667));
  EXPECT_EQ(row->frame(), Rect(0, 617 - d, 375, 50));

  // A touch on a button leaves the keyboard up; one on the chat lowers it and restores the layout.
  TapGesture probe;
  Touch onButton;
  onButton.view = vc->endLiveButton.lock().get();
  // The hook never gives the touch to the tap gesture; its effect lies only in whether the
  // keyboard goes down.
  EXPECT_FALSE(vc->gestureShouldReceiveTouch(probe, onButton));
  h.step(0.5);
  EXPECT_TRUE(Keyboard::shared().isVisible());
  Touch onChat;
  onChat.view = vc->chatView.lock().get();
  // A touch on the chat area is not on any button, so it ends input and every frame returns to its
  // resting value.
  EXPECT_FALSE(vc->gestureShouldReceiveTouch(probe, onChat));
  h.step(0.5);
  EXPECT_FALSE(Keyboard::shared().isVisible());
  EXPECT_EQ(control->frame(), controlRest);
  EXPECT_EQ(row->frame(), rowRest);
  EXPECT_DOUBLE_EQ(vc->controlViewTopConstraint->constant(), 0);
}

TEST_F(PortraitScreenTest, TipShowsOnceAcrossScreensAndStaysOnTop) {
  auto vc = openBuilt();
  ASSERT_TRUE(vc->danmuManageTipView);
  auto control = vc->controlView.lock();
  EXPECT_EQ(control->subviews().back(), vc->danmuManageTipView);
  // Views built later go below the tip.
  auto combo = vc->comboListView();
  EXPECT_TRUE(combo->isShort());
  EXPECT_EQ(control->subviews().back(), vc->danmuManageTipView);
  EXPECT_EQ(combo->frame(), Rect(0, 287, 300, 122));
  h.snapshot("live_portrait_tip");
  // Tapping the tip both removes it and stores the flag; the second screen opened below then shows
  // no tip.
  ASSERT_TRUE(h.tap(vc->danmuManageTipView.get()));
  h.settle();
  EXPECT_FALSE(vc->danmuManageTipView);
  EXPECT_TRUE(ZVPreferences::boolForKey(zvPortraitRecordViewController::kTipShownKey));
  nav_->popViewController(false);
  h.settle();
  auto again = openBuilt();
  EXPECT_FALSE(again->danmuManageTipView);
}

TEST_F(PortraitScreenTest, DanmakuConnectionFeedsTheContributionButtonAndBalloons) {
  auto vc = openBuilt();
  vc->removeDanmuManageTipView();
  auto button = vc->btnContributeList();
  // The contribution button stays hidden until the danmaku connection succeeds.
  EXPECT_TRUE(button->isHidden());
  // The audience count reaches the balloons at once, but they start only when the connection
  // succeeds.
  vc->setPersonNum("30000", 30000);
  EXPECT_EQ(vc->viewZan()->userCount, 30000);
  EXPECT_FALSE(vc->viewZan()->isRunning());
  vc->connectToServerSuccess();
  h.settle();
  EXPECT_FALSE(button->isHidden());
  EXPECT_TRUE(vc->viewZan()->isRunning());
  auto strip = vc->anchorView.lock();
  EXPECT_EQ(button->frame(), Rect(strip->frame().x(), strip->frame().maxY() + 10, 80, 24));
  auto beauty = vc->btnBeauty.lock();
  // The beauty button and the balloon view sit in different containers, so the button's bounds are
  // converted into the control view's coordinates before the 14-point gap is checked.
  const Rect beautyInControl = beauty->convertRectTo(beauty->bounds(), vc->controlView.lock().get());
  EXPECT_DOUBLE_EQ(vc->viewZan()->frame().maxY(), beautyInControl.y() - 14);
  EXPECT_DOUBLE_EQ(vc->viewZan()->frame().maxX(), 375);
  // A fixed seed makes the balloons launched in the next ten seconds, and so the snapshot, the
  // same on every run.
  vc->viewZan()->random().seed(7);
  h.step(10);
  EXPECT_FALSE(vc->viewZan()->arrayZanLayer.empty());
  h.snapshot("live_portrait_live");
  vc->connectServerDisconnect();
  h.settle();
  EXPECT_FALSE(vc->viewZan()->isRunning());
  // Four seconds is longer than a three-second flight, so the balloons still in the air when the
  // connection dropped have all landed.
  h.step(4);
  EXPECT_TRUE(vc->viewZan()->arrayZanLayer.empty());
  EXPECT_FALSE(button->isHidden());

  // Rank lists are kept as they come.
  auto entry = std::make_shared<ZVRankModel>();
  // Arguments are week, total and day lists, in that order, as the sizes asserted below show: one,
  // two and none.
  vc->socketRoomWeekRank({entry}, {entry, entry}, {});
  h.settle();
  EXPECT_TRUE(vc->hasRankLists);
  EXPECT_EQ(vc->arrayRankWeek.size(), 1u);
  EXPECT_EQ(vc->arrayRankTotal.size(), 2u);
  EXPECT_TRUE(vc->arrayRankDay.empty());
}

TEST_F(PortraitScreenTest, BlankDanmakuIsRefusedButTheBarIsToldYes) {
  auto vc = openBuilt();
  vc->removeDanmuManageTipView();
  for (const char* text : {"", "   ", " \n\t "}) {
    // Clears earlier toasts, so the blank-danmaku text found below must come from this pass of the
    // loop.
    ZVToast::dismissAllForTests();
    std::optional<bool> told;
    vc->dmDidSend(text, [&](bool ok) { told = ok; });
    h.settle();
    // The completion is called with true even though nothing is sent.
    EXPECT_EQ(told, std::optional<bool>(true)) << '"' << text << '"';
    auto texts = h.visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), zvPortraitRecordViewController::kBlankDanmuText), texts.end());
  }
}

TEST_F(PortraitScreenTest, EndButtonAsksOnlyWhileConnected) {
  auto vc = openBuilt();
  vc->removeDanmuManageTipView();
  // The confirmation is asked only in the connected state; in the connecting state below, a tap
  // shows no alert.
  vc->streamState = KRStreamStateConnected;
  ASSERT_TRUE(h.tap(vc->endLiveButton.lock().get()));
  h.settle();
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->alertTitle(), "是否关闭直播？");
  EXPECT_TRUE(h.alert()->message().empty());
  ASSERT_TRUE(h.pressAlertButton("取消"));
  h.settle();
  // Cancelling the confirmation leaves the screen on top of the navigation stack.
  EXPECT_EQ(nav_->topViewController(), vc.get());

  vc->streamState = KRStreamStateConnecting;
  ASSERT_TRUE(h.tap(vc->endLiveButton.lock().get()));
  h.step(1);
  EXPECT_FALSE(h.alert());
}

TEST_F(PortraitScreenTest, ConnectedShowsTheControlsAndTheCountDownReplacesTheToast) {
  auto vc = openBuilt();
  vc->removeDanmuManageTipView();
  vc->showSuccessToast();
  vc->startCountRecorderTime();
  h.step(0.1);
  auto* countDown = findKind<LiveCountDownView>(*vc->view());
  ASSERT_TRUE(countDown);
  EXPECT_EQ(countDown->frame(), vc->view()->bounds());
  h.snapshot("live_portrait_count_down");
  // By 3.6 s the three-second count-down has removed itself, and the success toast is no longer
  // visible.
  h.step(3.5);
  EXPECT_FALSE(findKind<LiveCountDownView>(*vc->view()));
  auto texts = h.visibleTexts();
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "开启直播成功"), texts.end());
}

TEST_F(PortraitScreenTest, AnchorCardIsMadeOnceAndShownOverAClearMask) {
  auto vc = openBuilt();
  vc->removeDanmuManageTipView();
  ASSERT_TRUE(h.tap(vc->anchorView.lock().get()));
  h.step(1);
  auto card = vc->anchorInfoView;
  ASSERT_TRUE(card);
  auto popup = vc->anchorPopup();
  ASSERT_TRUE(popup && popup->isShowing());
  // The mask is fully transparent, yet a touch on it still dismisses the card.
  EXPECT_EQ(popup->options().maskAlpha, 0);
  EXPECT_TRUE(popup->options().dismissOnMaskTouch);
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/get_room_show_details") >= 1; }));
  h.snapshot("live_portrait_anchor_card_on_screen");
  popup->dismiss();
  h.step(1);
  ASSERT_TRUE(h.tap(vc->anchorView.lock().get()));
  h.step(1);
  // The second tap reuses the same card, so the room notice is requested only once.
  EXPECT_EQ(vc->anchorInfoView, card);
  EXPECT_EQ(count("applivecompanion/get_room_show_details"), 1u);
}

TEST_F(PortraitScreenTest, ReminderStopsWhenTheScreenGoesAndItsButtonOffersItAtOnce) {
  auto vc = openBuilt();
  vc->removeDanmuManageTipView();
  ASSERT_TRUE(vc->reminder);
  EXPECT_EQ(vc->reminder->btnNotice.lock(), vc->btnNotice.lock());
  ASSERT_TRUE(h.tap(vc->btnNotice.lock().get()));
  h.settle();
  ASSERT_TRUE(vc->reminder->alert());
  EXPECT_EQ(vc->reminder->alert()->title(), ZVStartLiveReminder::kAlertTitle);
  // The button offers the reminder alert at once, without first querying the server.
  EXPECT_EQ(count("applivecompanion/remind/query"), 0u);
  AlertView::dismissAllForTests();

  vc->reminder->startDelayAdjust();
  nav_->popViewController(false);
  h.settle();
  // Leaving the screen invalidates the delay timer, so stepping past the delay sends no query.
  EXPECT_FALSE(vc->reminder->timerNotice.isValid());
  h.step(ZVStartLiveReminder::kDelaySeconds + 1);
  EXPECT_EQ(count("applivecompanion/remind/query"), 0u);
}

TEST_F(PortraitScreenTest, CameraSwitchBeforeTheEngineIsIgnored) {
  // Only opened, not built, so there is no engine; the notice button keeps its place where the
  // flash button would be.
  auto vc = open();
  vc->switchCameraClick(nullptr);
  h.settle();
  EXPECT_EQ(vc->noticeTrailingConstraint->constant(), zvPortraitRecordViewController::kNoticeInFlashPlace);
}

}  // namespace
