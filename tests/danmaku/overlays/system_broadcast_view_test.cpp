// The broadcast banner in virtual time: pills cross the strip at their measured widths, the
// queue moves on its timer, and the strip hides once the last pill has left.
#include <gtest/gtest.h>

#include "danmaku/notices/zv_danmaku_notices.h"
#include "danmaku/overlays/zv_system_broadcast_view.h"
#include "danmaku/richtext/zv_frame_parser.h"
#include "platform/base/settings.h"
#include "platform/store/notification_center.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Rect;

// The strip is 375 wide and 26 tall, and every pill is as tall as the strip.
constexpr double kW = 375, kH = 26;

std::shared_ptr<ZVDanMuModel> rankUp(const std::string& name) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = kZVDanMuWeekRankUp;
  m->userName = name;
  m->rankName = "3";
  m->userLevel = 20;
  return m;
}

std::shared_ptr<ZVDanMuModel> medal(const std::string& name) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = kZVDanMuGiftTitle;
  m->userName = name;
  m->giftLevel = 2;
  return m;
}

// Measures with the same one-line, 12-point config the banner lays out with, so L matches the
// pill's label width.
double measuredWidth(const ZVDanMuModel& m) {
  ZVFrameParserConfig config;
  config.showType = 1;
  config.fontSize = 12;
  return ZVFrameParser::layoutDataForDanmu(m, config)->width;
}

// The view reads the model from userObjects under kModelKey. A post without it queues nothing.
void post(const char* name, const std::shared_ptr<ZVDanMuModel>& m) {
  platform::Notification n;
  n.name = name;
  n.userObjects[zvnotice::kModelKey] = m;
  platform::NotificationCenter::defaultCenter().post(n);
}

class SystemBroadcastViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_shared<ZVSystemBroadcastView>(Rect(0, 79, kW, kH));
    ui.window()->setBackgroundColor(platform::ui::Color::darkGray());  // stands for the camera picture
    ui.window()->addSubview(view);
  }
  testsupport::UiHarness ui;
  std::shared_ptr<ZVSystemBroadcastView> view;

  // A pill travels the strip width plus its label width at 70 points per second. For L = 100: 475
  // / 70 ≈ 6.79 s.
  static double crossing(double L) { return (kW + L) / 70; }
  // The share of the crossing after which the pill's trailing edge is 100 points inside the right
  // edge. The padded width is L + 16 (8 on each side of the label).
  static double nextStart(double L) { return crossing(L) * (L + 16 + 100) / (kW + L + 16); }
};

TEST_F(SystemBroadcastViewTest, SingleBannerCrossesThenTheStripHides) {
  auto m = rankUp("岚舟观众");
  double L = measuredWidth(*m);
  ASSERT_GT(L, 50);
  post(zvnotice::kSocketWeekRankLvlUp, m);
  ASSERT_EQ(view->subviews().size(), 1u);
  auto* pill = view->subviews()[0].get();
  // The frame already holds the animation's end, off the left edge. The presentation frame starts
  // at x = kW.
  EXPECT_EQ(pill->frame(), Rect(-(L + 16), 0, L + 16, kH));  // the model value is the end
  EXPECT_NEAR(pill->presentationFrame().x(), kW, 1e-6);
  EXPECT_NEAR(pill->cornerRadius(), kH / 2, 1e-9);
  ASSERT_EQ(pill->subviews().size(), 1u);
  // The label is inset 8 points from the pill's left edge and raised 2 points.
  EXPECT_EQ(pill->subviews()[0]->frame(), Rect(8, -2, L, kH));
  EXPECT_EQ(view->broadcastArray().size(), 1u);

  double d = crossing(L);
  ui.step(d / 2);
  // Halfway through the crossing, the pill has covered half its travel distance.
  EXPECT_NEAR(pill->presentationFrame().x(), kW - (kW + L + 16) / 2, 1.0);
  ui.snapshot("danmaku_system_broadcast_travelling");
  // The queue empties when the timer fires, before the pill is out.
  double next = nextStart(L);
  ASSERT_LT(next, d);
  ui.step(next - d / 2 - 0.01);
  // Just before the timer fires, the travelling line is still counted in the queue.
  EXPECT_EQ(view->broadcastArray().size(), 1u);
  ui.step(0.02);
  EXPECT_TRUE(view->broadcastArray().empty());
  EXPECT_FALSE(view->isHidden());
  // Just short of the crossing's end, the pill is still a subview.
  ui.step(d - next - 0.06);
  EXPECT_EQ(view->subviews().size(), 1u);
  ui.step(0.1);
  EXPECT_TRUE(view->subviews().empty());
  EXPECT_TRUE(view->isHidden());

  // The next line shows the strip again.
  post(zvnotice::kAchieveMedal, medal("另一位观众"));
  EXPECT_FALSE(view->isHidden());
  EXPECT_EQ(view->subviews().size(), 1u);
}

TEST_F(SystemBroadcastViewTest, ThreeAtOnceStartAtTheSpacing) {
  std::vector<std::shared_ptr<ZVDanMuModel>> models = {rankUp("一号"), medal("第二位很长名字的观众"), rankUp("三")};
  std::vector<double> widths;
  for (auto& m : models) widths.push_back(measuredWidth(*m));
  post(zvnotice::kSocketWeekRankLvlUp, models[0]);
  post(zvnotice::kAchieveMedal, models[1]);
  post(zvnotice::kSocketWeekRankLvlUp, models[2]);
  // Only the first pill travels at once. The other two wait in the queue until the spacing timer
  // fires.
  EXPECT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(view->broadcastArray().size(), 3u);

  double t1 = nextStart(widths[0]);
  ui.step(t1 - 0.01);
  EXPECT_EQ(view->subviews().size(), 1u);
  ui.step(0.02);
  ASSERT_EQ(view->subviews().size(), 2u);
  // The first pill's trailing edge is 100 points inside the right edge.
  auto* first = view->subviews()[0].get();
  EXPECT_NEAR(first->presentationFrame().maxX(), kW - 100, 1.0);
  EXPECT_NEAR(view->subviews()[1]->frame().width(), widths[1] + 16, 1e-9);
  EXPECT_EQ(view->broadcastArray().size(), 2u);

  double t2 = nextStart(widths[1]);
  ui.step(t2 - 0.02);
  EXPECT_EQ(view->broadcastArray().size(), 2u);
  ui.step(0.02);
  EXPECT_EQ(view->broadcastArray().size(), 1u);
  EXPECT_NEAR(view->subviews().back()->frame().width(), widths[2] + 16, 1e-9);
  EXPECT_NEAR(view->subviews().back()->presentationFrame().x(), kW, 1.0);
}

TEST_F(SystemBroadcastViewTest, LineAfterTheQueueEmptiedStartsAtOnce) {
  auto m = rankUp("岚舟观众");
  double L = measuredWidth(*m);
  post(zvnotice::kSocketWeekRankLvlUp, m);
  ui.step(nextStart(L) + 0.01);
  ASSERT_TRUE(view->broadcastArray().empty());
  ASSERT_EQ(view->subviews().size(), 1u);  // still travelling
  post(zvnotice::kAchieveMedal, medal("新粉丝"));
  EXPECT_EQ(view->subviews().size(), 2u);
  EXPECT_EQ(view->broadcastArray().size(), 1u);
}

TEST_F(SystemBroadcastViewTest, AFloodKeepsTheTravellingLineAndTheNewestWaitingOnes) {
  // Caps the waiting lines at 3. The bounded view is created after the patch so that it reads the
  // limit.
  platform::Settings::patchForTests({{"danmaku", {{"system_broadcast_queue_limit", 3}}}});
  auto bounded = std::make_shared<ZVSystemBroadcastView>(Rect(0, 79, kW, kH));
  ui.window()->addSubview(bounded);
  // Each line is told apart by its width.
  for (int i = 0; i < 1000; ++i) {
    auto line = std::make_shared<ZVCoreTextData>();
    line->width = 40 + i;
    line->height = 14;
    bounded->receivedBroadcastDanmuModel(line);
  }
  std::vector<double> widths;
  for (auto& line : bounded->broadcastArray()) widths.push_back(line->width);
  // The first line, width 40, is already travelling and stays. Only the three newest waiting lines
  // (997 to 999) survive.
  EXPECT_EQ(widths, (std::vector<double>{40, 40 + 997, 40 + 998, 40 + 999}));
  // 1000 lines minus the 4 kept gives 996 dropped.
  EXPECT_EQ(bounded->droppedCount(), 996u);
  // The queue moves on as before: the oldest kept waiting line starts next.
  ui.step(nextStart(40) + 0.01);
  ASSERT_EQ(bounded->broadcastArray().size(), 3u);
  EXPECT_EQ(bounded->broadcastArray().front()->width, 40 + 997);
  platform::Settings::resetForTests();
}

TEST_F(SystemBroadcastViewTest, OtherPostsAndModellessPostsQueueNothing) {
  // A model posted under another notification name, and a post with no model, both leave the queue
  // empty.
  post(zvnotice::kBroadcastDanmuDidRecive, rankUp("x"));
  platform::NotificationCenter::defaultCenter().post(zvnotice::kAchieveMedal);
  EXPECT_TRUE(view->broadcastArray().empty());
  // Gone views no longer observe.
  view->removeFromSuperview();
  view.reset();
  post(zvnotice::kAchieveMedal, medal("y"));
}

}  // namespace
