/*
 * Tests colour parsing from hex text, the view geometry setters and queries, and the image helpers
 * for scaling, clipping, thumbnails and rounded corners. It also covers per-state button
 * backgrounds and the asynchronous rounded image setter. Most tests build views and images
 * directly. The last one uses the kit fixture so the main run loop can deliver a result rendered
 * off the main thread.
 */
#include <gtest/gtest.h>

#include "foundation/ui/view_geometry.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "kit_fixture.h"
#include "platform/dispatch/run_loop.h"

namespace {

using namespace platform::ui;
using namespace zv;

TEST(ZVColor, HexTextsReadTheSameInEveryAcceptedSpelling) {
  // Every accepted spelling reads the same colour: any case, an optional # or 0x prefix (0x first
  // when both appear), and surrounding whitespace. Anything that is not exactly six hex digits
  // after the prefix gives black.
  Color expected = Color(0xda / 255.0, 0x58 / 255.0, 0x51 / 255.0, 1);
  for (const char* text : {"da5851", "DA5851", "#DA5851", "0xda5851", "0XDA5851", "0X#da5851", "  da5851\n"})
    EXPECT_EQ(colorWithHexString(text), expected) << text;
  for (const char* text : {"#fff", "da58512", "#da585", "", "0x#12345"})
    EXPECT_EQ(colorWithHexString(text), Color::black()) << text;
  // Each two-character pair is parsed on its own by its leading hex digits, so "GG" gives 0 and
  // "F_" reads only the F, giving 0x0f.
  EXPECT_EQ(colorWithHexString("GG7700"), Color(0, 0x77 / 255.0, 0, 1));
  EXPECT_EQ(colorWithHexString("F_7700"), Color(0xf / 255.0, 0x77 / 255.0, 0, 1));  // leading digits of the pair
  EXPECT_EQ(zv_orangeColor().rgba32(), 0xff7700ffu);
  EXPECT_EQ(zv_orangeHLColor().rgba32(), 0xff5500ffu);
}

TEST(ViewGeometry, SettersKeepTheOtherComponents) {
  View v(Rect(10, 20, 30, 40));
  // Setting the right edge moves x and keeps the width, so right 100 with width 30 gives x 70. The
  // bottom setters move y the same way.
  setFrameRight(v, 100);
  EXPECT_EQ(v.frame(), Rect(70, 20, 30, 40));
  setBbottom(v, 100);
  EXPECT_EQ(v.frame(), Rect(70, 60, 30, 40));
  // Right 50 with width 30 gives x 20, and bottom 50 with height 40 gives y 10.
  setRright(v, 50);
  setFrameBottom(v, 50);
  EXPECT_EQ(v.frame(), Rect(20, 10, 30, 40));
  setFrameWidth(v, 10);
  setHheight(v, 5);
  EXPECT_EQ(v.frame(), Rect(20, 10, 10, 5));
  EXPECT_EQ(bbottomRight(v), (Point{30, 15}));
  EXPECT_EQ(ttopRight(v), (Point{30, 10}));
  moveBy(v, {1, 2});
  EXPECT_EQ(oorigin(v), (Point{21, 12}));
  // Scaling by 2 doubles the 10x5 size to 20x10.
  scaleBy(v, 2);
  EXPECT_EQ(ssize(v), (Size{20, 10}));
}

TEST(ViewGeometry, FitInSizeOnlyShrinks) {
  struct Case {
    Rect frame;
    Size target;
    Size expected;
  };
  // fitInSize keeps the aspect ratio and never enlarges: 100x200 into 100x100 becomes 50x100,
  // 400x100 becomes 100x25, and a zero size stays zero. The origin is unchanged in every row.
  for (const Case& c : {Case{Rect(0, 0, 50, 20), {100, 100}, {50, 20}},   // already smaller
                        Case{Rect(0, 0, 100, 20), {100, 100}, {100, 20}},  // exactly as wide
                        Case{Rect(0, 0, 100, 200), {100, 100}, {50, 100}},
                        Case{Rect(0, 0, 400, 100), {100, 100}, {100, 25}},
                        Case{Rect(5, 5, 0, 0), {10, 10}, {0, 0}}}) {
    View v(c.frame);
    fitInSize(v, c.target);
    EXPECT_EQ(v.frame().size, c.expected);
    EXPECT_EQ(v.frame().origin, c.frame.origin);
  }
}

TEST(ViewGeometry, SubviewQueriesLookOnlyOneLevelDownAndAtTheExactClass) {
  View parent;
  auto button = Button::make();
  auto deep = std::make_shared<Label>();
  parent.addSubview(button);
  button->addSubview(deep);
  EXPECT_TRUE(containsSubView(parent, button.get()));
  EXPECT_FALSE(containsSubView(parent, deep.get()));
  EXPECT_TRUE(containsSubViewOfClassType(parent, "Button"));
  // The class match is exact: a Button matches "Button" but not its superclass name, and the Label
  // nested inside the button is not seen.
  EXPECT_FALSE(containsSubViewOfClassType(parent, "Control"));  // a superclass does not count
  EXPECT_FALSE(containsSubViewOfClassType(parent, "Label"));
}

TEST(ZVImage, CutsFitsAndRounds) {
  // Scaling a 10x10 image at scale 2 to 40x20 yields a scale-1 image of exactly that size.
  auto src = imageScaledToSize(Image::filled({10, 10}, Color::red(), 2), {40, 20});
  ASSERT_TRUE(src);
  EXPECT_EQ(src->scale(), 1.0);
  EXPECT_EQ(src->size(), (Size{40, 20}));
  // Clipping to a size larger than the source in either direction gives null, and so does clipping
  // a null image. Equal or smaller sizes succeed.
  EXPECT_EQ(imageClippedToSize(src, {41, 20}), nullptr);
  EXPECT_EQ(imageClippedToSize(src, {40, 21}), nullptr);
  EXPECT_EQ(imageClippedToSize(nullptr, {1, 1}), nullptr);
  auto whole = imageClippedToSize(src, {40, 20});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), (Size{40, 20}));
  auto band = imageClippedToSize(src, {20, 10});
  EXPECT_EQ(band->size(), (Size{20, 10}));

  // A 40x20 picture fitted into 20x20 leaves transparent bands above and below it: a pixel near
  // the top is clear and the centre is red.
  auto thumb = imageThumbnailWithoutScaleToSize(src, {20, 20});  // wide picture: bands above and below
  EXPECT_EQ(thumb->pixel(10, 2).a, 0);
  EXPECT_EQ(thumb->pixel(10, 10).rgba32(), 0xff0000ffu);

  // A corner radius of 10 on a 20x20 result leaves the corner pixel transparent and the centre
  // opaque.
  auto rounded = imageWithSize(Image::filled({10, 10}, Color::black()), {20, 20}, 10);
  EXPECT_EQ(rounded->pixel(0, 0).a, 0);
  EXPECT_EQ(rounded->pixel(10, 10).a, 1);

  // Components are given on a 0-255 scale with a separate alpha; the result has scale 2 and
  // carries that alpha.
  auto solid = imgWithRed(255, 119, 0, {2, 2}, 0.5f);
  EXPECT_EQ(solid->scale(), 2.0);
  EXPECT_NEAR(solid->pixel(1, 1).a, 0.5, 0.01);
}

TEST(ZVImage, ButtonBackgroundFollowsTheCornerRadiusAtTheCall) {
  Button b(Rect(0, 0, 40, 20));
  b.setCornerRadius(10);
  // The highlighted background is rendered at the button's size and corner radius at the time of
  // the call, with clear corners and a red centre. Resizing the button later does not regenerate
  // it.
  setBackgroundColor(b, Color::red(), control_state::Highlighted);
  auto img = b.backgroundImageForState(control_state::Highlighted);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->size(), (Size{40, 20}));
  EXPECT_EQ(img->pixel(0, 0).a, 0);
  EXPECT_EQ(img->pixel(20, 10).rgba32(), 0xff0000ffu);
  b.setFrame(Rect(0, 0, 80, 20));
  EXPECT_EQ(b.backgroundImageForState(control_state::Highlighted)->size(), (Size{40, 20}));
}

TEST_F(KitTest, RoundedImageViewRendersOffTheMainThreadAndIgnoresNull) {
  auto iv = std::make_shared<ImageView>(Rect(0, 0, 30, 30));
  auto first = Image::filled({1, 1}, Color::black());
  iv->setImage(first);
  // A null image is ignored, and the previous image is still there after settling.
  setImage(*iv, nullptr, 5);
  h.settle();
  EXPECT_EQ(iv->image(), first);
  // The rounded image arrives later on the main run loop, not within the call. The test waits up
  // to ten seconds, then expects a 30x30 result with clear corners.
  setImage(*iv, Image::filled({4, 4}, Color::red()), 15);
  EXPECT_EQ(iv->image(), first);  // not inside the call
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return iv->image() != first; },
                                                           std::chrono::seconds(10)));
  EXPECT_EQ(iv->image()->size(), (Size{30, 30}));
  EXPECT_EQ(iv->image()->pixel(0, 0).a, 0);
  // Empty text measures zero, and six CJK characters at 14 points measure wider than 80.
  EXPECT_EQ(textSizeWithFont("", Font::system(14)), (Size{0, 0}));
  EXPECT_GT(textSizeWithFont("点击加载更多", Font::system(14)).width, 80);
}

}  // namespace
