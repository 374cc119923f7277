// The chat list in virtual time: rows enter at once but are drawn on the 0.2 s tick, at most
// 500 are held, a width change lays every row out again, and a dragging user is not scrolled.
#include "danmaku/chat/zv_chat_view.h"

#include <gtest/gtest.h>

#include "danmaku/core/danmuku_manager_dictionary.h"
#include "danmaku/richtext/zv_rich_text_view.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Color;
using platform::ui::Rect;

// Builds a row for sender uid at level 12, not a manager, with the given identity; type 1 rows
// also get a gift name and one hit.
ZVDanMuModelPtr chat(const std::string& uid, const std::string& text, int64_t type = 2, uint64_t identity = 0) {
  auto m = std::make_shared<ZVDanMuModel>();
  m->type = type;
  m->suid = uid;
  m->userName = "观众" + uid;
  m->userLevel = 12;
  m->content = text;
  m->identity = identity;
  m->isNotManager = true;
  if (type == 1) {
    m->giftName = "鱼丸";
    m->hits = 1;
  }
  return m;
}

// Counts the ticks that found rows to draw.
class CountingChatView : public ZVChatView {
 public:
  using ZVChatView::ZVChatView;
  int draws = 0;
  // hasNewMessage is read before the base call, which clears it, so draws counts only ticks that
  // had rows to draw.
  void reloadChatTable() override {
    if (hasNewMessage) ++draws;
    ZVChatView::reloadChatTable();
  }
};

class ChatViewTest : public ::testing::Test {
 protected:
  // Clears the registry that rows feed, sets the window background for the snapshot, and settles
  // so the view's tick is running before each test.
  void SetUp() override {
    registry().removeAllRecords();
    harness_.window()->setBackgroundColor(Color::rgb255(0x1b, 0x1d, 0x24));
    view_ = std::make_shared<CountingChatView>(Rect(0, 0, 320, 400));
    harness_.window()->addSubview(view_);
    harness_.settle();
  }
  // The view goes first because it empties the registry when it goes; the second clear covers
  // anything left.
  void TearDown() override {
    view_.reset();
    registry().removeAllRecords();
  }
  static zvDanmukuManagerDictionary& registry() { return zvDanmukuManagerDictionary::sharedInstance(); }
  // tableRows counts drawn rows, not held ones; bottomY is the largest offset, equal to offsetY
  // when the newest row is in view.
  int tableRows() const { return view_->tableView->numberOfRows(0); }
  double offsetY() const { return view_->tableView->contentOffset().y; }
  double bottomY() const { return view_->tableView->maximumOffset().y; }

  testsupport::UiHarness harness_;
  std::shared_ptr<CountingChatView> view_;
};

TEST_F(ChatViewTest, ABurstIsDrawnOnceAtTheNextTickAndScrolledToTheNewestRow) {
  ASSERT_TRUE(view_->gcdTimer) << "the tick runs from set-up on";
  // Fifty rows from seven senders, uids 1 to 7, enter both arrays at once, yet the table stays
  // empty until the tick.
  for (int i = 0; i < 50; ++i) view_->refreshChatTable(chat(std::to_string(i % 7 + 1), "第" + std::to_string(i) + "条"));
  EXPECT_EQ(view_->arrayChat.size(), 50u);
  EXPECT_EQ(view_->arrayDanmuModel.size(), 50u);
  EXPECT_EQ(tableRows(), 0) << "nothing is drawn before the tick";
  // One 0.2 s step gives exactly one draw of all 50 rows and scrolls to the bottom.
  harness_.step(0.2);
  EXPECT_EQ(view_->draws, 1);
  EXPECT_EQ(tableRows(), 50);
  EXPECT_EQ(view_->lastCellCount, 50);
  EXPECT_GT(bottomY(), 0);
  EXPECT_DOUBLE_EQ(offsetY(), bottomY());
  EXPECT_FALSE(view_->hasNewMessage);
  harness_.step(1.0);
  EXPECT_EQ(view_->draws, 1) << "ticks without new rows draw nothing";

  // Cells: one rich-text view at x 10 and the table's width less 20, inside the margins.
  auto cells = view_->tableView->visibleCells();
  ASSERT_FALSE(cells.empty());
  // Each visible cell holds one rich-text view at x 10, y 2 and width 300 in the 320 wide table;
  // the cell is 4 taller than the text, 2 above and 2 below it.
  for (const auto& cell : cells) {
    EXPECT_EQ(cell->reuseIdentifier(), "ZVChatCell");
    ASSERT_EQ(cell->contentView()->subviews().size(), 1u);
    auto* text = platform::ui::viewAs<ZVRichTextView>(cell->contentView()->subviews()[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->frame().origin.x, 10);
    EXPECT_EQ(text->frame().origin.y, 2);
    EXPECT_EQ(text->frame().size.width, 300);
    auto row = static_cast<size_t>(cell->indexPath().row);
    // Cells show the stored frame objects themselves, matched by row index.
    EXPECT_EQ(text->data(), view_->arrayChat[row]);
    EXPECT_DOUBLE_EQ(cell->frame().size.height, view_->arrayChat[row]->height + 4);
  }
}

TEST_F(ChatViewTest, TheFiveHundredAndFirstRowPushesOutTheOldestWithItsRecordAndReadPosition) {
  // One row from first and 499 from other fill the list to exactly 500; the registry counts rows
  // per sender, 1 and 499.
  view_->refreshChatTable(chat("first", "最早的一条"));
  for (int i = 1; i < 500; ++i) view_->refreshChatTable(chat("other", "x"));
  EXPECT_EQ(registry().recordDict().at("first")->danmakuNumber, 1);
  EXPECT_EQ(registry().recordDict().at("other")->danmakuNumber, 499);
  view_->maxReadDanmakuIndex = 7;
  // The 501st row drops the oldest: the list stays at 500, the first sender's only row leaves with
  // its record, and the read position moves down one, 7 to 6, to stay on the same row.
  view_->refreshChatTable(chat("last", "第501条"));
  EXPECT_EQ(view_->arrayChat.size(), 500u);
  EXPECT_EQ(view_->arrayDanmuModel.size(), 500u);
  EXPECT_EQ(view_->arrayDanmuModel.front()->suid, "other");
  EXPECT_EQ(view_->arrayDanmuModel.back()->suid, "last");
  EXPECT_EQ(view_->maxReadDanmakuIndex, 6);
  EXPECT_EQ(registry().recordDict().count("first"), 0u) << "the oldest sender's only row went";

  // A read position of 0 stays 0; an unmanageable oldest row (the anchor) leaves the registry alone.
  view_->cleanChats();
  // The anchor row (identity 3) plus 500 others makes 501, so the anchor row is pushed out; the
  // read position, at 0, does not go below 0.
  view_->refreshChatTable(chat("anchor", "主播", 2, 3));
  for (int i = 1; i < 501; ++i) view_->refreshChatTable(chat("other", "x"));
  EXPECT_EQ(view_->maxReadDanmakuIndex, 0);
  EXPECT_EQ(view_->arrayDanmuModel.front()->suid, "other");
  EXPECT_EQ(registry().recordDict().count("anchor"), 0u) << "the anchor was never recorded";
}

TEST_F(ChatViewTest, AHiddenSendersChatIsDroppedWhileItsGiftsAndEntriesShow) {
  // A sender recorded and marked hidden: its chat row is dropped before reaching either array or
  // setting hasNewMessage.
  registry().addOrUpdateRecordWithSuid(std::string("troll"), false);
  registry().setHiddenForRecordWithSuid(std::string("troll"), true);
  view_->refreshChatTable(chat("troll", "刷屏"));
  EXPECT_TRUE(view_->arrayDanmuModel.empty());
  EXPECT_TRUE(view_->arrayChat.empty());
  EXPECT_FALSE(view_->hasNewMessage);
  // Gift (type 1) and entry (type 3) rows from that sender still enter and are drawn at the next
  // tick.
  view_->refreshChatTable(chat("troll", "", 1));
  view_->refreshChatTable(chat("troll", "", 3));
  ASSERT_EQ(view_->arrayDanmuModel.size(), 2u);
  EXPECT_EQ(view_->arrayDanmuModel[0]->type, 1);
  EXPECT_EQ(view_->arrayDanmuModel[1]->type, 3);
  harness_.step(0.2);
  EXPECT_EQ(tableRows(), 2);
}

TEST_F(ChatViewTest, ManageableSendersAreCountedWithTheirManagerFlag) {
  struct Case {
    int64_t type;
    uint64_t identity;
    bool manageable;
  };
  // Types 1 and 3 are manageable for the identity shown; type 2 only for identity 0 or 1; types 0
  // and 4 are not.
  const Case cases[] = {{1, 0, true}, {2, 1, true}, {3, 0, true}, {2, 2, false}, {2, 3, false}, {0, 0, false}, {4, 0, false}};
  for (const auto& c : cases) {
    auto m = chat("u", "", c.type, c.identity);
    EXPECT_EQ(view_->isDanmuManagementSupported(*m), c.manageable) << c.type << "/" << c.identity;
  }
  // Two rows from one manageable sender count 2; the first has isNotManager false, the second
  // true, and the registry keeps the newest flag.
  auto manager = chat("boss", "我是房管", 2, 1);
  manager->isNotManager = false;
  view_->refreshChatTable(manager);
  view_->refreshChatTable(chat("boss", "再说一句", 2, 1));
  EXPECT_EQ(registry().recordDict().at("boss")->danmakuNumber, 2);
  EXPECT_FALSE(registry().isManagerForRecordWithSuid(std::string("boss"))) << "the newest row's flag holds";
  // A system row with an empty uid is not manageable, so no record under the empty id appears.
  view_->refreshChatTable(chat("", "系统消息", 0));
  EXPECT_EQ(registry().recordDict().count(""), 0u);
}

TEST_F(ChatViewTest, CleanChatsWithRowsPendingLeavesAnEmptyTableThatTheNextTickDoesNotScroll) {
  for (int i = 0; i < 60; ++i) view_->refreshChatTable(chat("a", "行" + std::to_string(i)));
  harness_.step(0.2);
  // Sixty drawn rows overflow the 400 high view, so the offset is above 0.
  ASSERT_GT(offsetY(), 0);
  // A pending row and a read position of 30 before cleanChats: the table empties and the position
  // resets at once, but the pending flag survives.
  view_->refreshChatTable(chat("a", "待画"));
  view_->maxReadDanmakuIndex = 30;
  view_->cleanChats();
  EXPECT_EQ(tableRows(), 0);
  EXPECT_EQ(view_->maxReadDanmakuIndex, 0);
  EXPECT_TRUE(view_->hasNewMessage);
  // The next tick finds no rows, clears the flag and records 0 cells without scrolling the empty
  // table.
  harness_.step(0.2);
  EXPECT_EQ(tableRows(), 0);
  EXPECT_FALSE(view_->hasNewMessage);
  EXPECT_EQ(view_->lastCellCount, 0);
}

TEST_F(ChatViewTest, RowsAddedWhileTheUserDragsAreDrawnWithoutScrolling) {
  for (int i = 0; i < 100; ++i) view_->refreshChatTable(chat("a", "行" + std::to_string(i)));
  harness_.step(0.2);
  ASSERT_DOUBLE_EQ(offsetY(), bottomY());
  // The tick's work runs in the middle of the drag.
  bool drewWhileDragging = false;
  double offsetDuring = 0, bottomDuring = 0;
  int id = 0;
  auto observer = view_->tableView->addObserver([&](platform::ui::ScrollView& s, const std::string& key) {
    if (key != "contentOffset" || !s.isDragging() || drewWhileDragging) return;
    drewWhileDragging = true;
    for (int i = 0; i < 20; ++i) view_->refreshChatTable(chat("b", "拖动中" + std::to_string(i + id)));
    view_->reloadChatTable();
    offsetDuring = offsetY();
    bottomDuring = bottomY();
  });
  view_->tableView->drag(0, -200);
  view_->tableView->removeObserver(observer);
  ASSERT_TRUE(drewWhileDragging);
  EXPECT_EQ(tableRows(), 120);
  // The offset stays more than 100 above the bottom: the reload did not pull the dragging user
  // down.
  EXPECT_LT(offsetDuring, bottomDuring - 100) << "a dragging user is not pulled to the bottom";
  // Two draws: the tick after the first 100 rows and the reload made during the drag.
  EXPECT_EQ(view_->draws, 2);
  // With isAutoScrolling off, an ordinary tick draws the new row but leaves the offset short of
  // the bottom.
  view_->isAutoScrolling = false;
  view_->refreshChatTable(chat("c", "不滚动"));
  harness_.step(0.2);
  EXPECT_EQ(tableRows(), 121);
  EXPECT_LT(offsetY(), bottomY()) << "automatic scrolling off";
}

// The wheel holds the list as a finger does: ten notches up stay put while lines arrive for ten
// seconds; wheeled back down to the newest row, the list follows new lines again.
TEST_F(ChatViewTest, TheWheelHoldsTheListUntilItIsBackAtTheNewestRow) {
  for (int i = 0; i < 100; ++i) view_->refreshChatTable(chat("a", "行" + std::to_string(i)));
  harness_.step(0.2);
  ASSERT_DOUBLE_EQ(offsetY(), bottomY());
  auto& table = *view_->tableView;
  // Ten notches move the offset up by exactly ten times kWheelNotchPoints from the bottom.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(table.scrollByWheel(0, -1));
  const double read = offsetY();
  EXPECT_DOUBLE_EQ(read, bottomY() - 10 * platform::ui::ScrollView::kWheelNotchPoints);
  // Fifty ticks, one new row each, make ten seconds of virtual time and take the list to 150 rows.
  for (int tick = 0; tick < 50; ++tick) {
    view_->refreshChatTable(chat("b", "新行" + std::to_string(tick)));
    harness_.step(0.2);
  }
  EXPECT_EQ(tableRows(), 150);
  EXPECT_DOUBLE_EQ(offsetY(), read) << "the rows being read stay in place";
  // Back down as far as the wheel goes: at the newest row, the list follows again.
  while (offsetY() < bottomY()) ASSERT_TRUE(table.scrollByWheel(0, 1));
  // The wheel leaves no drag in progress, so following resumes from the position alone.
  EXPECT_FALSE(table.isDragging());
  view_->refreshChatTable(chat("c", "跟随"));
  harness_.step(0.2);
  EXPECT_EQ(tableRows(), 151);
  EXPECT_DOUBLE_EQ(offsetY(), bottomY());
}

TEST_F(ChatViewTest, AWidthChangeLaysEveryRowOutAgain) {
  // With no rows, a width change only records lastWidth.
  view_->setFrame(Rect(0, 0, 200, 400));
  harness_.settle();
  EXPECT_EQ(view_->lastWidth, 200) << "with no rows only the width is recorded";
  EXPECT_TRUE(view_->arrayChat.empty());
  const std::string longLine = "这是一条相当长的弹幕，用来看看它在不同宽度下会折成几行文字";
  // Five long lines and one gift row; the parser width is the view width less 20: 200 gives 180,
  // and later 400 gives 380.
  for (int i = 0; i < 5; ++i) view_->refreshChatTable(chat("a", longLine));
  view_->refreshChatTable(chat("g", "", 1));
  auto before = view_->arrayChat;
  EXPECT_DOUBLE_EQ(view_->danmuFrameParserConfig().width, 180);
  EXPECT_TRUE(view_->danmuFrameParserConfig().isInLiveRoom);
  // Gift rows use the same config object, so one width change covers both kinds.
  EXPECT_EQ(&view_->giftFrameParserConfig(), &view_->danmuFrameParserConfig()) << "gift rows share the chat settings";
  view_->setFrame(Rect(0, 0, 400, 400));
  harness_.settle();
  EXPECT_EQ(view_->lastWidth, 400);
  ASSERT_EQ(view_->arrayChat.size(), 6u);
  // Every frame object is rebuilt rather than kept, and the long line needs less height at 400.
  for (size_t i = 0; i < 6; ++i) EXPECT_NE(view_->arrayChat[i], before[i]) << i;
  EXPECT_LT(view_->arrayChat[0]->height, before[0]->height) << "the long line takes fewer lines when wider";
  EXPECT_DOUBLE_EQ(view_->danmuFrameParserConfig().width, 380);
  EXPECT_EQ(tableRows(), 6);
}

TEST_F(ChatViewTest, ReadPositionAndUnreadCount) {
  std::vector<int64_t> seen;
  view_->onDanmakuUnReadNumberChanged = [&](int64_t n) { seen.push_back(n); };
  for (int i = 0; i < 100; ++i) view_->refreshChatTable(chat("a", "行" + std::to_string(i)));
  harness_.step(0.2);
  // After 100 rows are drawn and scrolled, the last visible index is 99, the zero-based index of
  // the newest row, so nothing is unread.
  view_->updateMaxVisibleIndexPath();
  EXPECT_EQ(view_->maxReadDanmakuIndex, 99);
  EXPECT_EQ(view_->danmakuUnReadNumber(), 0);
  // With automatic scrolling off, three rows drawn below the view leave the read index at 99; the
  // newest index is 102, so 3 are unread.
  view_->isAutoScrolling = false;
  for (int i = 0; i < 3; ++i) view_->refreshChatTable(chat("a", "新"));
  harness_.step(0.2);
  view_->updateMaxVisibleIndexPath();
  EXPECT_EQ(view_->maxReadDanmakuIndex, 99);
  EXPECT_EQ(view_->danmakuUnReadNumber(), 3);
  // The callback fired once, with 3; the first update, which left the count at 0, reported
  // nothing.
  EXPECT_EQ(seen, (std::vector<int64_t>{3}));
}

TEST_F(ChatViewTest, TheTickStopsOnReleaseRestartsWithTheNextRowAndEndsWithTheView) {
  view_->releaseTimer();
  EXPECT_FALSE(view_->gcdTimer);
  // The pending flag is set by hand to show no tick runs while released: a second passes with no
  // draw.
  view_->hasNewMessage = true;
  harness_.step(1.0);
  EXPECT_EQ(view_->draws, 0) << "no tick while released";
  // A new row restarts the tick, whose first firing comes within settle, without a step.
  view_->refreshChatTable(chat("a", "重新开始"));
  ASSERT_TRUE(view_->gcdTimer);
  harness_.settle();
  EXPECT_EQ(view_->draws, 1) << "the restarted tick fires at once";
  EXPECT_EQ(tableRows(), 1);

  // A tick queued for a view that is gone does nothing; the registry is emptied with the view.
  EXPECT_FALSE(registry().recordDict().empty());
  // Dropping the view empties the registry; the step after it must find any queued tick harmless.
  view_->removeFromSuperview();
  view_.reset();
  EXPECT_TRUE(registry().recordDict().empty());
  harness_.step(1.0);
}

// A touch on a button is refused so the button keeps it; a touch on a plain view is accepted; the
// recognizer argument is passed as null.
TEST_F(ChatViewTest, TouchesOnButtonsAreSpared) {
  auto button = std::make_shared<platform::ui::Button>(Rect(0, 0, 40, 20));
  auto plain = std::make_shared<platform::ui::View>(Rect(0, 0, 40, 20));
  platform::ui::Touch touch;
  touch.view = button.get();
  EXPECT_FALSE(view_->gestureRecognizerShouldReceiveTouch(nullptr, touch));
  touch.view = plain.get();
  EXPECT_TRUE(view_->gestureRecognizerShouldReceiveTouch(nullptr, touch));
}

TEST_F(ChatViewTest, SnapshotOfABusyChat) {
  view_->setFrame(Rect(0, 0, 320, 480));
  auto system = chat("", "弹幕连接成功", 0);
  view_->refreshChatTable(system);
  // Rows cycle by i mod 4: chat line, gift, entry, and a chat line with identity 1 when i mod 8 is
  // 3 (i 3, 11, 19); with the system row that makes 25.
  const char* lines[] = {"主播晚上好", "这波操作太秀了[emot:ab001]", "前排围观", "这是一条比较长的弹幕，看看它在列表里怎样换行", "666"};
  for (int i = 0; i < 24; ++i) {
    switch (i % 4) {
      case 0: view_->refreshChatTable(chat(std::to_string(i), lines[i % 5])); break;
      case 1: view_->refreshChatTable(chat(std::to_string(i), "", 1)); break;
      case 2: view_->refreshChatTable(chat(std::to_string(i), "", 3)); break;
      default: view_->refreshChatTable(chat(std::to_string(i), lines[(i + 2) % 5], 2, i % 8 == 3 ? 1 : 0)); break;
    }
  }
  // One tick draws all 25 rows scrolled to the bottom before the snapshot is taken.
  harness_.step(0.2);
  EXPECT_DOUBLE_EQ(offsetY(), bottomY());
  auto path = harness_.snapshot("danmaku_chatview_busy");
  EXPECT_FALSE(path.empty());
}

}  // namespace
