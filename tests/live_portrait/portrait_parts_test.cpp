// The portrait live screen's parts on their own: the anchor card against the API simulator,
// the count-down and the like balloons in virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/api/api_result.h"
#include "foundation/api/api_service.h"
#include "foundation/ui/zv_color.h"
#include "live/abstract_path_animator.h"
#include "live/anchor_info_view.h"
#include "live/live_count_down_view.h"
#include "live/zv_zan_view.h"
#include "platform/ui/popup.h"
#include "tests/support/ui/sim_screen_test.h"

namespace {

using namespace platform::ui;

// ---- anchor card ----

class AnchorCardTest : public testsupport::SimScreenTest {
 protected:
  AnchorCardTest() : SimScreenTest(true) {}
  // The session's room as the simulator has it now.
  // The session's room as the set-up screen leaves it: "my_room" answered now.
  void loadRoom() {
    std::shared_ptr<ZVRoomModel> room;
    bool done = false;
    ZVAPIService::getMyRoom([&](bool ok, const std::string&, const ZVAPIData& data) {
      if (ok) room = data.model<ZVRoomModel>();
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(room);
    ZVSessionStore::sharedInstance().setZvRoomModel(room);
  }
};

TEST(AnchorCard, FollowersAboveNineThousandNineHundredNinetyNineInTenThousands) {
  const std::pair<int64_t, const char*> cases[] = {{0, "0"}, {9999, "9999"}, {10000, "1.0万"}, {123456, "12.3万"}};
  for (auto [n, text] : cases) EXPECT_EQ(AnchorInfoView::followersText(n), text) << n;
}

TEST_F(AnchorCardTest, ShowsTheSessionRoomDecodedAndTheNoticeAskedOnce) {
  sim_->setRoomField("anchor", "room_name", "深夜&amp;电台");
  sim_->setRoomField("anchor", "nickname", "小&lt;岚&gt;");
  sim_->setRoomField("anchor", "fans", 123456);
  sim_->setRoomField("anchor", "owner_weight", "12.5kg");
  sim_->setRoomField("anchor", "show_details", "今晚八点开播");
  std::string base = sim_->baseURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  ZVSessionStore::sharedInstance().userModel()->avatar = platform::Json{{"middle", base + "/avatar/" + uid_ + "_middle.jpg"}};
  loadRoom();
  auto card = AnchorInfoView::make();
  ASSERT_TRUE(card);
  auto popup = Popup::wrap(card);
  popup->show(rootScreen_->view());
  ASSERT_TRUE(waitFor([&] { return card->roomDetailLabel->text() == "今晚八点开播"; }));
  EXPECT_EQ(card->roomTitleLabel->text(), "深夜&电台");
  ASSERT_TRUE(card->anchorNameLabel->attributedText());
  const auto& runs = card->anchorNameLabel->attributedText()->runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "主播: ");
  EXPECT_EQ(runs[1].text, "小<岚>");
  EXPECT_EQ(runs[1].color, zv::colorWithHexString("DA5851"));
  EXPECT_EQ(card->roomNumberLabel->text(), "房间号: " + sim_->room("anchor")["room_id"].get<std::string>());
  EXPECT_EQ(card->followNumberLabel->text(), "12.3万");
  EXPECT_EQ(card->weightLabel->text(), "12.5kg");
  EXPECT_EQ(card->cornerRadius(), 8);
  EXPECT_EQ(count("applivecompanion/get_room_show_details"), 1u);
  ASSERT_TRUE(waitFor([&] { return card->anchorHeaderImageView->image() != nullptr; }));
  EXPECT_EQ(card->anchorHeaderImageView->cornerRadius(), card->anchorHeaderImageView->frame().width() / 2);
  h.step(1);
  h.snapshot("live_portrait_anchor_card");

  // The card keeps what it read: a later change of the room is not shown by the same card.
  sim_->setRoomField("anchor", "fans", 5);
  loadRoom();
  EXPECT_EQ(card->followNumberLabel->text(), "12.3万");

  card->closeButton->sendActions(TouchUpInside);
  h.step(1);
  EXPECT_FALSE(popup->isShowing());
}

TEST_F(AnchorCardTest, AFailedNoticeIsToastedOnTheCardAndLeavesItEmpty) {
  sim_->setRoomField("anchor", "notice_refused", true);
  loadRoom();
  auto card = AnchorInfoView::make();
  auto popup = Popup::wrap(card);
  popup->show(rootScreen_->view());
  ASSERT_TRUE(waitFor([&] { return hudText(*card).has_value(); }));
  EXPECT_FALSE(hudText(*card)->empty());
  EXPECT_EQ(card->roomDetailLabel->text(), "");
}

// ---- count-down ----

TEST(CountDown, ThreeTwoOneThenGoneAfterThreeSecondsNeverZero) {
  testsupport::UiHarness h;
  auto host = std::make_shared<View>(Rect(0, 0, 375, 667));
  host->setBackgroundColor(Color::darkGray());  // where the camera picture would be
  h.window()->addSubview(host);
  std::vector<std::string> shown;
  {
    auto countDown = std::make_shared<LiveCountDownView>(host->bounds());
    host->addSubview(countDown);
    countDown->animate();
  }  // the owner keeps no reference
  auto current = [&]() -> LiveCountDownView* {
    return host->subviews().empty() ? nullptr : dynamic_cast<LiveCountDownView*>(host->subviews()[0].get());
  };
  ASSERT_TRUE(current());
  EXPECT_EQ(current()->countDownLabel->text(), "3");
  EXPECT_NEAR(current()->countDownLabel->alpha(), 1.0, 1e-9);  // the end value of the 0.2 s animation
  h.step(0.1);
  EXPECT_LT(current()->countDownLabel->presentationAlpha(), 1.0);  // still coming up
  h.snapshot("live_portrait_count_down");
  for (int i = 0; i < 40; ++i) {
    h.step(0.1);
    if (auto* c = current()) shown.push_back(c->countDownLabel->text());
    else break;
  }
  std::vector<std::string> distinct;
  for (auto& s : shown)
    if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
  EXPECT_EQ(distinct, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(current(), nullptr);
  // "2" came at about 1.0 s and the view went at about 3.0 s (0.1 s steps).
  EXPECT_NEAR(std::count(shown.begin(), shown.end(), "1"), 10, 1);
  EXPECT_GE(shown.size(), 28u);
  EXPECT_LE(shown.size(), 31u);

  auto direct = std::make_shared<LiveCountDownView>(host->bounds());
  host->addSubview(direct);
  direct->animateWithIndex(0);
  EXPECT_EQ(direct->superview(), nullptr);

  // A count-down whose screen goes mid-way is released with it; its queued steps find nothing.
  std::weak_ptr<LiveCountDownView> orphan;
  {
    auto countDown = std::make_shared<LiveCountDownView>(host->bounds());
    host->addSubview(countDown);
    countDown->animate();
    orphan = countDown;
  }
  h.step(0.1);
  host->removeFromSuperview();
  host.reset();
  EXPECT_TRUE(orphan.expired());
  h.step(4);
}

// ---- balloons ----

TEST(BalloonPath, FollowsTheDrawsInOrderWithIntegerArithmetic) {
  struct Case {
    std::vector<int> draws;  // middle x, end x, extra length
    Rect frame;
    int start, factor;
    double xa, yMid, x2, yEnd, d;
  };
  // Defaults: initX 50, initY 25, animLength 100, bezierFactor 6, xPointFactor 30.
  const Case cases[] = {
      // x1 = 7 % 100 + 0 = 7, x2 = 250 % 100 = 50, L = 0 + 200 + 99 = 299, d = 49.
      {{7, 250, 99}, Rect(0, 0, 100, 10), 0, 2, 37, 25 - 149, 50, 25 - 299, 49},
      // The min x shifts both; a start adds 15 per step; the width's fraction is dropped.
      // W = 33: x1 = int(1000 % 33 + 10.7) = 20, x2 = int(3 + 10.7) = 13, L = 30 + 100 + 45 = 175.
      {{1000, 3, 12345}, Rect(10.7, 0, 33.9, 10), 2, 1, 30 + 20, 25 - 87, 13, 25 - 175, 29},
  };
  for (const auto& c : cases) {
    AbstractPathAnimator animator;
    size_t next = 0;
    Path path = animator.createPath(c.start, c.frame, c.factor, [&] { return c.draws.at(next++); });
    EXPECT_EQ(next, 3u);
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].kind, Path::Element::Move);
    EXPECT_EQ(e[0].p, (Point{50, 25}));
    EXPECT_EQ(e[1].kind, Path::Element::Curve);
    EXPECT_EQ(e[1].p, (Point{c.xa, c.yMid}));
    EXPECT_EQ(e[1].c1, (Point{50, 25 - c.d}));
    EXPECT_EQ(e[1].c2, (Point{c.xa, c.yMid + c.d}));
    EXPECT_EQ(e[2].p, (Point{c.xa, c.yMid}));
    EXPECT_EQ(e[3].p, (Point{c.x2, c.yEnd}));
    EXPECT_EQ(e[3].c1, (Point{c.xa, c.yMid - c.d}));
    EXPECT_EQ(e[3].c2, (Point{c.x2, c.yEnd + c.d}));
    EXPECT_EQ(animator.config->xPointFactor, c.x2);  // the next path starts from this end
    // A flight along it starts at the start point and ends at the end point.
    auto points = path.sampledPoints(8);
    EXPECT_EQ(points.front(), (Point{50, 25}));
    EXPECT_EQ(points.back(), (Point{c.x2, c.yEnd}));
  }
}

TEST(Balloons, RateFollowsTheAudience) {
  ZVZanView v(Rect(0, 0, 100, 300));
  const std::pair<long, double> cases[] = {{-5, 0},      {0, 0},      {1, 0.2},      {30, 0.2},    {31, 0.25},
                                           {100, 0.25},  {101, 1.0 / 3}, {500, 1.0 / 3}, {501, 0.5},  {1000, 0.5},
                                           {1001, 1},    {3000, 1},   {3001, 2},     {8000, 2},    {8001, 3},
                                           {30000, 3},   {30001, 4}};
  for (auto [n, rate] : cases) {
    v.setUserCount(n);
    EXPECT_DOUBLE_EQ(v.countPerSencond, rate) << n;
    EXPECT_EQ(v.userCount, n);
  }
}

struct BalloonRig {
  testsupport::UiHarness h;
  std::shared_ptr<ZVZanView> zan = ZVZanView::loadFromLayout();
  size_t launched = 0, most = 0;
  explicit BalloonRig(double width = 100) {
    h.window()->setBackgroundColor(Color::darkGray());
    zan->setFrame(Rect(275, 300, width, 300));
    h.window()->addSubview(zan);
    zan->random().seed(20261212);
  }
  // Steps virtual time in ticks, counting launches (balloons not seen before; a landed one is
  // freed, so the live ones seen are told apart by identity) and the most balloons at once.
  void run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
      h.step(0.1);
      std::erase_if(seen, [](auto& w) { return w.expired(); });
      for (auto& b : zan->arrayZanLayer) {
        if (std::none_of(seen.begin(), seen.end(), [&](auto& w) { return w.lock() == b; })) {
          ++launched;
          seen.push_back(b);
        }
      }
      most = std::max(most, zan->arrayZanLayer.size());
    }
  }
  std::vector<std::weak_ptr<ImageView>> seen;
};

TEST(Balloons, AboutThreeASecondAtThirtyThousandAndFourAboveNoneAtZero) {
  for (auto [audience, low, high] : {std::tuple{30000L, 250u, 350u}, std::tuple{30001L, 340u, 460u}}) {
    BalloonRig rig;
    rig.zan->setUserCount(audience);
    rig.zan->start();
    rig.run(100);
    EXPECT_GE(rig.launched, low) << audience;
    EXPECT_LE(rig.launched, high) << audience;
  }
  BalloonRig none;
  none.zan->start();  // no count received yet
  none.run(20);
  none.zan->setUserCount(0);
  none.run(20);
  EXPECT_EQ(none.launched, 0u);
}

TEST(Balloons, EachFlightEndsInThreeSecondsAndTheLayerCountStaysBounded) {
  BalloonRig rig;
  rig.zan->setUserCount(50000);
  rig.zan->start();
  rig.run(600);  // ten minutes at the top rate
  EXPECT_LE(rig.most, 30u);
  EXPECT_EQ(rig.zan->subviews().size(), rig.zan->arrayZanLayer.size() + 1);  // balloons and the button

  // Balloons are below the button and take no touches.
  auto button = rig.zan->zanBtn.lock();
  ASSERT_TRUE(button);
  EXPECT_EQ(rig.zan->subviews().back().get(), button.get());
  for (auto& b : rig.zan->arrayZanLayer) EXPECT_FALSE(b->isUserInteractionEnabled());
  rig.h.snapshot("live_portrait_balloons");

  // After stop no new balloon starts; those in the air are gone 3 s later.
  rig.zan->stop();
  EXPECT_FALSE(rig.zan->isRunning());
  size_t before = rig.launched;
  rig.run(3.1);
  EXPECT_EQ(rig.launched, before);
  EXPECT_TRUE(rig.zan->arrayZanLayer.empty());
  EXPECT_EQ(rig.zan->subviews().size(), 1u);
}

TEST(Balloons, NoneWithoutWidthAndNoneOnceOffTheScreen) {
  BalloonRig narrow(0);
  narrow.zan->setUserCount(50000);
  narrow.zan->start();
  narrow.run(10);
  EXPECT_EQ(narrow.launched, 0u);

  BalloonRig gone;
  gone.zan->setUserCount(50000);
  gone.zan->start();
  gone.run(1);
  gone.zan->removeFromSuperview();
  EXPECT_FALSE(gone.zan->isRunning());
  size_t before = gone.launched;
  gone.run(5);
  EXPECT_EQ(gone.launched, before);
}

}  // namespace
