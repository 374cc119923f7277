// The section index down a table's side: titles from the data source, the jump to a section,
// the index staying in place while the rows scroll, and a touch on an entry.

#include <gtest/gtest.h>

#include "platform/ui/table_view.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// Five sections of ten 44-point rows with 20-point headers; an index "#", "A".."E" where "#"
// leads to the first section.
struct Lettered : TableDataSource, TableDelegate {
  std::vector<std::string> titles = {"#", "A", "B", "C", "D", "E"};
  int numberOfSections(TableView&) override { return 5; }
  int numberOfRows(TableView&, int) override { return 10; }
  TableViewCellPtr cellForRow(TableView&, IndexPath) override { return std::make_shared<TableViewCell>(); }
  std::vector<std::string> sectionIndexTitles(TableView&) override { return titles; }
  int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) override {
    return title == "#" ? 0 : index - 1;
  }
  std::optional<double> heightForHeader(TableView&, int) override { return 20.0; }
};

struct Fixture {
  testsupport::UiHarness h;
  std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect(0, 0, 320, 600));
  std::shared_ptr<Lettered> rows = std::make_shared<Lettered>();
  Fixture() {
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    h.window()->addSubview(table);
    table->reloadData();
  }
};

TEST(TableSectionIndex, JumpsToTheSectionOfAnEntry) {
  Fixture f;
  auto& table = *f.table;
  ASSERT_NE(table.sectionIndex(), nullptr);
  EXPECT_EQ(table.sectionIndexTitles(), f.rows->titles);
  EXPECT_EQ(table.sectionIndex()->subviews().size(), 6u);
  EXPECT_EQ(table.rectForSection(2).y(), 2 * (20 + 440));
  EXPECT_EQ(table.rectForSection(2).height(), 460);

  struct Case {
    int entry;
    double offset;
  } cases[] = {
      {3, 2 * 460},                     // "C": the third section at the top
      {0, 0},                           // "#": the first
      {5, 5 * 460 - 600},               // "E": as far as the content goes
      {2, 460},                         // "B"
      {9, 460},                         // no such entry: nothing moves
  };
  for (const auto& c : cases) {
    table.jumpToSectionIndex(c.entry);
    EXPECT_EQ(table.contentOffset().y, c.offset) << c.entry;
  }
  // The index stays at the right edge of what is in view, centred down it.
  f.h.settle();
  const Rect index = table.sectionIndex()->frame();
  EXPECT_EQ(index.maxX(), 320);
  EXPECT_EQ(index.y(), 460 + (600 - 6 * TableSectionIndex::kEntryHeight) / 2);
}

TEST(TableSectionIndex, ATouchOnAnEntryJumps) {
  Fixture f;
  auto* index = f.table->sectionIndex();
  ASSERT_NE(index, nullptr);
  // The entry under the centre of the fourth label ("C").
  f.h.tap(index->subviews()[3].get());
  EXPECT_EQ(f.table->contentOffset().y, 2 * 460);
  EXPECT_EQ(index->entryAt(Point{5, -1}), std::nullopt);
  EXPECT_EQ(index->entryAt(Point{5, 6 * TableSectionIndex::kEntryHeight + 1}), std::nullopt);
}

TEST(TableSectionIndex, GoesAwayWhenTheTitlesDo) {
  Fixture f;
  f.rows->titles.clear();
  f.table->reloadData();
  EXPECT_EQ(f.table->sectionIndex(), nullptr);
  for (const auto& sub : f.table->subviews()) EXPECT_FALSE(sub->isKindOf("TableSectionIndex"));
}

}  // namespace
