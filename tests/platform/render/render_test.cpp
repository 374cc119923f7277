#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// Counts pixels of a region darker than the threshold (text ink on a light ground).
int inked(const Image& img, Rect r) {
  int n = 0;
  for (int y = int(r.y()); y < int(r.maxY()); ++y)
    for (int x = int(r.x()); x < int(r.maxX()); ++x) {
      Color c = img.pixel(x, y);
      if (c.a > 0.5 && c.r + c.g + c.b < 1.5) ++n;
    }
  return n;
}

// An 18-point "EHL" (flat bottoms: the lowest ink row is the baseline) on `root`.
std::shared_ptr<Label> flatLabel(View& root, Rect frame) {
  auto l = std::make_shared<Label>(frame);
  l->setText("EHL");
  l->setFont(Font::system(18));
  root.addSubview(l);
  return l;
}

TEST(Render, ColoursCornersAlphaAndHiddenViews) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  root->setBackgroundColor(Color::white());
  auto box = std::make_shared<View>(Rect(10, 10, 40, 40));
  box->setBackgroundColor(Color::red());
  box->setCornerRadius(10);
  auto faded = std::make_shared<View>(Rect(60, 10, 30, 30));
  faded->setBackgroundColor(Color::black());
  faded->setAlpha(0.5);
  auto hidden = std::make_shared<View>(Rect(60, 60, 30, 30));
  hidden->setBackgroundColor(Color::black());
  hidden->setHidden(true);
  root->addSubview(box);
  root->addSubview(faded);
  root->addSubview(hidden);
  auto img = platform::render::renderView(*root, 1);
  ASSERT_EQ(img->pixelWidth(), 100);
  EXPECT_EQ(img->pixel(30, 30).rgba32(), 0xff0000ffu);
  EXPECT_EQ(img->pixel(10, 10).rgba32(), 0xffffffffu);  // outside the rounded corner
  EXPECT_NEAR(img->pixel(75, 25).r, 0.5, 0.01);
  EXPECT_EQ(img->pixel(75, 75).rgba32(), 0xffffffffu);
}

TEST(Render, ChineseAndLatinTextLeaveInkAndSnapshotsAreWritten) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 200, 60));
  root->setBackgroundColor(Color::white());
  auto zh = std::make_shared<Label>(Rect(0, 0, 200, 30));
  zh->setText("岚舟直播伴侣");
  zh->setFont(Font::system(18));
  auto en = std::make_shared<Label>(Rect(0, 30, 200, 30));
  en->setText("Arial 18");
  en->setFont(Font::named("Arial", 18));
  root->addSubview(zh);
  root->addSubview(en);
  auto img = platform::render::renderView(*root, 1);
  EXPECT_GT(inked(*img, Rect(0, 0, 120, 30)), 150);
  EXPECT_GT(inked(*img, Rect(0, 30, 120, 30)), 60);
  EXPECT_EQ(inked(*img, Rect(130, 0, 70, 60)), 0);
  h.window()->setBackgroundColor(Color::white());
  h.window()->addSubview(root);
  auto path = h.snapshot("render_text");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(Image::fromFile(path));
  EXPECT_TRUE(platform::render::snapshot(*root, testsupport::UiHarness::snapshotDir(), "../escape").empty());
}

TEST(Render, LabelShadowDrawsUnderTheGlyphsOnlyWhenSet) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 100, 80));
  root->setBackgroundColor(Color::white());
  auto plain = flatLabel(*root, Rect(0, 0, 100, 40));
  auto shadowed = flatLabel(*root, Rect(0, 40, 100, 40));
  EXPECT_TRUE(plain->shadowColor().isNull());
  EXPECT_EQ(plain->shadowOffset(), (Size{0, -1}));
  shadowed->setShadowColor(Color::black());
  shadowed->setShadowOffset({0, 3});
  EXPECT_EQ(shadowed->shadowColor(), Color::black());
  EXPECT_EQ(shadowed->shadowOffset(), (Size{0, 3}));
  // The lowest inked row of each label, relative to its top.
  auto lowest = [](const Image& img, double top) {
    int low = -1;
    for (int y = 0; y < 40; ++y)
      if (inked(img, Rect(0, top + y, 100, 1)) > 0) low = y;
    return low;
  };
  auto img = platform::render::renderView(*root, 1);
  int plainLow = lowest(*img, 0);
  ASSERT_GT(plainLow, 0);
  EXPECT_EQ(lowest(*img, 40), plainLow + 3);
  // Just below the glyphs: dark under the shadowed label, white under the plain one.
  EXPECT_EQ(inked(*img, Rect(0, plainLow + 1, 100, 3)), 0);
  EXPECT_GT(inked(*img, Rect(0, 40 + plainLow + 1, 100, 3)), 20);

  shadowed->setShadowColor(Color{});  // back to none
  img = platform::render::renderView(*root, 1);
  EXPECT_EQ(lowest(*img, 40), plainLow);
}

TEST(Render, OneLineTallerThanItsLabelStaysCentredAndIsCutAtBothEdges) {
  testsupport::UiHarness h;
  auto root = std::make_shared<View>(Rect(0, 0, 200, 40));
  root->setBackgroundColor(Color::white());
  // Both labels centred on y 20: one with room, one 12 points high for an 18-point line.
  flatLabel(*root, Rect(0, 0, 100, 40));
  flatLabel(*root, Rect(100, 14, 100, 12));
  auto img = platform::render::renderView(*root, 1);
  int rows = 0;
  for (int y = 14; y < 26; ++y) {
    bool inRoomy = inked(*img, Rect(0, y, 100, 1)) > 0;
    EXPECT_EQ(inked(*img, Rect(100, y, 100, 1)) > 0, inRoomy) << y;
    rows += inRoomy;
  }
  EXPECT_GT(rows, 6);
  EXPECT_EQ(inked(*img, Rect(100, 0, 100, 14)) + inked(*img, Rect(100, 26, 100, 14)), 0);
}

}  // namespace
