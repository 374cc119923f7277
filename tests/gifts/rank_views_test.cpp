// The contribution popup, its switch, the day strip and the user card, in virtual time:
// rows as a table, touches on the switch, refreshes while open, one backdrop, the strip's
// bound, the card's user line and alignment, and reused cells.
#include <gtest/gtest.h>

#include "danmaku/richtext/zv_rich_text_view.h"
#include "foundation/app/zv_preference_keys.h"
#include "foundation/shell/rank_manager.h"
#include "foundation/ui/fail_view.h"
#include "gifts/zv_blur_backdrop_view.h"
#include "gifts/zv_portrait_rank_list.h"
#include "gifts/zv_rank_day_icon_list_view.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/store/preferences_store.h"
#include "platform/ui/image.h"
#include "platform/ui/popup.h"
#include "platform/ui/remote_image_loader.h"
#include "sim/api/api_simulator.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::IndexPath;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Touch;
using platform::ui::TouchPhase;
using Segment = ZVPortraitRankListSegmentedControl;

// Builds one rank entry. As the first test checks, an rs of "1" or "2" and an absent rs on the top
// three rows all show the up arrow, "0" shows the level arrow and "-1" the down arrow. The level
// defaults to "12", and the icon is absent unless given, which leaves the avatar placeholder.
ZVRankModelPtr entry(const std::string& uid, const std::string& name, std::optional<std::string> rs,
                     const std::string& level = "12", std::optional<std::string> icon = std::nullopt) {
  auto m = std::make_shared<ZVRankModel>();
  m->uid = uid;
  m->nickname = name;
  m->rs = std::move(rs);
  m->level = level;
  m->icon = std::move(icon);
  return m;
}

// Entry i gets uid 3000+i and the name prefix+(i+1), all with rs "1". So entries(4)[1] is "观众2"
// with uid "3001", which the card test expects after tapping row 1.
std::vector<ZVRankModelPtr> entries(int n, const std::string& prefix = "观众") {
  std::vector<ZVRankModelPtr> list;
  for (int i = 0; i < n; ++i) list.push_back(entry(std::to_string(3000 + i), prefix + std::to_string(i + 1), "1"));
  return list;
}

// Each test gets a freshly shown screen and a popup loaded from its nib, owned by that screen.
// TearDown resets the shared rank manager because some tests load level badge rules into it, and
// those rules would change the card and badge layout of later tests.
class RankViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_shared<platform::ui::ViewController>();
    ui.show(screen);
    list = ZVPortraitRankList::loadFromNib();
    list->ownerViewController = screen;
  }
  void TearDown() override { ZVRankManager::resetForTests(); }

  // Yields null when row 0..n is not a loaded ZVPortraitRankCell, so callers ASSERT before
  // dereferencing.
  ZVPortraitRankCell* cell(int row) {
    return dynamic_cast<ZVPortraitRankCell*>(list->tableView()->cellForRow(IndexPath{0, row}).get());
  }
  // The empty state is detected by the tagged view placed inside the table, not by the row count.
  bool noDataShown() { return list->tableView()->viewWithTag(zv::kNoDataViewTag) != nullptr; }
  // Sends one touch straight to the control's handlers, skipping hit testing. The point is given
  // in the segment's own coordinates and converted to window coordinates (nullptr target). Any
  // phase other than Began or Moved is delivered as an end.
  void touch(Segment& s, TouchPhase phase, Point inSegment) {
    Touch t;
    t.phase = phase;
    t.windowLocation = s.convertPointTo(inSegment, nullptr);
    t.window = ui.window().get();
    t.view = &s;
    platform::ui::Touches ts{t};
    if (phase == TouchPhase::Began) s.touchesBegan(ts);
    else if (phase == TouchPhase::Moved) s.touchesMoved(ts);
    else s.touchesEnded(ts);
  }

  testsupport::UiHarness ui;
  std::shared_ptr<platform::ui::ViewController> screen;
  std::shared_ptr<ZVPortraitRankList> list;
};

// Five week entries cover the three top badges and the three arrow states.
TEST_F(RankViewsTest, RowsShowPlaceBadgesNumbersNamesAndArrows) {
  std::vector<ZVRankModelPtr> week = {entry("1", "一", std::string("1")), entry("2", "二", std::string("2")),
                                      entry("3", "三", std::nullopt), entry("4", "四", std::string("0")),
                                      entry("5", "五", std::string("-1"))};
  list->refreshWeekRank(week, {});
  list->showInView(screen->view());
  ui.step(0.5);
  // A null top or number means that element is expected hidden on the row.
  struct Row { const char* top; const char* number; const char* name; const char* arrow; };
  const Row rows[] = {{"levelicon_f", nullptr, "一", "Image_rank_up"}, {"levelicon_s", nullptr, "二", "Image_rank_up"},
                      {"levelicon_t", nullptr, "三", "Image_rank_up"}, {nullptr, "4", "四", "Image_rank_fair"},
                      {nullptr, "5", "五", "Image_rank_down"}};
  ASSERT_EQ(list->tableView()->numberOfRows(0), 5);
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    auto* c = cell(r);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->imgTop()->isHidden(), rows[r].top == nullptr);
    if (rows[r].top) {
      EXPECT_EQ(c->imgTop()->image(), Image::named(rows[r].top));
    }
    EXPECT_EQ(c->lblRank()->isHidden(), rows[r].number == nullptr);
    if (rows[r].number) {
      EXPECT_EQ(c->lblRank()->text(), rows[r].number);
    }
    EXPECT_EQ(c->lblName()->text(), rows[r].name);
    EXPECT_EQ(c->imgState()->image(), Image::named(rows[r].arrow));
    EXPECT_EQ(c->lblRank()->cornerRadius(), 2);
    EXPECT_EQ(c->imgUserIcon()->image(), Image::named("avatar_placeholder"));
    // Without badge rules in the rank manager the level badge keeps a zero-sized frame.
    EXPECT_EQ(c->imgRank()->frame().size, (platform::ui::Size{0, 0}));  // no badge table loaded
    EXPECT_EQ(list->tableView()->rectForRow(IndexPath{0, r}).height(), 44);
  }
  EXPECT_FALSE(noDataShown());
  ui.snapshot("gifts_rank_list_week");
}

TEST_F(RankViewsTest, SegmentsSwitchListsAndRefreshKeepsTheChoice) {
  // The week list is empty, so the first segment opens on the no-data view while the total list
  // holds two rows.
  list->refreshWeekRank({}, entries(2, "总"));
  list->showInView(screen->view());
  ui.step(0.5);
  EXPECT_TRUE(noDataShown());
  // Centred on the 375-pt-wide screen: (375 − 284) / 2 = 45.5.
  EXPECT_EQ(list->segment()->frame(), Rect((375 - 284) / 2.0, 62, 284, 34));
  int changes = 0;
  list->segment()->addAction(platform::ui::ValueChanged, [&](platform::ui::Control&) { ++changes; });
  auto& seg = *list->segment();
  // Sixty points right of the middle lands in the second segment; y 17 is half the 34-pt height.
  Point right{seg.actualFrame().midX() + 60, 17};
  // Held 0.3 s the unselected segment tints; released it is selected and the list follows.
  touch(seg, TouchPhase::Began, right);
  // 0.29 s is just short of the 0.3 s hold, and the next 0.02 s crosses it, so the tint is checked
  // on both sides of the bound.
  ui.step(0.29);
  EXPECT_EQ(seg.segmentAtIndex(1)->backgroundColor(), Segment::colorForState(Segment::Normal));
  ui.step(0.02);
  EXPECT_EQ(seg.segmentAtIndex(1)->backgroundColor(), Segment::colorForState(Segment::Touched));
  touch(seg, TouchPhase::Ended, right);
  EXPECT_EQ(seg.selectedSegmentIndex(), 1);
  EXPECT_EQ(seg.segmentAtIndex(1)->backgroundColor(), Segment::colorForState(Segment::Selected));
  EXPECT_EQ(seg.segmentAtIndex(0)->backgroundColor(), Segment::colorForState(Segment::Normal));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->tableView()->numberOfRows(0), 2);
  EXPECT_FALSE(noDataShown());
  ui.snapshot("gifts_rank_list_total");

  // New lists while open replace the rows of the chosen segment.
  list->refreshWeekRank(entries(1), entries(3, "新"));
  EXPECT_EQ(seg.selectedSegmentIndex(), 1);
  EXPECT_EQ(list->tableView()->numberOfRows(0), 3);
  EXPECT_EQ(cell(0)->lblName()->text(), "新1");

  // Sliding more than 10 pt away: no selection, no event.
  Point left{seg.actualFrame().midX() - 60, 17};
  // An 11-pt slide exceeds the 10-pt tolerance: the touch is cancelled and must leave no highlight
  // timer behind.
  touch(seg, TouchPhase::Began, left);
  touch(seg, TouchPhase::Moved, {left.x + 11, left.y});
  touch(seg, TouchPhase::Ended, {left.x + 11, left.y});
  EXPECT_EQ(seg.selectedSegmentIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(seg.hasPendingHighlight());
  // Within 10 pt it still counts.
  touch(seg, TouchPhase::Began, left);
  touch(seg, TouchPhase::Moved, {left.x + 9, left.y});
  touch(seg, TouchPhase::Ended, {left.x + 9, left.y});
  EXPECT_EQ(seg.selectedSegmentIndex(), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list->tableView()->numberOfRows(0), 1);
  // Re-selecting the chosen segment re-applies its list and still reports.
  touch(seg, TouchPhase::Began, left);
  touch(seg, TouchPhase::Ended, left);
  EXPECT_EQ(changes, 3);
  // A touch right of the last segment's outline counts as the last segment.
  touch(seg, TouchPhase::Began, {seg.bounds().width() - 0.5, 17});
  EXPECT_EQ(seg.activateSegment(), 1);
  touch(seg, TouchPhase::Ended, {seg.bounds().width() - 0.5, 17});
  EXPECT_EQ(seg.segmentAtIndex(2), nullptr);
  EXPECT_EQ(seg.segmentAtIndex(-1), nullptr);
}

// The fade is linear: alpha is 0.5 at 0.25 s of a 0.5 s fade-in. The second show must reuse the
// first backdrop rather than add another, and keep it beneath everything else.
TEST_F(RankViewsTest, ShowingFadesInOverOneBackdropAndDismissFadesOut) {
  list->showInView(screen->view());
  EXPECT_EQ(list->superview(), screen->view());
  EXPECT_EQ(list->frame(), screen->view()->bounds());
  ui.step(0.25);
  EXPECT_NEAR(list->presentationAlpha(), 0.5, 0.01);
  ui.step(0.25);
  list->onCloseBtnClick();
  ui.step(0.5);
  EXPECT_EQ(list->superview(), nullptr);
  list->showInView(screen->view());
  ui.step(0.5);
  int backdrops = 0;
  for (auto& v : list->subviews()) backdrops += v->isKindOf("ZVBlurBackdropView");
  EXPECT_EQ(backdrops, 1);
  EXPECT_EQ(list->subviews().front().get(), list->blurView());
  EXPECT_EQ(list->blurView()->kind(), ZVBlurBackdropView::Kind::DarkEffect);
  // The platform's dark blur over the screen beneath, across the whole popup.
  EXPECT_TRUE(list->blurView()->isKindOf("VisualEffectView"));
  EXPECT_EQ(list->blurView()->style(), platform::ui::BlurEffectStyle::Dark);
  EXPECT_EQ(list->blurView()->frame(), list->bounds());
  EXPECT_EQ(list->tableView()->contentInset().bottom, 0);
}

// A system version of 7.1 selects the legacy backdrop. The inset is cleared while open to prove
// the 30-pt bottom inset is put back on every show, not only on the first.
TEST_F(RankViewsTest, OlderSystemsGetTheLegacyBackdropAndTheBottomInsetOnEachShow) {
  platform::Settings::patchForTests(platform::Json{{"app", {{"system_version", "7.1"}}}});
  list->showInView(screen->view());
  ui.step(0.5);
  ASSERT_TRUE(list->blurView());
  EXPECT_EQ(list->blurView()->kind(), ZVBlurBackdropView::Kind::Legacy);
  list->tableView()->setContentInset({});
  list->dismiss();
  ui.step(0.5);
  list->showInView(screen->view());
  EXPECT_EQ(list->tableView()->contentInset().bottom, 30);
  platform::Settings::resetForTests();
}

// Showing again 0.2 s into the fade-out must cancel the pending removal. After a full second the
// popup is still attached and fully opaque, and a later dismiss still removes it.
TEST_F(RankViewsTest, ReopenedWithinItsFadeOutTheListStays) {
  list->showInView(screen->view());
  ui.step(0.5);
  list->dismiss();
  ui.step(0.2);
  list->showInView(screen->view());
  ui.step(1);
  EXPECT_EQ(list->superview(), screen->view());
  EXPECT_DOUBLE_EQ(list->alpha(), 1);
  list->dismiss();
  ui.step(0.5);
  EXPECT_EQ(list->superview(), nullptr);
}

// Row 1 of entries(4) maps to "观众2": the default level 12 and uid "3001" become the card's user
// level and suid. The card sits in a popup with a transparent mask, centred on the screen.
TEST_F(RankViewsTest, RowOpensTheCardAndAnOutsideTouchClosesIt) {
  list->refreshWeekRank(entries(4), {});
  list->showInView(screen->view());
  ui.step(0.5);
  list->tableView()->tapRow(IndexPath{0, 1});
  ui.step(0.3);
  auto card = list->rankDayUserInfoView();
  ASSERT_TRUE(card);
  EXPECT_EQ(list->selectedDanmuModel()->userName, "观众2");
  EXPECT_EQ(list->selectedDanmuModel()->userLevel, 12);
  EXPECT_EQ(list->selectedDanmuModel()->suid, "3001");
  auto* popup = platform::ui::Popup::containing(card.get());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->superview(), screen->view());
  EXPECT_EQ(popup->options().maskAlpha, 0);
  EXPECT_EQ(card->center(), screen->view()->bounds().center());
  ui.snapshot("gifts_rank_user_card");
  ui.tap(card.get());  // the card itself keeps it open
  ui.step(0.5);
  EXPECT_TRUE(popup->isShowing());
  // A tap at (5, 300) lies outside the centred card and closes it. The next row then loads a new
  // card instead of reviving the closed one.
  ui.window()->tap({5, 300});
  ui.step(0.3);
  EXPECT_EQ(list->rankDayUserInfoView(), nullptr);
  EXPECT_EQ(card->superview(), nullptr);
  list->tableView()->tapRow(IndexPath{0, 3});
  ui.step(0.3);
  ASSERT_TRUE(list->rankDayUserInfoView());
  EXPECT_NE(list->rankDayUserInfoView(), card);  // a newly loaded card
  EXPECT_EQ(list->selectedDanmuModel()->userName, "观众4");
  list->tableView()->tapRow(IndexPath{0, 9});  // beyond the entries: ignored
}

// Thirty-one entries are cut to the first thirty, so the last one kept is "观众30". A null refresh
// keeps the current data, while an empty list clears the strip.
TEST_F(RankViewsTest, StripKeepsThirtyAndIgnoresWhatIsNoList) {
  auto strip = ZVRankDayIconListView::make();
  strip->setFrame(Rect(60, 30, 250, 32));
  screen->view()->addSubview(strip);
  strip->ownerViewController = screen;
  strip->refreshViewWithData(entries(31));
  ui.settle();
  EXPECT_EQ(strip->rankDayData().size(), 30u);
  EXPECT_EQ(strip->collectionView()->numberOfItems(0), 30);
  // Items are 32×32 to match the strip's 32-pt height. The avatar's 16-pt corner radius, half that
  // size, makes it round.
  EXPECT_EQ(strip->collectionView()->frameForItem(IndexPath{0, 1}).size, (platform::ui::Size{32, 32}));
  EXPECT_EQ(strip->rankDayData().back()->nickname, "观众30");
  strip->refreshViewWithData(std::nullopt);
  EXPECT_EQ(strip->rankDayData().size(), 30u);
  auto* c = dynamic_cast<ZVRankDayIconListViewCell*>(strip->collectionView()->cellForItem(IndexPath{0, 0}).get());
  ASSERT_TRUE(c);
  ui.settle();
  EXPECT_EQ(c->headerImageView()->cornerRadius(), 16);
  ui.snapshot("gifts_rank_day_strip");
  strip->collectionView()->tapItem(IndexPath{0, 2});
  ui.step(0.3);
  ASSERT_TRUE(strip->rankDayUserInfoView());
  EXPECT_EQ(strip->selectedDanmuModel()->userName, "观众3");
  ui.window()->tap({5, 600});
  ui.step(0.3);
  EXPECT_EQ(strip->rankDayUserInfoView(), nullptr);
  strip->refreshViewWithData(std::vector<ZVRankModelPtr>{});
  EXPECT_EQ(strip->collectionView()->numberOfItems(0), 0);
}

// Only level 20 has a badge rule here. The picture is never fetched; the badge reserves its width
// in the text line regardless.
TEST_F(RankViewsTest, CardLineShowsTheBadgeFromLevelTwentyAndTopAlignsATallLine) {
  ZVRankManager::sharedManager()->rankRuleLoaded(
      true, ZVAPIData(platform::Json{{"20", {{"mpic", "http://127.0.0.1:9/pic/level/20.png"}}}}));
  // Builds a fresh card for each level and returns the parsed line width. The line is centred in
  // both axes and parsed at 12 pt, 10 pt narrower than the card.
  auto widthFor = [&](const std::string& level) {
    auto card = ZVRankDayUserInfoView::loadFromNib();
    card->setupViewWithDanmuModel(zvDanmuModelForRankEntry(*entry("1", "听风的鱼", "1", level)));
    auto* text = dynamic_cast<ZVRichTextView*>(card->userInfoView()->subviews().at(0).get());
    EXPECT_TRUE(text);
    EXPECT_NEAR(text->center().y, card->userInfoView()->bounds().height() / 2, 0.01);  // centred
    EXPECT_NEAR(text->center().x, card->userInfoView()->bounds().width() / 2, 0.01);
    EXPECT_EQ(card->frameParserConfig().fontSize, 12);
    EXPECT_EQ(card->frameParserConfig().width, card->frame().width() - 10);
    return text ? text->data()->width : 0.0;
  };
  // A non-numeric level "x" lays out like level 19: neither gets a badge.
  double w19 = widthFor("19"), w20 = widthFor("20"), w7 = widthFor("x");
  EXPECT_EQ(w19, w7);
  EXPECT_GT(w20, w19 + 40);  // the 40 pt badge and a blank before the name

  auto card = ZVRankDayUserInfoView::loadFromNib();
  // A 40-pt parse width forces the long name onto several lines. The text then outgrows its
  // container and is pinned to the top instead of centred.
  card->frameParserConfig().width = 40;  // a long name wraps into several lines
  card->setupViewWithDanmuModel(zvDanmuModelForRankEntry(*entry("1", "一个很长很长很长很长的昵称", "1", "3")));
  auto* text = card->userInfoView()->subviews().at(0).get();
  EXPECT_GT(text->frame().height(), card->userInfoView()->frame().height());
  EXPECT_EQ(text->frame().y(), 0);
  // Filling again replaces the line instead of stacking a second one.
  card->setupViewWithDanmuModel(zvDanmuModelForRankEntry(*entry("1", "短", "1", "3")));
  EXPECT_EQ(card->userInfoView()->subviews().size(), 1u);
  card->setupViewWithDanmuModel(nullptr);
  EXPECT_EQ(card->userInfoView()->subviews().size(), 1u);
}

// The simulator starts and the avatar base URL is set before the base SetUp loads any view, so the
// cells build avatar URLs against the simulator. The shared image loader is reset so pictures
// cached by other tests cannot satisfy these waits. TearDown undoes the steps in reverse order.
class RankPicturesTest : public RankViewsTest {
 protected:
  void SetUp() override {
    platform::ui::RemoteImageLoader::resetSharedForTests();
    ASSERT_TRUE(sim.start());
    platform::PreferencesStore::standard()->set(ZVPreferenceKeys::kAvatarUrl, platform::Value(sim.baseURL() + "avatar/"));
    RankViewsTest::SetUp();
  }
  void TearDown() override {
    platform::PreferencesStore::standard()->remove(ZVPreferenceKeys::kAvatarUrl);
    RankViewsTest::TearDown();
    sim.stop();
  }
  // Runs the main run loop until done or 20 s have passed, then settles the UI so that views
  // reflect whatever arrived.
  bool waitFor(const std::function<bool()>& done) {
    bool ok = platform::dispatch::RunLoop::main().runUntil(done, std::chrono::seconds(20));
    ui.settle();
    return ok;
  }
  zvsim::ApiSimulator sim{zvsim::ApiSimulatorOptions{}};
};

// The first entry's avatar "a41" must load over the placeholder. The same cell then receives an
// entry with no uid and no icon, and must fall back to the placeholder instead of keeping the
// earlier avatar.
TEST_F(RankPicturesTest, ReusedStripCellShowsThePlaceholderForAnEntryWithoutAvatar) {
  auto strip = ZVRankDayIconListView::make();
  strip->setFrame(Rect(60, 30, 250, 32));
  screen->view()->addSubview(strip);
  strip->refreshViewWithData(std::vector<ZVRankModelPtr>{entry("41", "甲", "1", "5", std::string("a41"))});
  ui.settle();
  auto cell = std::dynamic_pointer_cast<ZVRankDayIconListViewCell>(strip->collectionView()->cellForItem(IndexPath{0, 0}));
  ASSERT_TRUE(cell);
  auto placeholder = Image::named("avatar_placeholder");
  ASSERT_TRUE(waitFor([&] { return cell->headerImageView()->image() != placeholder; }));
  auto faceless = entry("", "乙", "1");
  strip->refreshViewWithData(std::vector<ZVRankModelPtr>{faceless});
  ui.settle();
  auto again = std::dynamic_pointer_cast<ZVRankDayIconListViewCell>(strip->collectionView()->cellForItem(IndexPath{0, 0}));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->headerImageView()->image(), placeholder);
}

// The week list holds a level-31 entry whose badge download is slowed; the total list holds a
// level-30 entry. Switching segments refills the same cell while the 31 picture is still in
// flight.
TEST_F(RankPicturesTest, LevelBadgeTakesItsPictureSizeAndALateBadgeOfAReusedCellIsDropped) {
  ZVRankManager::sharedManager()->rankRuleLoaded(
      true, ZVAPIData(platform::Json{{"30", {{"mpic", sim.pictureURL("pic/level/30.png")}}},
                                     {"31", {{"mpic", sim.pictureURL("pic/level/31.png")}}}}));
  sim.setPictureFault("pic/level/31.png", {zvsim::PictureFault::Kind::Slow, 400, -1});
  list->refreshWeekRank({entry("1", "一", "1", "31")}, {entry("1", "一", "1", "30")});
  list->showInView(screen->view());
  ui.settle();
  auto* c = cell(0);
  // The slow badge of "31" is on its way when the row is filled again for the total list.
  list->segment()->setSelectedSegmentIndex(1);
  list->segmentChanged(*list->segment());
  // The row must be reused, otherwise the late-badge case is never exercised.
  ASSERT_EQ(cell(0), c);
  ASSERT_TRUE(waitFor([&] { return c->imgRank()->image() != nullptr; }));
  // Waits until the slow download has finished and left the loader, so any late write to the
  // reused cell has already had its chance. The cell must still show the level-30 badge, sized to
  // that picture.
  ASSERT_TRUE(waitFor([&] { return sim.pictureDownloads("pic/level/31.png") == 1 &&
                                   !platform::ui::RemoteImageLoader::shared().isInFlight(sim.pictureURL("pic/level/31.png")); }));
  ui.settle();
  auto badge = platform::ui::RemoteImageLoader::shared().memoryImage(sim.pictureURL("pic/level/30.png"));
  ASSERT_TRUE(badge);
  EXPECT_EQ(c->imgRank()->image(), badge);
  EXPECT_EQ(c->imgRank()->frame().size, badge->size());
}

}  // namespace
