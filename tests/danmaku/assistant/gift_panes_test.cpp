// The gift panes in virtual time: the all-gifts list (500 rows, empty state, drawing on the
// tick, dragging, re-layout, icons) and the great-gift list (three rows held 15 s each, keyed
// timers handed over on eviction and restarted by repeats, height of its rows).
#include <gtest/gtest.h>

#include <thread>

#include "danmaku/assistant/zv_gift_view.h"
#include "danmaku/assistant/zv_great_gift_view.h"
#include "danmaku/core/danmu_manager.h"
#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/ui/zv_toast.h"
#include "platform/net/reachability.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"
#include "foundation/ui/fail_view.h"
#include "foundation/ui/zv_color.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Rect;

ZVDanMuModelPtr gift(const std::string& uid, const std::string& giftId, uint64_t identity = 0, double price = 60.0) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = 1;
  m->suid = uid;
  m->userName = "观众" + uid;
  m->giftID = giftId;
  m->giftName = "火箭" + giftId;
  m->giftType = 2;
  m->giftPrice = price;
  m->identity = identity;
  m->isNotManager = identity != 1;
  m->hits = 1;
  return m;
}

zvDanmukuManagerDictionary& registry() { return zvDanmukuManagerDictionary::sharedInstance(); }

class GiftPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry().removeAllRecords();
    pane = std::make_shared<zvGiftView>(Rect(0, 0, 320, 400));
    h.window()->addSubview(pane);
    h.settle();
  }
  void TearDown() override {
    pane.reset();
    registry().removeAllRecords();
  }
  // The chat pane's tick.
  void tick() {
    pane->reloadGiftTable();
    h.settle();
  }
  int rows() const { return pane->tableView->numberOfRows(0); }

  testsupport::UiHarness h;
  std::shared_ptr<zvGiftView> pane;
};

TEST_F(GiftPaneTest, EmptyStateShowsUntilTheFirstGiftIsDrawn) {
  tick();
  auto* noData = pane->viewWithTag(zv::kNoDataViewTag);
  ASSERT_NE(noData, nullptr);
  auto texts = h.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "暂无记录~\n更多精彩直播将会收到更多礼物喔"), texts.end());
  pane->refreshGiftTable(gift("1", "a"));
  EXPECT_EQ(rows(), 0) << "rows are drawn on the tick";
  tick();
  EXPECT_EQ(pane->viewWithTag(zv::kNoDataViewTag), nullptr);
  EXPECT_EQ(rows(), 1);
  h.snapshot("danmaku_assistant_gift_pane_rows");
}

TEST_F(GiftPaneTest, The501stGiftDropsTheOldestAndItsSendersRecord) {
  pane->refreshGiftTable(gift("first", "a"));
  for (int i = 1; i < 500; ++i) pane->refreshGiftTable(gift(std::to_string(i % 20), "a"));
  EXPECT_EQ(pane->arrayGiftModel.size(), 500u);
  EXPECT_EQ(registry().recordDict().count("first"), 1u);
  pane->refreshGiftTable(gift("late", "b"));
  ASSERT_EQ(pane->arrayGiftModel.size(), 500u);
  EXPECT_EQ(pane->arrayGift.size(), 500u);
  EXPECT_EQ(pane->arrayGiftModel.front()->suid, "1");
  EXPECT_EQ(pane->arrayGiftModel.back()->suid, "late");
  EXPECT_EQ(registry().recordDict().count("first"), 0u);
  tick();
  EXPECT_EQ(rows(), 500);
  EXPECT_DOUBLE_EQ(pane->tableView->contentOffset().y, pane->tableView->maximumOffset().y);
}

TEST_F(GiftPaneTest, GiftsFromAnotherThreadArriveOnTheMainThreadInOrder) {
  std::thread producer([this] {
    for (int i = 0; i < 5; ++i) pane->refreshGiftTable(gift(std::to_string(i), "a"));
  });
  producer.join();
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return pane->arrayGiftModel.size() == 5; },
                                                           std::chrono::seconds(10)));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pane->arrayGiftModel[i]->suid, std::to_string(i));
}

TEST_F(GiftPaneTest, ADraggingUserIsNotScrolledAndAutoScrollingOffStaysPut) {
  for (int i = 0; i < 60; ++i) pane->refreshGiftTable(gift(std::to_string(i), "a"));
  tick();
  ASSERT_DOUBLE_EQ(pane->tableView->contentOffset().y, pane->tableView->maximumOffset().y);
  bool drew = false;
  double offsetDuring = 0, bottomDuring = 0;
  auto observer = pane->tableView->addObserver([&](platform::ui::ScrollView& s, const std::string& key) {
    if (key != "contentOffset" || !s.isDragging() || drew) return;
    drew = true;
    for (int i = 0; i < 10; ++i) pane->refreshGiftTable(gift("d" + std::to_string(i), "a"));
    pane->reloadGiftTable();
    offsetDuring = pane->tableView->contentOffset().y;
    bottomDuring = pane->tableView->maximumOffset().y;
  });
  pane->tableView->drag(0, -200);
  pane->tableView->removeObserver(observer);
  ASSERT_TRUE(drew);
  EXPECT_EQ(rows(), 70);
  EXPECT_LT(offsetDuring, bottomDuring - 100);
  h.settle();
  pane->isAutoScrolling = false;  // as while the popup is open
  pane->refreshGiftTable(gift("x", "a"));
  tick();
  EXPECT_LT(pane->tableView->contentOffset().y, pane->tableView->maximumOffset().y);
  pane->danmakuManageViewDismissCompleted();
  pane->refreshGiftTable(gift("y", "a"));
  tick();
  EXPECT_DOUBLE_EQ(pane->tableView->contentOffset().y, pane->tableView->maximumOffset().y);
}

TEST_F(GiftPaneTest, AWidthChangeLaysEveryRowOutAgainAndOnlyThen) {
  for (int i = 0; i < 3; ++i) pane->refreshGiftTable(gift(std::to_string(i), "a"));
  tick();
  auto before = pane->arrayGift;
  EXPECT_DOUBLE_EQ(pane->frameParserConfig().width, 320 - 40);
  pane->setNeedsLayout();
  h.settle();
  EXPECT_EQ(pane->arrayGift, before) << "no width change, no new layout";
  pane->setFrame(Rect(0, 0, 200, 400));
  h.settle();
  ASSERT_EQ(pane->arrayGift.size(), 3u);
  EXPECT_NE(pane->arrayGift[0], before[0]);
  EXPECT_DOUBLE_EQ(pane->frameParserConfig().width, 200 - 40);
}

TEST_F(GiftPaneTest, IconsComeFromBundleNamesOrWebAddresses) {
  auto fetched = platform::ui::Image::named("人气值");
  ASSERT_TRUE(fetched);
  platform::ui::RemoteImageLoader::shared().store(fetched, "https://example.invalid/icon.png", false);
  auto bundle = gift("1", "a");
  bundle->giftUrl = "人气值";
  auto secure = gift("2", "a");
  secure->giftUrl = "https://example.invalid/icon.png";
  auto none = gift("3", "a");
  for (const auto& m : {bundle, secure, none}) pane->refreshGiftTable(m);
  tick();
  auto iconOf = [&](int row) -> platform::ui::ImageView* {
    auto cell = pane->tableView->cellForRow({0, row});
    for (auto& v : cell->contentView()->subviews())
      if (auto* iv = dynamic_cast<platform::ui::ImageView*>(v.get())) return iv;
    return nullptr;
  };
  auto* icon = iconOf(0);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->frame().size, (platform::ui::Size{20, 20}));
  EXPECT_DOUBLE_EQ(icon->frame().x(), 320 - 30);
  EXPECT_DOUBLE_EQ(icon->frame().midY(), pane->tableView->rectForRow({0, 0}).height() / 2);
  EXPECT_TRUE(icon->image()) << "the bundle picture";
  ASSERT_NE(iconOf(1), nullptr);
  EXPECT_EQ(iconOf(1)->image(), fetched) << "a secure address is fetched like a plain one";
  platform::ui::RemoteImageLoader::shared().remove("https://example.invalid/icon.png");
  EXPECT_EQ(iconOf(2), nullptr);
}

class GreatGiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane = std::make_shared<zvGreatGiftView>(Rect(0, 40, 320, 0));
    h.window()->addSubview(pane);
    h.settle();
  }
  void TearDown() override { pane.reset(); }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& m : pane->arrayGiftModel) out.push_back(m->suid + m->giftID);
    return out;
  }
  using Names = std::vector<std::string>;

  testsupport::UiHarness h;
  std::shared_ptr<zvGreatGiftView> pane;
};

TEST_F(GreatGiftTest, AFourthGiftEvictsTheEarliestAndTakesItsKeyOthersKeepTheirTime) {
  pane->refreshGiftTable(gift("A", "1"));
  h.step(1);
  pane->refreshGiftTable(gift("B", "1"));
  h.step(1);
  pane->refreshGiftTable(gift("C", "1"));
  h.step(1);
  pane->refreshGiftTable(gift("D", "1"));
  EXPECT_EQ(shown(), (Names{"B1", "C1", "D1"}));
  EXPECT_EQ(pane->arrayGiftModel[2]->gcdTimerIndex, 0) << "D took A's key";
  EXPECT_EQ(pane->dictTimers.size(), 3u);
  h.step(12.5);  // t = 15.5
  EXPECT_EQ(shown(), (Names{"B1", "C1", "D1"})) << "the evicted A's timer does not fire for D";
  h.step(0.6);  // B shown at 1, gone at 16
  EXPECT_EQ(shown(), (Names{"C1", "D1"}));
  h.step(1.0);
  EXPECT_EQ(shown(), (Names{"D1"}));
  h.step(1.0);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(pane->dictTimers.empty());
  EXPECT_DOUBLE_EQ(pane->frame().height(), 0) << "no rows, no height";
}

TEST_F(GreatGiftTest, ARepeatReplacesTheRowAndRestartsItsFifteenSeconds) {
  pane->refreshGiftTable(gift("A", "1"));
  pane->refreshGiftTable(gift("B", "1"));
  h.step(10);
  auto repeat = gift("A", "1");
  repeat->hits = 2;
  pane->refreshGiftTable(repeat);
  EXPECT_EQ(shown(), (Names{"A1", "B1"})) << "the row keeps its place";
  EXPECT_EQ(pane->arrayGiftModel[0], repeat);
  h.step(5.5);  // 15.5: B is gone, the repeated A is not
  EXPECT_EQ(shown(), (Names{"A1"}));
  h.step(9);  // 24.5
  EXPECT_EQ(shown(), (Names{"A1"}));
  h.step(1);  // 25.5
  EXPECT_TRUE(shown().empty());
}

TEST_F(GreatGiftTest, ARepeatOfANewerRowMakesItTheLatestShownSoItIsEvictedLast) {
  pane->refreshGiftTable(gift("A", "1"));
  h.step(1);
  pane->refreshGiftTable(gift("B", "1"));
  h.step(1);
  pane->refreshGiftTable(gift("A", "1"));  // A repeated at 2
  h.step(1);
  pane->refreshGiftTable(gift("C", "1"));
  pane->refreshGiftTable(gift("D", "1"));
  EXPECT_EQ(shown(), (Names{"A1", "C1", "D1"})) << "B, the earliest shown, went";
}

TEST_F(GreatGiftTest, SenderAndGiftBothDecideWhatARepeatIs) {
  pane->refreshGiftTable(gift("A", "1"));
  pane->refreshGiftTable(gift("B", "1"));
  pane->refreshGiftTable(gift("A", "2"));
  EXPECT_EQ(shown(), (Names{"A1", "B1", "A2"}));
  auto notAGift = gift("A", "1");
  notAGift->type = 2;
  EXPECT_FALSE(zvGreatGiftView::checkIfMultiHitGiftWithGift(*pane->arrayGiftModel[0], *notAGift));
}

TEST_F(GreatGiftTest, ALateFireOfAReplacedTimerIsDropped) {
  pane->refreshGiftTable(gift("A", "1"));
  std::weak_ptr<GCDTimer> first = pane->dictTimers.at(0);
  pane->refreshGiftTable(gift("A", "1"));  // restarts key 0 with a new timer
  ASSERT_NE(pane->dictTimers.at(0), first.lock());
  pane->showingGiftInTopCountdownSecondesWithTimerIndex(0, first);
  EXPECT_EQ(shown(), (Names{"A1"}));
  std::weak_ptr<GCDTimer> current = pane->dictTimers.at(0);
  pane->showingGiftInTopCountdownSecondesWithTimerIndex(0, current);
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(pane->dictTimers.empty());
}

TEST_F(GreatGiftTest, ThePaneIsAsTallAsItsPaleRedRows) {
  for (const char* uid : {"A", "B", "C"}) pane->refreshGiftTable(gift(uid, "1"));
  h.settle();
  double rowsHeight = 0;
  for (int i = 0; i < 3; ++i) rowsHeight += pane->tableView->rectForRow({0, i}).height();
  EXPECT_GT(rowsHeight, 0);
  EXPECT_DOUBLE_EQ(pane->frame().height(), rowsHeight);
  EXPECT_DOUBLE_EQ(pane->frame().y(), 40);
  auto cell = pane->tableView->cellForRow({0, 1});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->contentView()->backgroundColor(), zv::colorWithHexString("#FFEEEE").withAlpha(0.5));
  h.snapshot("danmaku_assistant_great_gifts");
}

}  // namespace

namespace {

class GiftPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry().removeAllRecords();
    ZVDanmuManager::resetForTests();
    probe = std::make_shared<platform::net::FakeReachabilityProbe>(platform::net::ReachabilityStatus::WiFi);
    platform::net::Reachability::setProbe(probe);
    owner = std::make_shared<platform::ui::ViewController>();
    h.show(owner);
    pane = std::make_shared<zvGiftView>(Rect(0, 0, 320, 400));
    pane->ownerViewController = owner;
    owner->view()->addSubview(pane);
    viewer = gift("1", "a");
    super = gift("2", "a", 2);
    for (const auto& m : {viewer, super}) pane->refreshGiftTable(m);
    pane->reloadGiftTable();
    h.settle();
  }
  void TearDown() override {
    ZVToast::dismissAllForTests();
    pane.reset();
    owner.reset();
    platform::net::Reachability::setProbe(nullptr);
    registry().removeAllRecords();
  }
  platform::ui::Popup* popup() const {
    for (const auto& v : h.window()->subviews())
      if (v->isKindOf("Popup")) return static_cast<platform::ui::Popup*>(v.get());
    return nullptr;
  }
  bool tapRow(int row) {
    auto cell = pane->tableView->cellForRow({0, row});
    return cell && h.tap(cell.get());
  }

  testsupport::UiHarness h;
  std::shared_ptr<platform::net::FakeReachabilityProbe> probe;
  std::shared_ptr<platform::ui::ViewController> owner;
  std::shared_ptr<zvGiftView> pane;
  ZVDanMuModelPtr viewer, super;
};

TEST_F(GiftPopupTest, ARowOfAViewerOpensTheDimmedSenderPopupAndClosingItResumesScrolling) {
  ASSERT_TRUE(tapRow(1));
  h.step(0.5);
  EXPECT_EQ(popup(), nullptr) << "a super manager's row opens nothing";
  ASSERT_TRUE(tapRow(0));
  h.step(0.5);
  auto* p = popup();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(pane->hasDanmakuManageView());
  EXPECT_EQ(pane->selectedDanmuModel, viewer);
  EXPECT_FALSE(pane->isAutoScrolling);
  h.snapshot("danmaku_assistant_gift_popup");
  pane->danmakuManageView()->dismiss();
  h.step(0.5);
  EXPECT_EQ(popup(), nullptr);
  EXPECT_FALSE(pane->hasDanmakuManageView()) << "dropped after each dismissal";
  EXPECT_TRUE(pane->isAutoScrolling);

  probe->set(platform::net::ReachabilityStatus::NotReachable);
  ASSERT_TRUE(tapRow(0));
  h.settle();
  EXPECT_EQ(popup(), nullptr) << "no network, no popup";
  auto texts = h.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "网络断开连接,请稍候再试"), texts.end());
}

TEST_F(GiftPopupTest, AReportThatCannotBeSentKeepsTheRow) {
  ASSERT_TRUE(tapRow(0));
  h.step(0.5);
  pane->reportIllegalDanmu();
  ASSERT_TRUE(h.alert());
  EXPECT_EQ(h.alert()->message(), "是否举报[观众1]发送的弹幕:[]?");
  ASSERT_TRUE(h.pressAlertButton("举报"));
  h.settle();
  EXPECT_EQ(pane->arrayGiftModel.size(), 2u) << "no logged-in link: nothing was reported, nothing removed";
  EXPECT_EQ(pane->arrayGift.size(), 2u);
  EXPECT_EQ(h.alert(), nullptr) << "no success alert";
}

}  // namespace
