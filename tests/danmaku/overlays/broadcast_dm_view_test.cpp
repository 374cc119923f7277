// The broadcast-danmaku overlay in virtual time: lanes, layers, speeds, the queue's order and
// bound, and the item's cut nickname and icon row.
#include <gtest/gtest.h>

#include "danmaku/notices/zv_danmaku_notices.h"
#include "danmaku/overlays/zv_broadcast_dm_view.h"
#include "platform/base/settings.h"
#include "platform/store/notification_center.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Rect;

std::shared_ptr<ZVDanMuModel> chatLine(const std::string& name, const std::string& content, bool self = false,
                                       uint64_t identity = 3) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = kZVDanMuChat;
  m->userName = name;
  m->content = content;
  m->identity = identity;
  m->isSelf = self;
  m->color = "fd6a07";
  m->showAsBroadcast = true;
  return m;
}

void post(const std::shared_ptr<ZVDanMuModel>& m) {
  platform::Notification n;
  n.name = zvnotice::kBroadcastDanmuDidRecive;
  if (m) n.userObjects[zvnotice::kModelKey] = m;
  platform::NotificationCenter::defaultCenter().post(n);
}

class BroadcastDmViewTest : public ::testing::Test {
 protected:
  // The portrait screen's placement: full width, 150 below the top to 210 above the bottom.
  void make(double screenHeight = 667, double overlayHeight = 0) {
    platform::Settings::patchForTests({{"ui", {{"screen_height", screenHeight}}}});
    double h = overlayHeight > 0 ? overlayHeight : screenHeight - 360;
    view = std::make_shared<ZVBroadcastDmView>(Rect(0, 150, 375, h));
    ui.window()->setBackgroundColor(platform::ui::Color::darkGray());  // stands for the camera picture
    ui.window()->addSubview(view);
  }
  double laneY(size_t j) const {
    double h = view->bounds().height() / static_cast<double>(view->lanesPerLayer());
    return static_cast<double>(j) * h + (h - ZVBroadcastDmItemView::kHeight) / 2;
  }
  // The layer and lane position of a moving item, from its container and y.
  std::pair<size_t, size_t> placeOf(const ZVBroadcastDmItemView& item) const {
    size_t k = item.superview() == view->layers()[0].get() ? 0 : 1;
    double h = view->bounds().height() / static_cast<double>(view->lanesPerLayer());
    return {k, static_cast<size_t>(item.frame().y() / h)};
  }

  testsupport::UiHarness ui;
  std::shared_ptr<ZVBroadcastDmView> view;
};

TEST_F(BroadcastDmViewTest, FirstLinesFillTheLanesFromTheBottomAndTheModelKeepsItsColour) {
  make();
  ASSERT_EQ(view->lanesPerLayer(), 5);
  ASSERT_EQ(view->channelsInfoArray().size(), 10u);
  auto a = chatLine("主播", "大家好"), b = chatLine("超管", "欢迎来到直播间", false, 2);
  post(a);
  post(b);
  auto quiet = chatLine("观众", "普通一句");
  quiet->showAsBroadcast = false;
  post(quiet);
  post(nullptr);
  EXPECT_EQ(view->dmArray().size(), 2u);
  EXPECT_EQ(a->color, "fd6a07");  // the chat list's object is never written
  EXPECT_EQ(view->dmArray()[0]->color, "ffffff");

  view->startReciveDanmu();
  ui.step(0.2);
  ASSERT_EQ(view->dmItemArray().size(), 1u);
  auto first = view->dmItemArray()[0];
  EXPECT_EQ(placeOf(*first), (std::pair<size_t, size_t>{0, 4}));
  EXPECT_NEAR(first->frame().y(), laneY(4), 1e-9);
  EXPECT_NEAR(first->presentationFrame().x(), 375, 1e-6);
  double s = view->channelsInfoArray()[4].spead;
  EXPECT_GE(s, 44);
  EXPECT_LE(s, 59);
  EXPECT_EQ(view->channelsInfoArray()[4].dmNum, 1);
  EXPECT_DOUBLE_EQ(view->channelsInfoArray()[4].dmWidth, first->frame().width());

  ui.step(0.2);
  ASSERT_EQ(view->dmItemArray().size(), 2u);
  EXPECT_EQ(placeOf(*view->dmItemArray()[1]), (std::pair<size_t, size_t>{0, 3}));

  // The flight takes (width + W) / speed, then the lane is free and the item waits for reuse.
  double d = (first->frame().width() + 375) / s;
  ui.step(d - 0.2 + 0.01);
  EXPECT_EQ(view->channelsInfoArray()[4].dmNum, 0);
  EXPECT_EQ(view->channelsInfoArray()[4].spead, 0);
  EXPECT_EQ(first->superview(), nullptr);
  auto pool = view->dmItemReuseArray();
  ASSERT_FALSE(pool.empty());
  post(chatLine("主播", "再来一句"));
  ui.step(0.2);
  EXPECT_EQ(view->dmItemArray().back(), pool.front());  // reused, not made anew
}

TEST_F(BroadcastDmViewTest, BusyLaneTakesTheNextLineOnceTheGapPassesFortyAtTheSameSpeed) {
  make();
  view->startReciveDanmu();
  post(chatLine("主播", "第一句比较长的一条弹幕"));
  ui.step(0.2);
  const ZVBroadcastDmLane lane = view->channelsInfoArray()[4];
  ASSERT_EQ(lane.dmNum, 1);
  // The first tick at which the tail has moved more than 40 points in.
  double now = platform::ui::runtime::now();
  int ticks = 0;
  while ((now + 0.2 * (ticks + 1) - lane.startTime) * lane.spead - lane.dmWidth <= 40) ++ticks;
  ASSERT_GE(ticks, 2);
  // One tick earlier a line goes to the lane above.
  ui.step(0.2 * (ticks - 1) + 0.01);
  post(chatLine("甲", "早到"));
  ui.step(0.2);
  EXPECT_EQ(view->channelsInfoArray()[3].dmNum, 1);
  EXPECT_EQ(view->channelsInfoArray()[4].dmNum, 1);
  post(chatLine("乙", "正好"));
  ui.step(0.2);
  EXPECT_EQ(view->channelsInfoArray()[4].dmNum, 2);
  EXPECT_DOUBLE_EQ(view->channelsInfoArray()[4].spead, lane.spead);
}

TEST_F(BroadcastDmViewTest, FullLanesOpenTheSecondLayerButNeverAThird) {
  make();
  // Wide lines keep every lane busy for seconds.
  std::string wide = "这是一条很长很长很长很长很长很长很长很长的广播弹幕，让每条车道都忙上好几秒钟";
  for (int i = 0; i < 12; ++i) post(chatLine("主播" + std::to_string(i), wide));
  view->startReciveDanmu();
  ui.step(5 * 0.2 + 0.01);
  EXPECT_EQ(view->layerNum(), 1);
  ui.step(0.2);
  EXPECT_EQ(view->layerNum(), 2);
  EXPECT_EQ(view->layers().size(), 2u);
  EXPECT_EQ(view->dmItemArray().size(), 5u);
  ui.step(0.2);
  ASSERT_EQ(view->dmItemArray().size(), 6u);
  EXPECT_EQ(placeOf(*view->dmItemArray()[5]), (std::pair<size_t, size_t>{1, 4}));
  double s = view->channelsInfoArray()[9].spead;
  EXPECT_GE(s, 62);
  EXPECT_LE(s, 77);
  ui.step(5 * 0.2);
  EXPECT_EQ(view->dmItemArray().size(), 10u);
  EXPECT_EQ(view->dmArray().size(), 2u);  // both layers busy: the line waits
  EXPECT_EQ(view->layerNum(), 2);
  EXPECT_EQ(view->subviews().size(), 2u);
  ui.step(4);
  ui.snapshot("danmaku_broadcast_dm_in_flight");
  // Everything lands; the second layer goes at a tick with an empty queue.
  ui.step(60);
  EXPECT_TRUE(view->dmArray().empty());
  EXPECT_TRUE(view->dmItemArray().empty());
  EXPECT_EQ(view->layerNum(), 1);
  EXPECT_EQ(view->subviews().size(), 1u);
  EXPECT_GE(view->dmItemReuseArray().size(), 10u);  // every item back in the pool
}

TEST_F(BroadcastDmViewTest, OwnLinesGoFirstAndTheQueueBoundDropsOthersOnly) {
  platform::Settings::patchForTests({{"danmaku", {{"broadcast_queue_limit", 3}}}});
  make();
  post(chatLine("a", "1"));
  post(chatLine("我", "自己一", true));
  post(chatLine("b", "2"));
  post(chatLine("我", "自己二", true));
  auto names = [&] {
    std::vector<std::string> out;
    for (auto& m : view->dmArray()) out.push_back(m->content);
    return out;
  };
  // Own lines never make room: they go first and the queue may pass its bound.
  EXPECT_EQ(names(), (std::vector<std::string>{"自己二", "自己一", "1", "2"}));
  post(chatLine("c", "3"));
  EXPECT_EQ(names(), (std::vector<std::string>{"自己二", "自己一", "2", "3"}));
  EXPECT_EQ(view->droppedCount(), 1u);
  post(chatLine("我", "自己三", true));
  EXPECT_EQ(names().front(), "自己三");
  EXPECT_EQ(view->droppedCount(), 1u);
}

TEST_F(BroadcastDmViewTest, LowScreenHasFourLanesAndItemsStayInside) {
  make(480, 200);
  ASSERT_EQ(view->lanesPerLayer(), 4);
  ASSERT_EQ(view->channelsInfoArray().size(), 8u);
  for (int i = 0; i < 4; ++i) post(chatLine("主播", "第" + std::to_string(i) + "句"));
  view->startReciveDanmu();
  ui.step(0.2);
  EXPECT_EQ(view->channelsInfoArray()[3].dmNum, 1);  // the bottom lane of four
  ui.step(0.6);
  for (auto& item : view->dmItemArray()) {
    EXPECT_GE(item->frame().y(), 0);
    EXPECT_LE(item->frame().maxY(), 200);
  }
}

TEST(BroadcastDmItemView, NicknamesAreCutAtWholeCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"一二三四五六七八", "一二三四五六七八"},
      {"一二三四五六七八九", "一二三四五六七八..."},
      {"abcdefgh", "abcdefgh"},
      {"abcdefghi", "abcdefgh..."},
      {"一二三四五六😀", "一二三四五六😀"},           // 6 + a pair = 8 units
      {"一二三四五六七😀", "一二三四五六七..."},       // the pair would be split
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ZVBroadcastDmItemView::shortName(c.in), c.out) << c.in;
}

TEST(BroadcastDmItemView, IconRowAndBubble) {
  testsupport::UiHarness ui;
  auto item = std::make_shared<ZVBroadcastDmItemView>();
  ZVDanMuModel m = *chatLine("一二三四五六七八九", "你好[emot:ab001]");
  m.identity = 0;
  item->loadData(m);
  EXPECT_EQ(item->nameLb->text(), "一二三四五六七八...");
  EXPECT_DOUBLE_EQ(item->nameLb->frame().x(), 36);
  EXPECT_DOUBLE_EQ(item->nameLb->frame().height(), 14);
  EXPECT_EQ(item->nameLb->shadowColor(), platform::ui::Color(0, 0, 0, 0.4));
  EXPECT_EQ(item->nameLb->shadowOffset(), (platform::ui::Size{0, 1}));
  double w = item->contentView->frame().width();
  EXPECT_EQ(item->contentBgView->frame(), Rect(10, 14, w + 32, 18));
  EXPECT_DOUBLE_EQ(item->contentView->frame().x(), 24);
  EXPECT_DOUBLE_EQ(item->contentView->offsetY, -3);
  EXPECT_DOUBLE_EQ(item->frame().width(), std::max(item->nameLb->frame().maxX(), item->contentBgView->frame().maxX()));
  EXPECT_DOUBLE_EQ(item->frame().height(), 32);

  m.identity = 3;  // anchor: the role icon comes first in the row
  item->loadData(m);
  ASSERT_TRUE(item->roleImgView->image());
  EXPECT_DOUBLE_EQ(item->roleImgView->frame().x(), 36);
  EXPECT_DOUBLE_EQ(item->roleImgView->frame().height(), 14);
  EXPECT_DOUBLE_EQ(item->nameLb->frame().x(), item->roleImgView->frame().maxX() + 4);
  // Stacking, bottom to top.
  const auto& s = item->subviews();
  EXPECT_EQ(s.front(), item->contentBgView);
  EXPECT_EQ(s.back(), item->nameLb);
}

TEST(BroadcastDmViewLife, GoneOverlayStopsTickingAndObserving) {
  testsupport::UiHarness ui;
  size_t before = platform::NotificationCenter::defaultCenter().observerCount();
  auto view = std::make_shared<ZVBroadcastDmView>(Rect(0, 150, 375, 307));
  view->startReciveDanmu();
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(), before + 1);
  std::weak_ptr<ZVBroadcastDmView> weak = view;
  view.reset();
  EXPECT_TRUE(weak.expired());  // the repeating timer does not hold it
  EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(), before);
  post(chatLine("主播", "没人听"));
  ui.step(1);
}

}  // namespace
