/*
 * Tests the list views under the UI harness. Rows, acting as data source and delegate, feeds the
 * table and records selections and how many cells it ever built. These cover lazy cell creation
 * and reuse, scrolling limits, tap selection and reloads, and separator lines. They also cover
 * scroll view observers and paging, accessories drawn in a cell, and the collection view's flow
 * layout wrapping items into lines.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/collection_view.h"
#include "platform/ui/table_view.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// The line the table drew under a cell's row, if any.
View* separatorOf(TableViewCell& cell) {
  // Found by runtime class name. Only the first match is returned; null when the table drew no
  // line.
  for (const auto& v : cell.subviews())
    if (v->isMemberOf("TableSeparatorView")) return v.get();
  return nullptr;
}

// By default 100 rows, the first 100 high and the rest at the table's own default height, 44 as
// the content size check shows.
struct Rows : TableDataSource, TableDelegate {
  int count = 100;
  int made = 0;
  std::vector<IndexPath> selected;
  int numberOfRows(TableView&, int) override { return count; }
  TableViewCellPtr cellForRow(TableView& t, IndexPath ip) override {
    // A new cell is built, and counted, only when the table has no spare cell under "row". So made
    // bounds how many cells ever existed.
    auto cell = t.dequeueReusableCell("row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(CellStyle::Default, "row");
      ++made;
    }
    cell->textLabel()->setText("第" + std::to_string(ip.row) + "行");
    return cell;
  }
  // nullopt leaves the row at the table's default height.
  std::optional<double> heightForRow(TableView&, IndexPath ip) override {
    if (ip.row == 0) return 100.0;
    return std::nullopt;
  }
  void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
};

TEST(TableView, OnlyRowsInViewHaveCellsAndCellsAreReused) {
  testsupport::UiHarness h;
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 200));
  auto rows = std::make_shared<Rows>();
  table->setDataSource(rows);
  table->setTableDelegate(rows);
  h.window()->addSubview(table);
  table->reloadData();
  // 100 + 99 × 44 = 4456.
  EXPECT_EQ(table->contentSize().height, 100 + 99 * 44);
  auto visible = table->indexPathsForVisibleRows();
  ASSERT_EQ(visible.size(), 4u);  // 100 + 44 + 44 + 12 of the fourth
  EXPECT_EQ(visible.front(), (IndexPath{0, 0}));
  table->scrollToRow({0, 50}, ScrollPosition::Top, false);
  // Row 50 starts after row 0's 100 and rows 1 to 49's 49 × 44, at 2256.
  EXPECT_EQ(table->contentOffset().y, 100 + 49 * 44);
  EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 50}));
  // Showing rows 0 to 3 and then around 50 built at most ten cells, so cells leaving view were
  // reused.
  EXPECT_LE(rows->made, 10);
  // The last row scrolled to the bottom: the offset stays within the content.
  table->scrollToRow({0, 99}, ScrollPosition::Top, false);
  // Row 99 at the top would need 100 + 98 × 44 = 4412, past the largest offset 4456 − 200 = 4256,
  // so the offset stops at 4256.
  EXPECT_EQ(table->contentOffset().y, table->contentSize().height - 200);
  EXPECT_EQ(table->cellForRow({0, 99})->textLabel()->text(), "第99行");
  // Row 0 is far out of view and holds no cell.
  EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
}

TEST(TableView, TappingARowSelectsItThroughTheWindow) {
  testsupport::UiHarness h;
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 400));
  auto rows = std::make_shared<Rows>();
  rows->count = 3;
  table->setDataSource(rows);
  table->setTableDelegate(rows);
  h.window()->addSubview(table);
  h.settle();
  // The tap goes through the window's hit testing and reports whether it was delivered. Only then
  // does the delegate hear didSelectRow.
  EXPECT_TRUE(h.tap(table->cellForRow({0, 1}).get()));
  EXPECT_EQ(rows->selected, std::vector<IndexPath>{(IndexPath{0, 1})});
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  // Deselecting, even animated, clears the selection at once.
  table->deselectRow({0, 1}, true);
  EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
  // Shrinking the data drops a selection that no longer exists.
  table->selectRow(IndexPath{0, 2}, false);
  rows->count = 1;
  // The selected row 2 is past the new single row.
  table->reloadData();
  EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

TEST(TableView, DrawsALineUnderEachRowInItsStyleColourAndTheCellsInset) {
  // The default inset leaves 320 − 15 = 305. Insets{0, 40, 0, 10} gives left 40 and width 320 − 40
  // − 10 = 270.
  struct Case {
    const char* name;
    SeparatorStyle style;
    std::optional<Insets> inset;  // the cell's, set as the row is shown; none: the default
    bool shown;
    double left, width;
  } cases[] = {
      {"default inset", SeparatorStyle::SingleLine, std::nullopt, true, 15, 305},
      {"cell inset", SeparatorStyle::SingleLine, Insets{0, 40, 0, 10}, true, 40, 270},
      {"no lines", SeparatorStyle::None, std::nullopt, false, 0, 0},
  };
  struct Insetting : Rows {
    std::optional<Insets> inset;
    // The inset is set as each row is shown, and the line drawn for that row must already use it.
    void willDisplayCell(TableView&, TableViewCell& cell, IndexPath) override {
      if (inset) cell.separatorInset = *inset;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::UiHarness h;
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 200));
    auto rows = std::make_shared<Insetting>();
    rows->count = 3;
    rows->inset = c.inset;
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    table->separatorStyle = c.style;
    table->separatorColor = Color::rgb255(200, 0, 0);
    h.window()->addSubview(table);
    h.settle();
    for (int r = 0; r < 3; ++r) {
      auto cell = table->cellForRow({0, r});
      ASSERT_TRUE(cell);
      View* line = separatorOf(*cell);
      if (!c.shown) {
        // With no lines a separator may be absent or merely hidden; either passes.
        EXPECT_TRUE(!line || line->isHidden());
        continue;
      }
      ASSERT_TRUE(line);
      EXPECT_FALSE(line->isHidden());
      EXPECT_EQ(line->superview(), cell.get());
      // The line is the cell's last subview, so it is drawn over the content.
      EXPECT_EQ(cell->subviews().back().get(), line) << "over the cell's content";
      EXPECT_EQ(line->backgroundColor(), Color::rgb255(200, 0, 0));
      EXPECT_DOUBLE_EQ(line->frame().x(), c.left);
      EXPECT_DOUBLE_EQ(line->frame().width(), c.width);
      // It sits on the cell's bottom edge, between zero and one point high.
      EXPECT_DOUBLE_EQ(line->frame().maxY(), cell->bounds().height());
      EXPECT_GT(line->frame().height(), 0);
      EXPECT_LE(line->frame().height(), 1);
    }
    // Turned off later, the lines go on the next layout.
    table->separatorStyle = SeparatorStyle::None;
    table->reloadData();
    for (const auto& cell : table->visibleCells()) EXPECT_TRUE(!separatorOf(*cell) || separatorOf(*cell)->isHidden());
  }
}

TEST(ScrollView, ObserversAndDelegateFollowADrag) {
  testsupport::UiHarness h;
  auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
  scroll->setContentSize({100, 300});
  h.window()->addSubview(scroll);
  std::vector<std::string> keys;
  auto owner = std::make_shared<int>();
  // The observer is tied to owner; once owner is released at the end, changes reach it no more.
  scroll->addObserver(owner, [&](ScrollView& s, const std::string& k) {
    if (k == "pan.state") keys.push_back(k + (s.isDragging() ? " dragging" : " ended"));
    else keys.push_back(k);
  });
  // A 50-point drag reports pan state changes around exactly one contentOffset change, in the
  // order checked.
  scroll->drag(0, 50, 1);
  EXPECT_EQ(scroll->contentOffset().y, 50);
  EXPECT_EQ(keys, (std::vector<std::string>{"pan.state dragging", "contentOffset", "pan.state dragging",
                                             "pan.state ended"}));
  // Pulled past the end, it rests back at the end on the next turn.
  scroll->drag(0, 400, 2);
  // During the drag the offset follows the finger past the end: 50 + 400 = 450, beyond the largest
  // 300 − 100 = 200.
  EXPECT_EQ(scroll->contentOffset().y, 450);
  h.settle();
  // Settling pulls it back to the largest offset, 200.
  EXPECT_EQ(scroll->contentOffset().y, 200);
  owner.reset();
  keys.clear();
  scroll->setContentOffset({0, 0});
  EXPECT_TRUE(keys.empty());
}

TEST(ScrollView, PagingDragRestsOnAPageAndTellsTheDelegate) {
  // Pages are the view's 200 width, so the 800 content rests at 0, 200, 400 or 600. The traced
  // travel is 160 or 50 from 0 to 200, 30 from 200 staying, and −60 from 400 back to 200. 150 past
  // 600 is held at the last page and −90 before 0 at the first.
  struct Case {
    const char* name;
    double from, dx;  // the page's offset before, the finger's leftward travel
    double rests;
  } cases[] = {
      {"half-way rounds to the nearer page", 0, 160, 200},
      {"a fifth turns the page", 0, 50, 200},
      {"a little stays", 200, 30, 200},
      {"back a page", 400, -60, 200},
      {"past the last page", 600, 150, 600},
      {"before the first", 0, -90, 0},
  };
  struct Ends : ScrollViewDelegate {
    int decelerations = 0;
    void scrollViewDidEndDecelerating(ScrollView&) override { ++decelerations; }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::UiHarness h;
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 200, 100));
    scroll->pagingEnabled = true;
    scroll->setContentSize({800, 100});
    auto ends = std::make_shared<Ends>();
    scroll->setDelegate(ends);
    h.window()->addSubview(scroll);
    scroll->setContentOffset({c.from, 0});
    scroll->drag(c.dx, 0);
    h.settle();
    EXPECT_EQ(scroll->contentOffset(), (Point{c.rests, 0}));
    EXPECT_FALSE(scroll->isDecelerating());
    // The delegate hears one end of deceleration when the offset had to move after the drag. It
    // hears none only if the drag ended exactly on the page, which none of these cases does.
    EXPECT_EQ(ends->decelerations, c.from + c.dx == c.rests ? 0 : 1);
  }
}

TEST(TableViewCell, DrawsTheAccessoryOfItsTypeInTheSpaceKeptForIt) {
  // Disclosure and checkmark are each drawn as two strokes and none draws nothing. A custom
  // accessory view replaces the drawn accessory, so no strokes.
  struct Case {
    CellAccessory type;
    bool withView;
    size_t strokes;
  } cases[] = {{CellAccessory::None, false, 0}, {CellAccessory::DisclosureIndicator, false, 2},
               {CellAccessory::Checkmark, false, 2}, {CellAccessory::DisclosureIndicator, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto cell = std::make_shared<TableViewCell>();
    cell->setFrame(Rect(0, 0, 320, 44));
    cell->accessoryType = c.type;
    if (c.withView) cell->accessoryView = std::make_shared<View>(Rect(0, 0, 20, 20));
    cell->layoutIfNeeded();
    // Forces a fresh draw so lastDrawing holds this case's operations.
    cell->setNeedsDisplay();
    cell->displayIfNeeded();
    size_t strokes = 0;
    for (const auto& op : cell->lastDrawing()) {
      if (op.kind != DrawOp::StrokeLine) continue;
      ++strokes;
      // Right of the content, inside the cell's right margin.
      for (Point p : {op.from, op.to}) {
        // Each stroke end is right of the content view, less a point, and within 15 of the cell's
        // right edge. It is also inside y 10 to 34 of the 44-point height.
        EXPECT_GT(p.x, cell->contentView()->frame().maxX() - 1);
        EXPECT_LE(p.x, 320 - 15);
        EXPECT_GT(p.y, 10);
        EXPECT_LT(p.y, 34);
      }
    }
    EXPECT_EQ(strokes, c.strokes);
  }
}

// Seven items, all at the layout's item size except item 3 at 90 × 60.
struct Tiles : CollectionDataSource, CollectionDelegate {
  int numberOfItems(CollectionView&, int) override { return 7; }
  CollectionViewCellPtr cellForItem(CollectionView& c, IndexPath) override {
    auto cell = c.dequeueReusableCell("tile");
    return cell ? cell : std::make_shared<CollectionViewCell>(Rect(), "tile");
  }
  std::optional<Size> sizeForItem(CollectionView&, IndexPath ip) override {
    if (ip.row == 3) return Size{90, 60};
    return std::nullopt;
  }
};

TEST(CollectionView, FlowLayoutFillsLinesAndWraps) {
  testsupport::UiHarness h;
  FlowLayout layout;
  layout.itemSize = {60, 40};
  layout.minimumInteritemSpacing = 10;
  layout.minimumLineSpacing = 5;
  layout.sectionInset = {10, 10, 10, 10};
  auto cv = std::make_shared<CollectionView>(Rect(0, 0, 220, 400), layout);
  auto tiles = std::make_shared<Tiles>();
  cv->setDataSource(tiles);
  cv->setCollectionDelegate(tiles);
  h.window()->addSubview(cv);
  cv->reloadData();
  // The inset leaves x 10 to 210. Items 60 wide with 10 between start at 10, 80 and 150, and item
  // 2 ends exactly at 210.
  EXPECT_EQ(cv->frameForItem({0, 0}), Rect(10, 10, 60, 40));
  EXPECT_EQ(cv->frameForItem({0, 2}), Rect(150, 10, 60, 40));
  // Item 3's 90 width does not fit after 210, so it starts a new line at 10 + 40 + 5 = 55.
  EXPECT_EQ(cv->frameForItem({0, 3}), Rect(10, 55, 90, 60));  // next line
  EXPECT_EQ(cv->frameForItem({0, 4}), Rect(110, 55, 60, 40));
  // After item 4 at 10 + 90 + 10 = 110, item 5 would start at 180 and end at 240, past 210. The
  // second line is as tall as item 3's 60, so the third starts at 55 + 60 + 5 = 120.
  EXPECT_EQ(cv->frameForItem({0, 5}), Rect(10, 120, 60, 40));  // 180 + 60 passes the right inset
  EXPECT_EQ(cv->frameForItem({0, 6}), Rect(80, 120, 60, 40));
  // The last line's 120 + 40 plus the bottom inset 10 gives 170.
  EXPECT_EQ(cv->contentSize().height, 170);
  // 170 of content fits in the 400-high view, so all seven items have cells.
  EXPECT_EQ(cv->visibleCells().size(), 7u);
}

}  // namespace
