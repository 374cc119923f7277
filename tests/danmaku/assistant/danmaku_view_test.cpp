// The assistant's chat pane: which chat lines the settings hide, which gifts vibrate and which
// are held as great gifts, where every gift goes, and the unread bubble.
#include "danmaku/assistant/zv_danmaku_view.h"

#include <gtest/gtest.h>

#include "danmaku/core/danmuku_manager_dictionary.h"
#include "foundation/app/zv_preferences.h"
#include "platform/services/journal.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Rect;

ZVDanMuModelPtr line(const std::string& content, uint64_t identity = 0, int64_t level = 20, uint64_t deserve = 0) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = 2;
  m->suid = "u" + std::to_string(level) + "-" + std::to_string(identity);
  m->userName = "观众";
  m->content = content;
  m->identity = identity;
  m->userLevel = level;
  m->deserveLevel = deserve;
  m->isNotManager = identity != 1;
  return m;
}

ZVDanMuModelPtr gift(uint64_t giftType, double price, const std::string& uid = "g1", const std::string& id = "7") {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = 1;
  m->suid = uid;
  m->userName = "送礼人";
  m->giftID = id;
  m->giftName = giftType == 2 ? "火箭" : "鱼丸";
  m->giftType = giftType;
  m->giftPrice = price;
  m->hits = 1;
  return m;
}

class BackgroundPane : public zvDanmakuView {
 public:
  using zvDanmakuView::zvDanmakuView;
  bool background = false;

 protected:
  bool isApplicationInBackground() const override { return background; }
};

class DanmakuViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kBackgroundReceiveDanmu);
    zvDanmukuManagerDictionary::sharedInstance().removeAllRecords();
    platform::services::clearJournal();
    pane = std::make_shared<BackgroundPane>(Rect(0, 0, 320, 300));
    pane->giftView = std::make_shared<zvGiftView>(Rect(0, 300, 320, 200));
    pane->greatGiftView = std::make_shared<zvGreatGiftView>(Rect(0, 300, 320, 0));
    h.window()->addSubview(pane);
    h.window()->addSubview(pane->giftView);
    h.window()->addSubview(pane->greatGiftView);
    h.settle();
  }
  void TearDown() override {
    pane.reset();
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kDanmakuAssistSettingModelDict);
  }
  zvDanmakuAssistSettingModel& settings() { return pane->danmakuAsssitSettingModel(); }
  size_t vibrations() const { return platform::services::journalOf("system_sound").size(); }

  testsupport::UiHarness h;
  std::shared_ptr<BackgroundPane> pane;
};

TEST_F(DanmakuViewTest, RepeatedCharacterFilterComparesUtf16Units) {
  settings().removeMeaninglessDanmaku = true;
  struct Case {
    std::string content;
    bool self;
    bool hidden;
  };
  const std::vector<Case> cases = {
      {"666", false, true},     {"哈哈哈", false, true},    {"11111", false, true},
      {"66", false, false},     {"666a", false, false},     {"6 6 6", false, false},
      {"666", true, false},     {"😀😀😀", false, false},  {"", false, false},
  };
  for (const auto& c : cases) {
    auto m = line(c.content);
    m->isSelf = c.self;
    EXPECT_EQ(pane->checkIfFilteredDanmakuForDanmakuModel(*m), c.hidden) << c.content << (c.self ? " (own)" : "");
  }
  settings().removeMeaninglessDanmaku = false;
  EXPECT_FALSE(pane->checkIfFilteredDanmakuForDanmakuModel(*line("666"))) << "filter off";
}

TEST_F(DanmakuViewTest, LevelMembershipAndManagerFiltersInTheirOrder) {
  struct Case {
    const char* name;
    uint64_t userLevel, paid;
    bool managersOnly;
    ZVDanMuModelPtr model;
    bool hidden;
  };
  const std::vector<Case> cases = {
      {"level 3 manager below level 10", 10, 0, true, line("你好", 1, 3), true},
      {"level 1 super manager", 10, 0, true, line("你好", 2, 1), false},
      {"level 10 viewer at level 10", 10, 0, false, line("你好", 0, 10), false},
      {"level 9 viewer", 10, 0, false, line("你好", 0, 9), true},
      {"viewer with managers only", 0, 0, true, line("你好", 0, 30), true},
      {"manager with managers only", 0, 0, true, line("你好", 1, 30), false},
      {"anchor with managers only", 0, 0, true, line("你好", 3, 30), false},
      {"tier 1 below tier 2", 0, 2, false, line("你好", 0, 30, 1), true},
      {"tier 3 over tier 2", 0, 2, false, line("你好", 0, 30, 3), false},
      {"no limits", 0, 0, false, line("你好", 0, 0), false},
  };
  for (const auto& c : cases) {
    settings().userLevel = c.userLevel;
    settings().paidMembershipLevel = c.paid;
    settings().roomManagerIdentity = c.managersOnly;
    EXPECT_EQ(pane->checkIfFilteredDanmakuForDanmakuModel(*c.model), c.hidden) << c.name;
  }
  settings().userLevel = 50;
  auto notice = line("系统");
  notice->type = 0;
  EXPECT_FALSE(pane->checkIfFilteredDanmakuForDanmakuModel(*notice)) << "only chat lines are filtered";
}

TEST_F(DanmakuViewTest, GiftAlertAndGreatGiftRules) {
  struct Case {
    const char* name;
    bool alert;
    ZVDanMuModelPtr model;
    bool vibrates, great;
  };
  auto purchase = gift(0, 0);
  purchase->setJiahuTier(3);
  const std::vector<Case> cases = {
      {"free 520", true, gift(1, 520), true, false},
      {"free 519", true, gift(1, 519), false, false},
      {"paid 50.0", true, gift(2, 50.0), true, true},
      {"paid 49.9", true, gift(2, 49.9), false, false},
      {"paid 50.0, alert off", false, gift(2, 50.0), false, true},
      {"purchase", true, purchase, false, false},
  };
  for (const auto& c : cases) {
    settings().alertWhenReceiveingGift = c.alert;
    EXPECT_EQ(pane->checkIfFilteredGiftToNotifyForDanmakuModel(*c.model), c.vibrates) << c.name;
    EXPECT_EQ(zvDanmakuView::checkIfGreatGiftForDanmakuModel(*c.model), c.great) << c.name;
  }
  settings().alertWhenReceiveingGift = true;
  settings().jingdouGreaterThanOrEqualToValue = 0;
  EXPECT_TRUE(pane->checkIfFilteredGiftToNotifyForDanmakuModel(*gift(1, 0))) << "a threshold of 0 alerts on every gift";
}

TEST_F(DanmakuViewTest, GiftsGoToTheGiftPanesAndNeverToTheChatList) {
  settings().alertWhenReceiveingGift = true;
  auto purchase = gift(0, 0, "p1");
  purchase->setJiahuTier(1);
  for (const auto& m : {gift(1, 520, "a"), gift(1, 519, "b"), gift(2, 50.0, "c"), gift(2, 49.9, "d"), purchase})
    pane->refreshChatTable(m);
  EXPECT_TRUE(pane->arrayChat.empty());
  EXPECT_TRUE(pane->arrayDanmuModel.empty());
  EXPECT_EQ(pane->giftView->arrayGiftModel.size(), 5u);
  ASSERT_EQ(pane->greatGiftView->arrayGiftModel.size(), 1u);
  EXPECT_EQ(pane->greatGiftView->arrayGiftModel[0]->suid, "c");
  EXPECT_EQ(vibrations(), 2u) << "520 and 50.0";
  EXPECT_EQ(platform::services::journalOf("system_sound")[0].detail, "4095");

  // The all-gifts pane is drawn on the chat pane's tick.
  EXPECT_EQ(pane->giftView->tableView->numberOfRows(0), 0);
  h.step(0.2);
  EXPECT_EQ(pane->giftView->tableView->numberOfRows(0), 5);
}

TEST_F(DanmakuViewTest, HiddenLinesMakeNoBackgroundNotificationButGiftsAlwaysDo) {
  pane->background = true;
  settings().removeMeaninglessDanmaku = true;
  pane->refreshChatTable(line("666"));
  EXPECT_TRUE(platform::services::journalOf("local_notifications").empty());
  EXPECT_TRUE(pane->arrayChat.empty());
  pane->refreshChatTable(line("晚上好"));
  pane->refreshChatTable(gift(1, 1));
  auto posted = platform::services::journalOf("local_notifications");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].detail, "观众:晚上好");
  EXPECT_EQ(posted[1].detail, "送礼人 赠送给主播 鱼丸");
  EXPECT_EQ(pane->arrayChat.size(), 1u);
}

TEST_F(DanmakuViewTest, TogglingTheAlertStoresAllSevenFields) {
  settings().userLevel = 7;
  settings().removeMeaninglessDanmaku = true;
  pane->setIsAlertWhenReceiveingGift(true);
  auto stored = zvDanmakuAssistSettingModel::load();
  EXPECT_TRUE(stored->alertWhenReceiveingGift);
  EXPECT_EQ(stored->userLevel, 7u);
  EXPECT_TRUE(stored->removeMeaninglessDanmaku);
  EXPECT_EQ(stored->jingdouGreaterThanOrEqualToValue, 520u);
  EXPECT_TRUE(pane->isAlertWhenReceiveingGift());
}

TEST_F(DanmakuViewTest, TheRowsUseDarkTextOnAWhiteSeparatedList) {
  EXPECT_EQ(pane->tableView->backgroundColor(), platform::ui::Color::white());
  EXPECT_EQ(pane->tableView->separatorStyle, platform::ui::SeparatorStyle::SingleLine);
  EXPECT_DOUBLE_EQ(pane->cellTextVerticalMargin, 8.0);
  EXPECT_DOUBLE_EQ(pane->danmakuFontSize, 14.0);
  EXPECT_EQ(pane->danmakuDefaultColorString, "333333");
  pane->refreshChatTable(line("晚上好"));
  h.step(0.2);
  auto cell = pane->tableView->cellForRow({0, 0});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "ZVDanmakuCell");
  EXPECT_DOUBLE_EQ(pane->tableView->rectForRow({0, 0}).height(), pane->arrayChat[0]->height + 16);
}

TEST_F(DanmakuViewTest, TheUnreadBubbleShowsTheCountBelowWhatWasSeen) {
  auto& bubble = *pane->danmakuUnreadView;
  EXPECT_TRUE(bubble.isHidden()) << "built hidden";
  EXPECT_EQ(bubble.frame(), Rect(320 - 10 - 28, 300 - 10 - 28, 28, 28));
  EXPECT_EQ(pane->danmakuUnreadButton->frame(), Rect(0, -1.5, 28, 25));

  pane->isAutoScrolling = false;
  int total = 0;
  auto add = [&](int n) {
    for (int i = 0; i < n; ++i) pane->refreshChatTable(line("第" + std::to_string(total++) + "条"));
    h.step(0.2);
  };
  // Rows that enter within the visible area count as read, until it is full.
  while (pane->danmakuUnReadNumber() == 0 && total < 60) {
    EXPECT_TRUE(bubble.isHidden());
    add(1);
  }
  const int64_t seen = pane->maxReadDanmakuIndex;
  ASSERT_GT(seen, 3);
  struct Case {
    int64_t unread;
    const char* title;
  };
  const std::vector<Case> cases = {{1, "1"}, {1, "1"}, {2, "2"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
  for (const auto& c : cases) {
    add(static_cast<int>(c.unread - (total - 1 - seen)));
    EXPECT_EQ(pane->danmakuUnReadNumber(), c.unread);
    EXPECT_FALSE(bubble.isHidden()) << c.unread;
    EXPECT_EQ(pane->danmakuUnreadButton->currentTitle(), c.title) << c.unread;
  }
  h.step(1.0);
  EXPECT_EQ(pane->danmakuUnreadButton->currentTitle(), "99+") << "ticks without rows change nothing";
  EXPECT_EQ(pane->danmakuUnReadNumber(), 150);
  // A tap reloads and scrolls to the bottom: the count returns to 0 and auto-scrolling stays off.
  EXPECT_TRUE(h.tap(pane->danmakuUnreadButton.get()));
  h.settle();
  EXPECT_EQ(pane->danmakuUnReadNumber(), 0);
  EXPECT_TRUE(bubble.isHidden());
  EXPECT_FALSE(pane->isAutoScrolling);
}

}  // namespace
