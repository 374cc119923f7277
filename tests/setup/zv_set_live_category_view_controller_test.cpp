// The live category picker against the simulator: the first column chosen by itself, cached
// columns, saving or only reporting the choice, the current marks and a stale index.

#include "setup/zv_set_live_category_view_controller.h"

#include "foundation/ui/zv_color.h"
#include "tests/setup/setup_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace {

using platform::ui::IndexPath;

// Request paths for a column's categories, a category's sub-categories and the save.
constexpr const char* kColumnDetail = "CateList/getColumnDetail";
constexpr const char* kChild = "CateList/getchild";
constexpr const char* kSave = "applivecompanion/update_room_cate";

class CategoryPickerTest : public SetupTest {
 protected:
  // Builds the picker directly, with needSet and the room's current second and third category,
  // pushes it and waits for the first column's load. The block records each call as "a|b|c|d" with
  // the decoded names, plus whether the picker was still on top.
  std::shared_ptr<ZVSetLiveCategoryViewController> open(bool needSet, const std::string& secondId = "",
                                                         const std::string& secondName = "",
                                                         const std::string& thirdId = "",
                                                         const std::string& thirdName = "") {
    auto picker = std::make_shared<ZVSetLiveCategoryViewController>(
        needSet, secondId, secondName, thirdId, thirdName,
        [this](const std::string& a, const zv::received::Text& b, const std::string& c, const zv::received::Text& d) {
          // The picker is still on top when its block runs.
          blockCalls.push_back(a + "|" + b.str() + "|" + c + "|" + d.str() + (onTop() ? "|top" : "|gone"));
        });
    nav_->pushViewController(picker, false);
    h.settle();
    EXPECT_TRUE(waitIdle(*picker->view()));
    return picker;
  }
  // Checks by class name, so it turns false once the picker has been popped.
  bool onTop() const { return nav_->topViewController()->isKindOf("ZVSetLiveCategoryViewController"); }
  // Null when the row's cell is not a right-table cell, so callers assert non-null before using
  // it.
  static ZVSetLiveCategoryRightTableCell* rightCell(ZVSetLiveCategoryViewController& p, int row) {
    return dynamic_cast<ZVSetLiveCategoryRightTableCell*>(p.rightTable->cellForRow(IndexPath{0, row}).get());
  }
  void tapLeft(ZVSetLiveCategoryViewController& p, int row) {
    p.leftTable->tapRow(IndexPath{0, row});
    EXPECT_TRUE(waitIdle(*p.view()));
  }
  // Settles before waiting, so any popup, save or pop started by the tap has run.
  void tapRight(ZVSetLiveCategoryViewController& p, int row) {
    p.rightTable->tapRow(IndexPath{0, row});
    h.settle();
    EXPECT_TRUE(waitIdle(*p.view()));
  }
  std::vector<std::string> blockCalls;
};

// Column 1, with short name "mobile", is requested without a tap, and right row 0 is marked by id
// 11. After that row is tapped, the popup marks 排位 by the session room's child_name.
TEST_F(CategoryPickerTest, FirstColumnLoadsByItselfWithTheCurrentMarks) {
  // The popup matches the current sub-category by this name, not by id.
  sessionRoom()->child_name = zv::received::shown("排位", zv::received::Field::Name);
  auto p = open(false, "11", "王者峡谷", "111", "排位");
  EXPECT_EQ(nav_->topViewController()->title(), "直播分类");
  EXPECT_EQ(p->discriptionLab->text(), ZVSetLiveCategoryViewController::kExplanation);
  EXPECT_EQ(p->categoryLab->text(), "王者峡谷-排位");
  EXPECT_EQ(p->leftTable->rowHeight, 56);
  EXPECT_EQ(p->rightTable->rowHeight, 48);
  ASSERT_EQ(count(kColumnDetail), 1u);
  EXPECT_EQ(lastParam(kColumnDetail, "column_id"), "1");
  EXPECT_EQ(lastParam(kColumnDetail, "short_name"), "mobile");
  ASSERT_EQ(p->rightTable->numberOfRows(0), 2);
  // The room's category is marked before any tap, by its id.
  ASSERT_NE(rightCell(*p, 0), nullptr);
  EXPECT_TRUE(rightCell(*p, 0)->chosen());
  EXPECT_EQ(rightCell(*p, 0)->textLabel()->textColor(), zv::colorWithHexString("ff7700"));
  EXPECT_FALSE(rightCell(*p, 1)->chosen());
  EXPECT_NE(h.findLabel("手机游戏"), nullptr);
  EXPECT_TRUE(p->thirdCategoryView->isHidden());
  h.snapshot("setup_category_first_column");

  // Its sub-categories mark the room's current one by name.
  tapRight(*p, 0);
  ASSERT_FALSE(p->thirdCategoryView->isHidden());
  auto* third = dynamic_cast<ZVThirdLiveCategoryCell*>(p->thirdCategoryView->tableView->cellForRow(IndexPath{0, 0}).get());
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->chosen());
  EXPECT_EQ(third->titleLab->text(), "排位");
  h.snapshot("setup_category_sub_popup");
  EXPECT_TRUE(h.tapButton("关闭"));
  EXPECT_TRUE(p->thirdCategoryView->isHidden());
  EXPECT_TRUE(blockCalls.empty());
}

// Columns that returned categories are cached, so tapping back to column 1 makes no request.
// Column 2 returns none, so it is requested on every tap and the count rises from 3 to 4.
TEST_F(CategoryPickerTest, LoadedColumnsAreNotFetchedAgain) {
  auto p = open(false);
  EXPECT_EQ(p->categoryLab->text(), "请选择一个直播分类");
  tapLeft(*p, 1);
  ASSERT_EQ(count(kColumnDetail), 2u);
  EXPECT_NE(h.findLabel("娱乐&生活"), nullptr);
  EXPECT_NE(h.findLabel("唱&跳"), nullptr);
  tapLeft(*p, 0);
  tapLeft(*p, 1);
  EXPECT_EQ(count(kColumnDetail), 2u);
  EXPECT_EQ(p->rightTable->numberOfRows(0), 2);
  // A column without categories shows nothing and is asked again on its next tap.
  tapLeft(*p, 2);
  EXPECT_EQ(count(kColumnDetail), 3u);
  EXPECT_EQ(p->rightTable->numberOfRows(0), 0);
  tapLeft(*p, 0);
  tapLeft(*p, 2);
  EXPECT_EQ(count(kColumnDetail), 4u);
}

// needSet true and a category without sub-categories: the save goes out with id 0, the block gets
// an empty third id and name, and then the picker pops.
TEST_F(CategoryPickerTest, CategoryWithoutSubCategoriesIsSavedWithThirdIdZero) {
  auto p = open(true, "11", "王者峡谷", "111", "排位");
  tapRight(*p, 1);
  ASSERT_TRUE(waitForRequests(kSave, 1));
  EXPECT_TRUE(waitFor([&] { return !onTop(); }));
  EXPECT_EQ(lastParam(kSave, "tag_id"), "12");
  EXPECT_EQ(lastParam(kSave, "id"), "0");
  EXPECT_EQ(sim_->room("anchor")["cate_id"], "12");
  EXPECT_EQ(sim_->room("anchor")["child_id"], "0");
  ASSERT_EQ(blockCalls.size(), 1u);
  // The block ran while the picker was still on top, and its two empty fields are the third id and
  // name.
  EXPECT_EQ(blockCalls[0], "12|球球|||top");
}

TEST_F(CategoryPickerTest, SubCategoryChoiceIsSavedOnce) {
  auto p = open(true);
  tapLeft(*p, 1);
  tapRight(*p, 0);
  ASSERT_FALSE(p->thirdCategoryView->isHidden());
  p->thirdCategoryView->tableView->tapRow(IndexPath{0, 0});
  ASSERT_TRUE(waitForRequests(kSave, 1));
  EXPECT_TRUE(waitFor([&] { return !onTop(); }));
  EXPECT_EQ(lastParam(kSave, "tag_id"), "21");
  EXPECT_EQ(lastParam(kSave, "id"), "211");
  ASSERT_EQ(blockCalls.size(), 1u);
  // The names come decoded, as the picker showed them.
  EXPECT_EQ(blockCalls[0], "21|唱&跳|211|街&舞|top");
}

// With needSet false, choosing a sub-category calls the block and pops the picker with no save
// request.
TEST_F(CategoryPickerTest, OnlyReportingSendsNothing) {
  auto p = open(false);
  tapRight(*p, 0);
  p->thirdCategoryView->tableView->tapRow(IndexPath{0, 1});
  EXPECT_TRUE(waitFor([&] { return !onTop(); }));
  EXPECT_EQ(count(kSave), 0u);
  ASSERT_EQ(blockCalls.size(), 1u);
  EXPECT_EQ(blockCalls[0], "11|王者峡谷|112|娱乐模式|top");
}

// A refused save leaves the picker on top with the popup hidden, and the block is not called.
TEST_F(CategoryPickerTest, FailedSaveKeepsThePickerOpen) {
  sim_->setRoomField("anchor", "cate_refused", true);
  auto p = open(true);
  tapRight(*p, 1);
  ASSERT_TRUE(waitForRequests(kSave, 1));
  EXPECT_TRUE(waitIdle(*p->view()));
  EXPECT_TRUE(onTop());
  EXPECT_TRUE(blockCalls.empty());
  EXPECT_TRUE(p->thirdCategoryView->isHidden());
}

// The chosen mark belongs to its column, so after switching to column 1 its row 0 is unmarked. The
// popup's model still holds the first column's list, so calling its block after switching to the
// empty column 2 completes nothing.
TEST_F(CategoryPickerTest, TappedMarkStaysInItsColumnAndAStaleIndexCompletesNothing) {
  auto p = open(false);
  tapRight(*p, 0);
  ASSERT_FALSE(p->thirdCategoryView->isHidden());
  EXPECT_TRUE(rightCell(*p, 0)->chosen());
  p->thirdCategoryView->disMissClick();
  tapLeft(*p, 1);
  ASSERT_EQ(p->rightTable->numberOfRows(0), 2);
  EXPECT_FALSE(rightCell(*p, 0)->chosen());
  // The popup's list is from the first column; the selected column has no such row now.
  tapLeft(*p, 2);
  // Calls the popup model's block directly, as a row tap would, with a row the current column
  // lacks.
  p->thirdViewModel->block(IndexPath{0, 0});
  h.settle();
  EXPECT_TRUE(blockCalls.empty());
  EXPECT_TRUE(onTop());
}

// Names are decoded. An empty third category gives only the second name, and all empty gives the
// prompt.
TEST_F(CategoryPickerTest, LabelRule) {
  struct Case {
    std::string secondId, secondName, thirdId, thirdName, label;
  } cases[] = {
      {"11", "王者峡谷", "111", "排位", "王者峡谷-排位"},
      {"21", "唱&amp;跳", "", "", "唱&跳"},
      {"21", "唱&amp;跳", "211", "街&amp;舞", "唱&跳-街&舞"},
      {"", "", "", "", "请选择一个直播分类"},
  };
  auto p = open(false);
  auto name = [](const std::string& text) { return zv::received::decoded(text, zv::received::Field::Name); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The names pass through the Name decoder, as the picker's own callers hand them over.
    p->refreshCategoryLabWithSecondId(c.secondId, name(c.secondName), c.thirdId, name(c.thirdName));
    EXPECT_EQ(p->categoryLab->text(), c.label);
  }
  // Empty ids keep what is stored.
  EXPECT_EQ(p->secondCateId, "21");
  EXPECT_EQ(p->thirdCateName.str(), "街&舞");
}

// Every name of the platform's lists, whatever it holds, is one clean, bounded line in each
// place the picker shows it.
TEST(CategoryPickerViews, ShowHostileNamesAsOneCleanLine) {
  using testsupport::isOneCleanLine;
  using zv::received::Field;
  // One right view model serves every case, and its block does nothing because only the text is
  // checked.
  auto rightModel = std::make_shared<ZVSetLiveCategoryRightViewModel>([](IndexPath) {});
  // Each text gets fresh cells and a fresh header, configured once, covering the left, right,
  // header and popup places.
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    auto left = std::make_shared<ZVSetLiveCategoryLeftTableCell>();
    ZVSetLiveLeftCellModel column;
    column.cate_name = hostile.text;
    left->configureWithModel(column);
    EXPECT_TRUE(isOneCleanLine(left->titleLab->text(), Field::Name));

    auto right = std::make_shared<ZVSetLiveCategoryRightTableCell>();
    right->congfigureWithDic(platform::Json{{"tag_id", "9"}, {"tag_name", hostile.text}}, IndexPath{0, 0},
                             IndexPath{0, -1}, *rightModel);
    EXPECT_TRUE(isOneCleanLine(right->textLabel()->text(), Field::Name));

    auto header = std::make_shared<ZVSetLiveCategoryHeaderView>(platform::ui::Rect(0, 0, 300, 26));
    header->configureWithTitle(hostile.text);
    EXPECT_TRUE(isOneCleanLine(header->titlelab->text(), Field::Name));

    auto third = std::make_shared<ZVThirdLiveCategoryCell>();
    third->configureWithDic(platform::Json{{"id", "9"}, {"name", hostile.text}});
    EXPECT_TRUE(isOneCleanLine(third->titleLab->text(), Field::Name));
  }
}

}  // namespace
