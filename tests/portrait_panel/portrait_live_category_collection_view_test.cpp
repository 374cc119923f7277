// The portrait category chips: the first chip chosen without a tap, chip sizes from the measured
// names, the chip look, saving the chosen tag_id, and the refusals without a choice.

#include "platform/ui/text.h"
#include "tests/portrait_panel/portrait_panel_fixture.h"
#include "tests/support/ui/hostile_text.h"

namespace portraittest {
namespace {

using Chips = PortraitLiveCategoryCollectionView;
using Cell = PortraitLiveCategoryCollectionViewCell;
// Action path of the save request; the tests read its last parameters and count its calls through
// this name.
constexpr const char* kSaveAction = "applivecompanion/updateVerticalCate";

// Builds one category entry in the JSON form the simulator serves, with short_name derived from
// cate: category("9", n, "99") gives cate_id "9", short_name "s9", tag_name n and tag_id "99".
Json category(const std::string& cate, const std::string& name, const std::string& tag) {
  return Json{{"cate_id", cate}, {"short_name", "s" + cate}, {"tag_name", name}, {"tag_id", tag}};
}

// Records what a save completion handed back; calls tells whether the completion ran at once or
// only after the run loop turned, and how often it ran.
struct Saved {
  int calls = 0;
  bool ok = false;
  std::string message;
};

// A chip's name is read through the intake with the answer: whatever the platform names a
// category, the chip shows one clean, bounded line, and its tag id stays as sent.
TEST(PortraitCategoryChips, HostileNamesShowAsOneCleanLine) {
  // Every hostile kind goes through the same path, and SCOPED_TRACE names the kind that fails.
  for (const auto& hostile : testsupport::hostileTextsEveryKind()) {
    SCOPED_TRACE(hostile.name);
    auto model = std::static_pointer_cast<ZVPortraitLiveCategoryModel>(
        ZVPortraitLiveCategoryModel::jsonModelClass().map(category("9", hostile.text, "99")));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->tag_id.value_or(""), "99");
    // chipName is where the model's raw name becomes received text, so the label must show exactly
    // this string and nothing the cell adds itself.
    const zv::received::Text name = Chips::chipName(*model);
    EXPECT_TRUE(testsupport::isOneCleanLine(name.str(), zv::received::Field::Name));
    auto cell = std::make_shared<Cell>();
    cell->configWithCategoryName(name);
    EXPECT_EQ(cell->categoryNameLabel->text(), name.str());
  }
}

// showScreen already waited for the category load and the cover request; the cover view's load is
// waited for separately before anything is read.
TEST_F(PortraitPanelTest, FirstChipIsChosenWithoutATapAndTapsMoveTheChoice) {
  install({"wxsession", "qq", "sina"});
  sim_->setCoverStatus("anchor", 1);
  auto& p = showScreen();
  ASSERT_TRUE(waitForCoverShown());
  Chips& chips = *p.portraitLiveCategoryCollectionView;
  // The simulator's default list has six categories; with no tap, row 0 is chosen both in the
  // view's own fields and in the collection's selection, with tag_id "21".
  ASSERT_EQ(chips.portraitLiveCategoryData.size(), 6u);
  EXPECT_EQ(chips.selectedPortraitLiveCategoryIndex, 0);
  EXPECT_EQ(chips.selectedPortraitLiveCategoryID, std::optional<std::string>("21"));
  EXPECT_EQ(chips.selectedItem(), std::optional<ui::IndexPath>(ui::IndexPath{0, 0}));
  EXPECT_EQ(Chips::chipName(*chips.portraitLiveCategoryData[4]).str(), "音乐&电台");

  // Fetches the live cell at a row; a missing cell is recorded as a failure but returns null, so
  // checkLook skips that row instead of crashing.
  auto look = [&](int row) {
    auto cell = std::dynamic_pointer_cast<Cell>(chips.cellForItem({0, row}));
    EXPECT_NE(cell, nullptr);
    return cell;
  };
  // Checks all six rows: only the selected one is white with dark text and no border, and every
  // other row has a 1-point grey border on a clear background.
  auto checkLook = [&](int selectedRow) {
    for (int row = 0; row < 6; ++row) {
      SCOPED_TRACE(row);
      auto cell = look(row);
      if (!cell) continue;
      const auto& label = *cell->categoryNameLabel;
      EXPECT_EQ(label.cornerRadius(), 6);
      if (row == selectedRow) {
        // Dark text on the white chip, to be read.
        EXPECT_EQ(label.textColor(), zv::colorWithHexString("333333"));
        EXPECT_EQ(label.backgroundColor(), ui::Color::white());
        EXPECT_EQ(label.borderWidth(), 0);
      } else {
        EXPECT_EQ(label.textColor(), zv::colorWithHexString("999999"));
        EXPECT_EQ(label.backgroundColor(), ui::Color::clear());
        EXPECT_EQ(label.borderWidth(), 1);
        EXPECT_EQ(label.borderColor(), zv::colorWithHexString("999999"));
      }
    }
  };
  checkLook(0);
  // Taken only after checkLook passed, so the snapshot records the verified look.
  h.snapshot("portrait_panel_chips");

  // Tapping row 2 moves both the index and the saved tag id, to "23", and the look follows the new
  // choice.
  auto third = look(2);
  ASSERT_TRUE(h.tap(third.get()));
  EXPECT_EQ(chips.selectedPortraitLiveCategoryIndex, 2);
  EXPECT_EQ(chips.selectedPortraitLiveCategoryID, std::optional<std::string>("23"));
  checkLook(2);
}

// Chip size is the 14-point system font measure of the name plus 10 in each dimension; a name
// wider than the view is held to about the view's width.
TEST_F(PortraitPanelTest, ChipSizeIsTheNameAt14PointsWithinTheViewPlusTen) {
  const std::string longName = "一个名字很长很长的竖屏直播分类，长到一行放不下也要好好显示出来才行呀";
  sim_->setPortraitCategories(Json::array({category("301", "聊天", "31"), category("302", longName, "32")}));
  auto& p = showScreen();
  Chips& chips = *p.portraitLiveCategoryCollectionView;
  ASSERT_EQ(chips.portraitLiveCategoryData.size(), 2u);
  // The chip view's own width is the cap a long name is measured against.
  const double width = chips.bounds().width();
  ui::TextStyle style;
  style.font = ui::Font::system(14);
  // Measured with the same 14-point style the chip uses, so the +10 rule can be checked exactly.
  const ui::Size shortText = ui::measureText("聊天", style);
  auto shortSize = chips.sizeForItem(chips, {0, 0});
  ASSERT_TRUE(shortSize.has_value());
  EXPECT_DOUBLE_EQ(shortSize->width, shortText.width + 10);
  EXPECT_DOUBLE_EQ(shortSize->height, shortText.height + 10);
  EXPECT_EQ(chips.frameForItem({0, 0}).size, *shortSize);

  // Precondition: the long name must really overflow, or the cap below would not be exercised.
  ASSERT_GT(ui::measureText(longName, style).width, width);
  auto longSize = chips.sizeForItem(chips, {0, 1});
  ASSERT_TRUE(longSize.has_value());
  // The capped width must land in (width - 20, width + 10].
  EXPECT_LE(longSize->width, width + 10);
  EXPECT_GT(longSize->width, width - 20);
  EXPECT_LE(longSize->height, 36 + 10);
  EXPECT_DOUBLE_EQ(longSize->height, shortSize->height);  // one line, cut at its end
  h.snapshot("portrait_panel_chips_long_name");
}

// The save sends the chosen chip's tag_id as cateId and changes only the portrait category, never
// the room's cate_id.
TEST_F(PortraitPanelTest, SavingSendsTheTagIdAndKeepsTheRoomsCategory) {
  auto& p = showScreen();
  Chips& chips = *p.portraitLiveCategoryCollectionView;
  // Read before the save so the room's category can be compared afterwards.
  const std::string cateBefore = sim_->room("anchor")["cate_id"].get<std::string>();
  // Row 1 carries tag_id "22", the value expected in the request below.
  ASSERT_TRUE(h.tap(chips.cellForItem({0, 1}).get()));
  Saved saved;
  chips.setPortraitLiveCategoryWithCompletion([&](bool ok, const std::string& message, const ZVAPIData&) {
    ++saved.calls;
    saved.ok = ok;
    saved.message = message;
  });
  // A real request answers through the run loop, so the completion must not have run yet.
  EXPECT_EQ(saved.calls, 0);
  ASSERT_TRUE(waitFor([&] { return saved.calls == 1; }));
  EXPECT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(lastParam(kSaveAction, "cateId"), "22");
  EXPECT_EQ(sim_->portraitCategory("anchor"), "22");
  EXPECT_EQ(sim_->room("anchor")["cate_id"], cateBefore);

  // A refusal of the platform goes unchanged to the caller.
  sim_->setFault(kSaveAction, zvsim::ApiFault{.error = 214, .msg = "分类已下线"});
  chips.setPortraitLiveCategoryWithCompletion([&](bool ok, const std::string& message, const ZVAPIData&) {
    ++saved.calls;
    saved.ok = ok;
    saved.message = message;
  });
  ASSERT_TRUE(waitFor([&] { return saved.calls == 2; }));
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.message, "分类已下线");
}

// Two cases: an empty list with no toast, and a failed load that shows the load error as a toast;
// both end with no category chosen.
TEST_F(PortraitPanelTest, WithoutCategoriesSavingIsRefusedAtOnce) {
  struct Case {
    const char* name;
    bool fail;
    std::optional<std::string> toast;
  };
  for (const Case& c : {Case{"empty list", false, std::nullopt}, Case{"failed load", true, "分类加载失败"}}) {
    SCOPED_TRACE(c.name);
    sim_->setPortraitCategories(Json::array());
    // Only the failed-load case injects a fault on the list request.
    if (c.fail) sim_->setFault("applivecompanion/getVerticalCate", zvsim::ApiFault{.error = 215, .msg = "分类加载失败"});
    // Pops the previous case's screen so the second case builds a fresh panel and a new load.
    if (screen) screen->navigationController()->popViewController(false);
    auto& p = showScreen();
    Chips& chips = *p.portraitLiveCategoryCollectionView;
    EXPECT_TRUE(chips.portraitLiveCategoryData.empty());
    EXPECT_FALSE(chips.selectedPortraitLiveCategoryID.has_value());
    EXPECT_EQ(hudText(chips), c.toast);
    // Taken before the save so the count afterwards can prove that no request was sent.
    const size_t before = count(kSaveAction);
    Saved saved;
    chips.setPortraitLiveCategoryWithCompletion([&](bool ok, const std::string& message, const ZVAPIData& data) {
      ++saved.calls;
      saved.ok = ok;
      saved.message = message;
      EXPECT_TRUE(data.isNil());
    });
    // With nothing chosen, the refusal is delivered synchronously with nil data.
    EXPECT_EQ(saved.calls, 1);  // before any turn of the run loop
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message, "尚未选择竖屏直播分类");
    // Two run-loop turns give any late request a chance to appear before the count is compared.
    h.step(2);
    EXPECT_EQ(count(kSaveAction), before);
  }
}

// The panel is built on a plain owner that is never pushed, to show the load starts in
// construction rather than on display.
TEST_F(PortraitPanelTest, ChipsShowTheProgressWhileLoading) {
  auto other = std::make_shared<OtherScreenStandIn>();
  auto p = PortraitCameraLiveSetView::initWithViewController(other.get());
  // The load starts as the chips are made, under the spinner.
  EXPECT_NE(p->portraitLiveCategoryCollectionView->viewWithTag(zv::kProgressSpinnerTag), nullptr);
  // Once the chips are idle, the first category ("21") is chosen without any screen around it.
  ASSERT_TRUE(waitIdle(*p->portraitLiveCategoryCollectionView));
  EXPECT_EQ(p->portraitLiveCategoryCollectionView->selectedPortraitLiveCategoryID, std::optional<std::string>("21"));
}

}  // namespace
}  // namespace portraittest
