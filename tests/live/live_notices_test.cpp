// Violation overlays, the start-of-live reminder and the summaries' figures.

#include "tests/live/live_fixture.h"

#include "platform/ui/finders.h"
#include "platform/ui/screen.h"

namespace livetest {
namespace {

using platform::Json;

TEST_F(LiveFixture, ViolationOverlaysWithAndWithoutTextThenThePass) {
  for (bool portrait : {true, false}) {
    SCOPED_TRACE(portrait ? "portrait" : "landscape");
    std::shared_ptr<BaseRecordViewController> screen;
    if (portrait)
      screen = present();
    else
      screen = presentLandscape();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForPicture(*screen));
    screen->socketRoomHasIllegal(2, "");
    h.settle();
    EXPECT_TRUE(screen->isIllegal);
    EXPECT_FALSE(screen->illegalView);  // only type 3 shows the overlay

    screen->socketRoomHasIllegal(3, "");
    h.settle();
    auto overlay = screen->illegalView;
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->isKindOf("ZVLandscapeIllegalView"), !portrait);
    EXPECT_FALSE(overlay->isHidden());
    // Just below the controls.
    auto& subs = screen->view()->subviews();
    auto at = [&](const ui::View* v) { return std::find_if(subs.begin(), subs.end(), [&](auto& p) { return p.get() == v; }) - subs.begin(); };
    EXPECT_EQ(at(overlay.get()) + 1, at(screen->controlView.lock().get()));
    // Each panel holds its whole text.
    auto fits = [](ui::Label& label) {
      const ui::Size need = label.sizeThatFits({label.bounds().width(), 0});
      return label.bounds().height() >= need.height && label.superview()->bounds().height() >= label.frame().maxY();
    };
    if (portrait) {
      EXPECT_EQ(overlay->ownerLb.lock()->text(), ZVPortraitIllegalView::kDefaultWarning);
      EXPECT_TRUE(fits(*overlay->ownerLb.lock()));
      h.snapshot("live_violation_portrait");
    } else {
      auto land = std::dynamic_pointer_cast<ZVLandscapeIllegalView>(overlay);
      EXPECT_FALSE(land->viewOwnerImageView.lock()->isHidden());
      EXPECT_TRUE(land->ownerLb.lock()->isHidden());
      h.snapshot("live_violation_landscape_picture");
      screen->socketRoomHasIllegal(3, "请立即整改画面内容");
      h.settle();
      EXPECT_TRUE(land->viewOwnerImageView.lock()->isHidden());
      EXPECT_EQ(land->ownerLb.lock()->text(), "请立即整改画面内容");
      EXPECT_TRUE(fits(*land->ownerLb.lock()));
      h.snapshot("live_violation_landscape_text");
    }

    screen->socketRoomIllegalPass(3);
    h.settle();
    EXPECT_FALSE(screen->isIllegal);
    EXPECT_TRUE(overlay->viewOwner.lock()->isHidden());
    EXPECT_FALSE(overlay->viewOwnerPass.lock()->isHidden());
    EXPECT_EQ(subs.back(), overlay);
    auto* passText = dynamic_cast<ui::Label*>(overlay->viewOwnerPass.lock()->viewWithIdentifier("passText"));
    ASSERT_TRUE(passText);
    EXPECT_TRUE(fits(*passText));
    h.snapshot(portrait ? "live_violation_pass" : "live_violation_landscape_pass");
    // A warning inside the 30 s cancels the pending removal.
    h.step(20.0);
    screen->socketRoomHasIllegal(3, "再次违规");
    h.settle();
    h.step(15.0);
    EXPECT_EQ(overlay->superview(), screen->view());
    EXPECT_FALSE(overlay->viewOwner.lock()->isHidden());
    screen->socketRoomIllegalPass(3);
    h.step(29.0);
    EXPECT_EQ(overlay->superview(), screen->view());
    h.step(1.5);
    EXPECT_EQ(overlay->superview(), nullptr);
    // Any other pass type removes it at once.
    screen->socketRoomHasIllegal(3, "x");
    h.settle();
    overlay->hideWithType(1);
    EXPECT_EQ(overlay->superview(), nullptr);
  }
}

// The notices as the room's danmaku server sends them: the login answer's violation with its
// text, then "rii" lines for the pass and a new violation.
TEST_F(LiveFixture, ViolationNoticesFromTheDanmakuServer) {
  peers.danmaku().setLoginViolation(sim::DanmakuViolation{"请立即整改画面内容"});
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  ASSERT_TRUE(waitFor([&] { return danmakuLoggedIn() && screen->illegalView; })) << danmakuLog();
  auto overlay = screen->illegalView;
  EXPECT_TRUE(screen->isIllegal);
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_FALSE(overlay->viewOwner.lock()->isHidden());
  EXPECT_EQ(overlay->ownerLb.lock()->text(), "请立即整改画面内容");

  // The group link logs in after the main link's answer: the pass goes once it is there.
  ASSERT_TRUE(waitFor([&] { return peers.danmaku().pushMessage(sim::DanmakuLink::Group, "rii", {{"ii", 0}}) == 1; }))
      << danmakuLog();
  ASSERT_TRUE(waitFor([&] { return !screen->isIllegal; })) << danmakuLog();
  h.settle();
  EXPECT_TRUE(overlay->viewOwner.lock()->isHidden());
  EXPECT_FALSE(overlay->viewOwnerPass.lock()->isHidden());

  ASSERT_EQ(peers.danmaku().pushMessage(sim::DanmakuLink::Group, "rii", {{"ii", 1}, {"content", "再次违规"}}), 1);
  ASSERT_TRUE(waitFor([&] { return screen->isIllegal; })) << danmakuLog();
  h.settle();
  EXPECT_FALSE(overlay->viewOwner.lock()->isHidden());
  EXPECT_EQ(overlay->ownerLb.lock()->text(), "再次违规");
  ASSERT_TRUE(stopByButton(*screen));
}

// The reminder's question is drawn in front of the live screen and answered where it is drawn;
// "暂不发送" and Escape decline it (its cancel button "是" spends the day's one message).
TEST_F(LiveFixture, ReminderOffersTheSendTwoMinutesAfterConnecting) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  h.step(119.0);
  EXPECT_EQ(count("applivecompanion/remind/query"), 0u);
  h.step(1.5);
  ASSERT_TRUE(waitFor([&] { return screen->reminder->alert() != nullptr; }));
  EXPECT_EQ(count("applivecompanion/remind/query"), 1u);
  auto alert = screen->reminder->alert();
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "是");
  EXPECT_EQ(alert->buttonTitleAtIndex(1), "暂不发送");
  // Drawn: in front on the window, its texts and buttons among what the window shows.
  ui::View* drawn = ui::frontAlert(*h.window());
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(ui::findLabel(*drawn, ZVStartLiveReminder::kAlertTitle));
  EXPECT_TRUE(ui::findLabel(*drawn, ZVStartLiveReminder::kAlertMessage));
  EXPECT_TRUE(ui::findButton(*drawn, "是") && ui::findButton(*drawn, "暂不发送"));
  // Nothing of the screen under it takes a tap.
  EXPECT_FALSE(h.tap(screen->live.get()));
  EXPECT_FALSE(h.alert());
  h.snapshot("live_reminder_alert");
  // "暂不发送", tapped where it is drawn, shows the button and sends nothing.
  ASSERT_TRUE(h.pressAlertButton("暂不发送"));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_FALSE(ui::frontAlert(*h.window()));
  EXPECT_FALSE(screen->notice->isHidden());
  // Escape on the question asked again by the button declines it too.
  ASSERT_TRUE(h.tap(screen->notice.get()));
  ASSERT_TRUE(ui::frontAlert(*h.window()));
  h.window()->cancelFront();
  h.settle();
  EXPECT_FALSE(ui::frontAlert(*h.window()));
  EXPECT_FALSE(screen->notice->isHidden());
  h.step(2.0);
  EXPECT_EQ(count("applivecompanion/remind/send"), 0u);
  // "是" sends it.
  ASSERT_TRUE(h.tap(screen->notice.get()));
  EXPECT_EQ(count("applivecompanion/remind/query"), 1u);
  ASSERT_TRUE(h.pressAlertButton("是"));
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == ZVStartLiveReminder::kSentText; }));
  h.step(2.0);
  EXPECT_EQ(count("applivecompanion/remind/send"), 1u);
  EXPECT_TRUE(screen->notice->isHidden());
  ASSERT_TRUE(stopByButton(*screen));
}

TEST_F(LiveFixture, ReminderRefusalsViolationsAndStops) {
  auto screen = present();
  // The reminder is about the broadcast on air: sent only while it is.
  ASSERT_TRUE(goLive(*screen));
  // Refused with an answer: its message, the button hidden.
  peers.api().setFault("applivecompanion/remind/send", {.error = 301, .msg = "今天已经发送过了"});
  screen->reminder->showNoticeAlert();
  ASSERT_TRUE(h.pressAlertButton("是"));
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == "今天已经发送过了"; }));
  EXPECT_TRUE(screen->notice->isHidden());
  h.step(2.0);
  // No valid answer: no toast, the button back for a retry.
  peers.api().setFault("applivecompanion/remind/send", {.body = zvsim::ApiFault::Body::NonJson});
  screen->reminder->showNoticeAlert();
  ASSERT_TRUE(h.pressAlertButton("是"));
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/send") == 2 && !screen->notice->isHidden(); }));
  EXPECT_EQ(toastText(*screen->view()), "");

  // A violation on screen at the mark: asked, but nothing offered.
  screen->socketRoomHasIllegal(3, "");
  h.step(121.0);
  ASSERT_TRUE(waitFor([&] { return count("applivecompanion/remind/query") == 1; }));
  h.step(1.0);
  EXPECT_FALSE(screen->reminder->alert());
  ASSERT_TRUE(stopByButton(*screen));
}

TEST_F(LiveFixture, ReminderIsNotAskedWhenTheBroadcastEndsBeforeTwoMinutes) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen));
  h.step(60.0);
  ASSERT_TRUE(stopByButton(*screen));
  h.step(120.0);
  EXPECT_EQ(count("applivecompanion/remind/query"), 0u);
  EXPECT_FALSE(screen->reminder->alert());
}

// The landscape screen runs its share step before the start; with no share chosen the start
// follows at once and an empty address list ends it with the landscape summary.
TEST_F(LiveFixture, LandscapeScreenEndsWithTheLandscapeSummary) {
  peers.setRtmpList({});
  auto screen = presentLandscape();
  ASSERT_TRUE(screen);
  EXPECT_GT(screen->view()->bounds().width(), screen->view()->bounds().height());
  ASSERT_TRUE(h.tap(screen->btnLive.lock().get()));
  ASSERT_TRUE(waitFor([&] { return toastText(*screen->view()) == BaseRecordViewController::kRtmpUnusableText; }));
  h.step(1.0);
  ASSERT_TRUE(waitFor([&] { return summaries(*screen) == 1; }));
  auto summary = std::dynamic_pointer_cast<RecorderEndCountView>(screen->liveEndView());
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->labelLiveDuration->text(), "00:00:00");
  EXPECT_EQ(summary->labelAnchorNickname->text(), "anchor");
  EXPECT_EQ(summary->labelAudienceNumber->text(), "0") << "no audience report came";
  h.step(2.0);
  summary->layoutIfNeeded();
  // Every figure is sized to its text.
  for (auto* label : {summary->labelAnchorNickname.get(), summary->labelAudienceNumber.get(),
                      summary->labelLiveDuration.get(), summary->labelLiveEnd.get()}) {
    EXPECT_TRUE(label->bounds().size == label->sizeThatFits({0, 0})) << label->text();
  }
  h.snapshot("live_landscape_summary_empty");
  ASSERT_TRUE(h.tapButton("确定"));
  h.step(1.0);
  EXPECT_EQ(summary->superview(), nullptr);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(LiveSummaries, DurationTexts) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "00:00:00"}, {-5, "00:00:00"}, {59.9, "00:00:59"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecorderEndCountView::liveDurationFromInterval(c.seconds), c.text) << c.seconds;
    if (c.seconds >= 0) {
      EXPECT_EQ(ZVPortraitPlayEndView::durationText(c.seconds), c.text) << c.seconds;
    }
  }
}

TEST(LiveSummaries, PortraitConstantsFollowTheLongerSide) {
  testsupport::UiHarness h;
  struct Case {
    double w, h, title, bottom, name;
  } cases[] = {{320, 480, 20, 50, 10}, {320, 568, 84 * 568 / 667.0, 60 * 568 / 667.0, 16},
               {375, 667, 84, 60, 16}, {414, 736, 84 * 736 / 667.0, 60 * 736 / 667.0, 16}};
  for (const auto& c : cases) {
    platform::Settings::patchForTests(Json{{"ui", {{"screen_width", c.w}, {"screen_height", c.h}}}});
    auto view = ZVPortraitPlayEndView::initWithAudienceNumberText(std::nullopt, 0, zv::received::shown("主播", zv::received::Field::Name), std::nullopt);
    EXPECT_NEAR(view->titleTopConstraint, c.title, 1e-9) << c.h;
    EXPECT_NEAR(view->bottomConstraint, c.bottom, 1e-9) << c.h;
    EXPECT_NEAR(view->nameBtoomConstraint, c.name, 1e-9) << c.h;
    EXPECT_EQ(view->viewerNumLb.lock()->text(), "0");
    EXPECT_EQ(view->timeLb.lock()->text(), "00:00:00");
  }
  EXPECT_NEAR(84 * 736 / 667.0, 92.7, 0.05);
}

TEST(LiveSummaries, LandscapeSummaryScalesItsLayout) {
  testsupport::UiHarness h;
  auto view = RecorderEndCountView::initWithFrame(ui::Rect(0, 0, 568, 320));
  view->configWithAudienceNumberText(std::nullopt, 3725, zv::received::shown("主播", zv::received::Field::Name), std::nullopt);
  view->layoutIfNeeded();
  EXPECT_NEAR(view->igvAnchorAvatar->frame().x(), 158 * 568 / 667.0, 0.01);
  EXPECT_NEAR(view->igvAnchorAvatar->frame().y(), 66 * 320 / 375.0, 0.01);
  EXPECT_EQ(view->igvAnchorAvatar->frame().width(), 80);
  EXPECT_EQ(view->labelAudienceNumber->text(), "0");
  EXPECT_EQ(view->labelLiveDuration->text(), "01:02:05");
  int ended = 0;
  view->liveEndAction = [&] { ++ended; };
  auto host = std::make_shared<ui::View>(ui::Rect(0, 0, 568, 320));
  host->addSubview(view);
  view->buttonConfirm->sendActions(ui::TouchUpInside);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(view->superview(), nullptr);
}

}  // namespace
}  // namespace livetest
