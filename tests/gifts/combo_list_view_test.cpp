// Combo banners in virtual time: entry, icon flight and count, the stay by mobile_stay_time,
// exits, rows and backgrounds of both layouts, replacement and touches through the list.
#include <gtest/gtest.h>

#include <cmath>

#include "gifts/zv_combo_list_view.h"
#include "tests/gifts/gift_fixtures.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using giftstest::gift;
using giftstest::panel;
using platform::ui::Point;
using platform::ui::Rect;

// Each test builds its own list through make(); only the long layout is used after the first two
// tests, and tests that build twice remove the earlier list first so only one list sits in the
// window.
class ComboListViewTest : public ::testing::Test {
 protected:
  // The short layout is a 300×122 list at (0,287) and the long one a 240×202 list at (135,100);
  // every call replaces `list`, so any previous list must already be detached by the caller.
  void make(bool isShort) {
    list = std::make_shared<zvComboListView>(isShort ? Rect(0, 287, 300, 122) : Rect(135, 100, 240, 202));
    list->setIsShort(isShort);
    ui.window()->addSubview(list);
  }
  // Raw pointer to the banner at row i, or null while that row has no banner; the index is not
  // checked against the array's size.
  zvGiftComboView* row(int i) const { return list->arrayComboView()[i].get(); }
  // True only while the banner exists and is a direct child of the list, not merely kept alive by
  // a shared pointer.
  bool onList(int i) const { return row(i) && row(i)->superview() == list.get(); }

  testsupport::UiHarness ui;
  std::shared_ptr<zvComboListView> list;
};

TEST_F(ComboListViewTest, EntrySlidesAndFadesThenTheIconFliesThenTheCountShrinksIn) {
  for (bool isShort : {true, false}) {
    SCOPED_TRACE(isShort ? "short" : "long");
    // The first pass has no list yet; the second pass detaches the short list before the long one
    // is added.
    if (list) list->removeFromSuperview();
    make(isShort);
    list->showGift(panel("a", gift("1", 1, 100), 1));
    auto* b = row(0);
    ASSERT_TRUE(b);
    Rect f = b->frame();
    // Entry start of the banner's centre: one width to the left of its frame in the short layout
    // (x − w/2), and one width to the right in the long one (1.5·w, since long rows sit at x 0).
    double startX = isShort ? f.x() - f.width() / 2 : f.width() * 1.5;
    ui.step(0.001);
    // The entry is linear over 0.3 s, so after 0.001 s both the centre and the alpha have covered
    // 1/300 of their way.
    EXPECT_NEAR(b->presentationFrame().midX(), startX + (f.midX() - startX) * 0.001 / 0.3, 0.5);
    EXPECT_NEAR(b->presentationAlpha(), 0.001 / 0.3, 0.01);
    // The icon waits at its start point through the entry.
    double iconStart = isShort ? -24 : 240 + 24;
    EXPECT_NEAR(b->imgGift()->presentationFrame().midX(), iconStart, 0.01);
    ui.step(0.15 - 0.001);
    EXPECT_NEAR(b->presentationFrame().midX(), startX + (f.midX() - startX) * 0.5, 0.5);
    ui.step(0.15);  // 0.3 s: entry done, icon starts its flight
    EXPECT_EQ(b->presentationFrame(), b->frame());
    EXPECT_NEAR(b->imgGift()->presentationFrame().midX(), iconStart, 0.5);
    EXPECT_EQ(b->imgVX()->superview(), nullptr);
    ui.step(0.075);
    // The icon flight takes 0.15 s and ends with its centre at x 172, so half of it (0.075 s) puts
    // the centre midway, e.g. (264 + 172) / 2 = 218 in the long layout.
    EXPECT_NEAR(b->imgGift()->presentationFrame().midX(), (iconStart + 172) / 2, 0.5);
    ui.step(0.075);  // 0.45 s: the count is drawn large and shrinks into place
    EXPECT_EQ(b->imgVX()->superview(), b);
    // The sign's model frame is final at once, while its drawn width starts at 1.5 × 13 = 19.5 and
    // shrinks back.
    EXPECT_EQ(b->imgVX()->frame(), Rect(200, 16, 13, 12));
    EXPECT_NEAR(b->imgVX()->presentationFrame().width(), 19.5, 0.1);
    ASSERT_EQ(b->imgViewArray().size(), 1u);
    EXPECT_NEAR(b->imgViewArray()[0]->presentationFrame().x(), 219.5, 0.1);
    ui.step(0.5);
    // After the shrink the single digit sits at 200 + 13 = 213, matching the digit formula checked
    // in CountPlacesTheTimesSignAndWidensTheBanner.
    EXPECT_EQ(b->imgViewArray()[0]->presentationFrame(), Rect(213, 11, 14, 18));
    EXPECT_EQ(b->imgVX()->presentationFrame(), Rect(200, 16, 13, 12));
  }
}

TEST_F(ComboListViewTest, StayFollowsMobileStayTimeAndEachHitRestartsIt) {
  // ms is the gift's mobile_stay_time; seconds is the stay it must produce: unset and 0 both fall
  // back to 3 s.
  struct Stay { std::optional<int> ms; double seconds; };
  for (const Stay& s : {Stay{std::nullopt, 3.0}, Stay{0, 3.0}, Stay{2500, 2.5}}) {
    SCOPED_TRACE(s.seconds);
    make(false);
    list->showGift(panel("a", gift("1", 1, 100, s.ms), 1));
    // Held as a shared pointer so the banner can still be inspected after the list lets it go.
    auto banner = list->arrayComboView()[0];
    // Timeout = entry and icon flight until the combo (0.45) + stay + 0.5, e.g. 0.45 + 2.5 + 0.5 =
    // 3.45 s for 2500 ms.
    double timeout = 0.45 + s.seconds + 0.5;
    ui.step(timeout - 0.01);
    EXPECT_NE(list->listModel()->giftArray()[0], nullptr);
    EXPECT_DOUBLE_EQ(banner->alpha(), 1.0);
    ui.step(0.02);  // timed out: the row is free, the banner rises and fades
    EXPECT_EQ(list->listModel()->giftArray()[0], nullptr);
    EXPECT_DOUBLE_EQ(banner->alpha(), 0.0);
    EXPECT_EQ(banner->superview(), list.get());
    // The exit runs 0.3 s before the banner leaves the list; the row was already freed at the
    // timeout.
    ui.step(0.3);
    EXPECT_EQ(banner->superview(), nullptr);
    list->removeFromSuperview();
  }
}

TEST_F(ComboListViewTest, HitDuringEntryCountsAtOnceAndAgainAtTheEntryEnd) {
  make(false);
  // A 1000 ms stay keeps the timeout short enough to observe within the test.
  auto g = gift("1", 1, 100, 1000);
  list->showGift(panel("a", g, 1));
  auto* b = row(0);
  ui.step(0.2);
  list->showGift(panel("a", g, 2));
  EXPECT_EQ(b->imgVX()->superview(), b);  // combo ran at once
  // Kept so the test can see that the second run swaps in a new digit view and detaches this one.
  auto firstDigit = b->imgViewArray()[0];
  ui.step(0.25);                           // 0.45 s: the entry timer runs it again
  EXPECT_NE(b->imgViewArray()[0], firstDigit);
  EXPECT_EQ(firstDigit->superview(), nullptr);
  // The stay counts from the later combo: 0.45 + 1 + 0.5.
  ui.step(1.5 - 0.01);
  EXPECT_NE(list->listModel()->giftArray()[0], nullptr);
  ui.step(0.02);
  EXPECT_EQ(list->listModel()->giftArray()[0], nullptr);
}

TEST_F(ComboListViewTest, CountPlacesTheTimesSignAndWidensTheBanner) {
  struct Count { int hits; double x0; size_t digits; };
  // Counts 0 and 1 both draw one digit with the sign at 200; 123 draws three and moves the sign
  // left to 185.
  for (const Count& c : {Count{0, 200, 1}, Count{1, 200, 1}, Count{123, 185, 3}}) {
    SCOPED_TRACE(c.hits);
    auto banner = std::make_shared<zvGiftComboView>();
    ui.window()->addSubview(banner);
    banner->insertCombo(c.hits);
    // 0.45 s lets the count appear after insertCombo so the frames are final.
    ui.step(0.45);
    EXPECT_EQ(banner->imgViewArray().size(), c.digits);
    EXPECT_EQ(banner->imgVX()->frame().x(), c.x0);
    EXPECT_LE(banner->imgGift()->frame().maxX(), c.x0 - 4);
    EXPECT_LE(banner->labelSenderName()->frame().maxX(), banner->imgGift()->frame().x() - 5);
    // Digits follow the sign's 13-pt width at a 14-pt pitch: for 123 they sit at 198, 212 and 226.
    for (size_t i = 0; i < c.digits; ++i) EXPECT_EQ(banner->imgViewArray()[i]->frame().x(), c.x0 + 13 + 14 * double(i));
    banner->removeFromSuperview();
  }
  auto banner = std::make_shared<zvGiftComboView>(Point{0, 54});
  ui.window()->addSubview(banner);
  banner->insertCombo(1);
  banner->updateCombo(123);
  // Updating to three digits widens a banner placed at (0,54) to 269 pt, keeping its origin and
  // 40-pt height.
  EXPECT_EQ(banner->frame(), Rect(0, 54, 269, 40));
  EXPECT_EQ(banner->imgViewArray().size(), 3u);
  // Only single digits have pictures: 10 and −1 give no image.
  EXPECT_EQ(zvGiftComboView::imageWithNumber(10), nullptr);
  EXPECT_EQ(zvGiftComboView::imageWithNumber(-1), nullptr);
}

TEST_F(ComboListViewTest, RowsAndBackgroundsOfBothLayouts) {
  make(true);
  // Short rows run downwards from y 14 at a 54-pt pitch: 14, 68, 122, each 202 wide.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->comboViewFrameAtIndex(i), Rect(0, 14 + 54 * i, 202, 40));
  // In the short layout every gift in these cases, whatever its type or price, gets the one short
  // background.
  for (auto [type, pc] : {std::pair{2, 50000}, std::pair{2, 9999}, std::pair{1, 50000}})
    EXPECT_EQ(list->giftBackgroundForGift(gift("x", type, pc).get()), "bg_gift_short");
  list->showGift(panel("a", gift("1", 2, 50000)));
  // The banner itself stays 240 wide; only its background view takes the 202-pt row width.
  EXPECT_EQ(row(0)->frame(), Rect(0, 14, 240, 40));
  EXPECT_EQ(row(0)->imgGiftBackground()->frame().width(), 202);
  list->removeFromSuperview();

  make(false);
  // Long rows run upwards from y 54: 54, 0 and −54, so row 2 lies above the list's top edge.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->comboViewFrameAtIndex(i), Rect(0, 54 - 54 * i, 240, 40));
  struct Bg { int type; double pc; const char* image; };
  // Only type 2 is graded: pc ≥ 50000 gives the rocket background, 10000–49999 the plane one, and
  // anything lower or of another type the low one.
  for (const Bg& b : {Bg{2, 50000, "bg_rocket_gift"}, Bg{2, 49999, "bg_plane_gift"}, Bg{2, 10000, "bg_plane_gift"},
                      Bg{2, 9999, "bg_low_gift"}, Bg{1, 50000, "bg_low_gift"}, Bg{0, 90000, "bg_low_gift"}})
    EXPECT_EQ(list->giftBackgroundForGift(gift("x", b.type, b.pc).get()), b.image) << b.type << "/" << b.pc;
  list->showGift(panel("a", gift("1", 2, 50000)));
  list->showGift(panel("b", gift("2", 2, 10000)));
  list->showGift(panel("c", gift("3", 1, 10)));
  EXPECT_EQ(row(0)->giftBackground(), "bg_rocket_gift");
  EXPECT_EQ(row(1)->giftBackground(), "bg_plane_gift");
  EXPECT_EQ(row(2)->giftBackground(), "bg_low_gift");
  EXPECT_EQ(row(2)->frame().y(), -54);
  EXPECT_EQ(row(0)->imgGiftBackground()->frame().width(), 240);
  // Texts come from the fixture: the gift id "1" names the gift 礼物1 and the sender id "a" becomes
  // 观众a.
  EXPECT_EQ(row(0)->labelGiftInfo()->text(), "送出 礼物1");
  EXPECT_EQ(row(0)->labelSenderName()->text(), "观众a");
}

TEST_F(ComboListViewTest, LocalMembershipPictureWinsOverTheIconAddress) {
  make(false);
  auto g = ZVGiftPanelModel::jiahuGiftModel(3, "高级嘉护");
  list->showGift(panel("a", g));
  // The membership level picks a bundled picture, which the gift icon shows instead of loading an
  // address.
  EXPECT_EQ(row(0)->jiahuIcon(), "high_jiahu");
  EXPECT_EQ(row(0)->imgGift()->image(), platform::ui::Image::named("high_jiahu"));
}

TEST_F(ComboListViewTest, ReplacedBannerLeavesWhileItsRowStaysTaken) {
  make(false);
  // Rows hold free gifts worth 10, 50 and 50, each with a 1 s stay.
  list->showGift(panel("a", gift("1", 1, 10, 1000)));
  list->showGift(panel("b", gift("2", 1, 50, 1000)));
  list->showGift(panel("c", gift("3", 1, 50, 1000)));
  ui.step(1.0);
  auto old = list->arrayComboView()[0];
  // A type-2 gift outranks any free one, so it takes row 0, the cheapest row.
  list->showGift(panel("d", gift("4", 2, 1, 8000)));  // worth more than row 0
  auto fresh = list->arrayComboView()[0];
  ASSERT_NE(fresh, old);
  EXPECT_EQ(old->superview(), list.get());  // fading out beside the new one
  ui.step(0.15);
  EXPECT_LT(old->presentationAlpha(), 1.0);
  // The outgoing banner rises above its row's y of 54 while fading.
  EXPECT_LT(old->presentationFrame().y(), 54);
  ui.step(0.2);
  EXPECT_EQ(old->superview(), nullptr);
  // Old stay was 1 s: long past it, the row still belongs to the new gift.
  ui.step(3.0);
  ASSERT_NE(list->listModel()->giftArray()[0], nullptr);
  EXPECT_EQ(list->listModel()->giftArray()[0]->senderId, "d");
  EXPECT_EQ(fresh->superview(), list.get());
}

TEST_F(ComboListViewTest, TouchesBetweenBannersReachTheViewsBelow) {
  auto below = std::make_shared<platform::ui::View>(Rect(0, 0, 375, 667));
  ui.window()->addSubview(below);
  make(false);
  list->showGift(panel("a", gift("1", 1, 10)));
  ui.step(1.0);
  // In the long list row 0 spans y 54–94, so (220,120) is inside the list but under no banner.
  Point gap = list->convertPointTo({220, 120}, nullptr);  // below row 0, inside the list
  EXPECT_EQ(ui.window()->hitTest(gap), below.get());
  Point onAvatar = row(0)->imgSender()->convertPointTo({21, 21}, nullptr);
  // The sender avatar still takes touches, and a tap on it is handled.
  EXPECT_EQ(ui.window()->hitTest(onAvatar), row(0)->imgSender().get());
  EXPECT_TRUE(ui.tap(row(0)->imgSender().get()));
}

}  // namespace
