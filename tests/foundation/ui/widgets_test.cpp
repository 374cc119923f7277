/*
 * Tests the kit's small controls: the corner button, the horizontal and vertical aligned buttons,
 * the placeholder text view, the separator, the hyperlink button and the touch filtered view, each
 * built in code or with loadFromNib. Layout is read from edge insets and from frames after
 * layoutSubviews, with expected values computed from the same zv::textSizeWithFont measurement.
 * Drawing is checked through each view's lastDrawing list after h.settle, and the remaining look
 * through snapshots.
 */
#include <gtest/gtest.h>

#include "foundation/ui/widgets.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"
#include "kit_fixture.h"

namespace {

using namespace platform::ui;

class WidgetsTest : public KitTest {};

TEST_F(WidgetsTest, CornerButtonLooksDifferByHowItWasMade) {
  // The same class made in code and loaded from a nib gets different corner radii; only the nib
  // path is checked for font, clipping and state images.
  ZVCornerButton code(Rect(0, 0, 80, 30));
  auto nib = loadFromNib<ZVCornerButton>(Rect(0, 0, 80, 30));
  EXPECT_EQ(code.cornerRadius(), 4);
  EXPECT_EQ(nib->cornerRadius(), 6);
  EXPECT_TRUE(nib->clipsToBounds());
  EXPECT_EQ(nib->titleLabel()->font(), Font::system(12));
  // State backgrounds are solid images the button's size; one pixel per state tells their colours
  // apart.
  auto normal = nib->backgroundImageForState(control_state::Normal);
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->size(), (Size{80, 30}));
  EXPECT_EQ(normal->pixel(5, 5).rgba32(), 0xec6941ffu);
  EXPECT_EQ(nib->backgroundImageForState(control_state::Highlighted)->pixel(5, 5).rgba32(), 0xc75937ffu);
  EXPECT_EQ(nib->backgroundImageForState(control_state::Disabled)->pixel(5, 5).rgba32(), 0x999999ffu);
}

TEST_F(WidgetsTest, HorizontalAlignButtonCentresTitleThenImage) {
  HorizontalAlignButton b(Rect(0, 0, 200, 40));
  auto img = Image::filled({20, 20}, Color::red());
  b.setImage(img);
  // Empty title: the image alone, centred.
  EXPECT_EQ(b.imageEdgeInsets(), (Insets{0, 5 + 0 + 87.5, 0, -(5 + 87.5)}));
  // The margin is (200 - (20 + 0 + 5)) / 2 = 87.5, and the image follows the empty title and 5-pt
  // gap at 92.5.
  b.layoutSubviews();
  EXPECT_DOUBLE_EQ(b.imageView()->frame().x(), 92.5);
  b.setTitle(std::string("更换封面"));
  double t = zv::textSizeWithFont("更换封面", b.titleLabel()->font()).width;
  // The margin m centres image, title and gap together; the title starts at m and the image at m +
  // t + 5, so the title inset is m less the 20-pt image width.
  double m = (200 - (20 + t + 5)) / 2;
  EXPECT_DOUBLE_EQ(b.titleEdgeInsets().left, m - 20);
  b.layoutSubviews();
  EXPECT_NEAR(b.titleLabel()->frame().x(), m, 1e-9);
  EXPECT_NEAR(b.imageView()->frame().x(), m + t + 5, 1e-9);
  // Font, frame and gap changes re-centre at once.
  b.titleLabel()->setFont(Font::system(30));
  double t2 = zv::textSizeWithFont("更换封面", Font::system(30)).width;
  EXPECT_DOUBLE_EQ(b.titleEdgeInsets().left, (200 - (20 + t2 + 5)) / 2 - 20);
  b.setFrame(Rect(0, 0, 300, 40));
  EXPECT_DOUBLE_EQ(b.titleEdgeInsets().left, (300 - (20 + t2 + 5)) / 2 - 20);
  // A 15-pt gap puts the image after the title and the gap, beyond the new margin.
  b.setGap(15);
  EXPECT_DOUBLE_EQ(b.imageEdgeInsets().left, 15 + t2 + (300 - (20 + t2 + 15)) / 2);
}

TEST_F(WidgetsTest, VerticalAlignButtonSpreadsTheFreeHeightInThirds) {
  VerticalAlignButton b(Rect(0, 0, 100, 120));
  b.setImage(Image::filled({40, 30}, Color::red()));
  b.setTitle(std::string("上传封面"));
  Size ts = zv::textSizeWithFont("上传封面", b.titleLabel()->font());
  // The free height, 120 less the 30-pt image and the title height, splits into three equal
  // spaces: above the image, between image and title, and below the title.
  double s = (120 - 30 - ts.height) / 3;
  EXPECT_DOUBLE_EQ(b.imageEdgeInsets().top, s);
  // The 40-pt image is centred across the 100-pt width: (100 - 40) / 2 = 30.
  EXPECT_DOUBLE_EQ(b.imageEdgeInsets().left, 30);
  EXPECT_DOUBLE_EQ(b.titleEdgeInsets().top, 30 + 2 * s);
  b.layoutSubviews();
  EXPECT_NEAR(b.imageView()->frame().y(), s, 1e-9);
  EXPECT_NEAR(b.titleLabel()->frame().y(), 30 + 2 * s, 1e-9);
  EXPECT_NEAR(b.titleLabel()->frame().midX(), 50, 1e-9);
  b.setFrame(Rect(0, 0, 100, 20));  // too short: s goes negative and the parts overlap
  EXPECT_LT(b.imageEdgeInsets().top, 0);
  // Builds both button kinds with named images for one snapshot.
  auto host = std::make_shared<View>(Rect(0, 0, 375, 200));
  host->setBackgroundColor(Color::white());
  auto v = std::make_shared<VerticalAlignButton>(Rect(20, 20, 100, 120));
  v->setImage(Image::named("img_no_data_rank"));
  v->setTitle(std::string("上传封面"));
  v->setTitleColor(Color::black());
  auto hb = std::make_shared<HorizontalAlignButton>(Rect(140, 60, 200, 40));
  hb->setImage(Image::named("左箭头"));
  hb->setTitle(std::string("更换封面"));
  hb->setBackgroundColor(zv::zv_orangeColor());
  host->addSubview(v);
  host->addSubview(hb);
  h.window()->addSubview(host);
  h.snapshot("kit_align_buttons");
}

TEST_F(WidgetsTest, PlaceholderShowsOnlyWhileEmptyAndTakesLateStyles) {
  auto tv = loadFromNib<PlaceholderTextView>(Rect(0, 0, 300, 100));
  h.window()->addSubview(tv);
  Label* label = tv->PlaceholderLabel();
  // The placeholder label is inset 5 from the sides and 2 from the top, 30 high.
  EXPECT_EQ(label->frame(), Rect(5, 2, 290, 30));
  EXPECT_EQ(tv->placeholderColor(), Color::lightGray());
  tv->setPlaceholder("旧提示");
  // Typing hides the placeholder; later setters still reach the label while it is hidden.
  h.type(*tv, "公告");
  EXPECT_TRUE(label->isHidden());
  tv->setPlaceholder("请输入房间公告");
  tv->setPlaceholderFont(Font::system(14));
  tv->setPlaceholderColor(zv::colorWithHexString("999999"));
  EXPECT_EQ(label->font(), Font::system(14));
  // After the first delete text remains; after the second the view is empty and the latest
  // placeholder shows.
  tv->deleteBackward();
  EXPECT_TRUE(label->isHidden());
  tv->deleteBackward();
  EXPECT_FALSE(label->isHidden());
  EXPECT_EQ(label->text(), "请输入房间公告");
  h.snapshot("kit_placeholder_text_view");
  // Text set in code hides the label too, not only typing.
  tv->setText("代码里设置的公告");
  EXPECT_TRUE(label->isHidden());
  // Another text view's edits do not touch this one.
  auto other = std::make_shared<PlaceholderTextView>(Rect(0, 120, 300, 100));
  h.window()->addSubview(other);
  // Emptying this view shows its placeholder again, and input into another view leaves it shown.
  tv->setText("");
  other->insertText("x");
  EXPECT_FALSE(label->isHidden());
}

TEST_F(WidgetsTest, SeparatorDrawsChosenEdgesAndGreysWhileTouched) {
  auto sep = loadFromNib<ZVSeperatorView>(Rect(0, 100, 320, 44));
  h.window()->addSubview(sep);
  EXPECT_EQ(sep->lineColor(), Color::rgb255(221, 221, 221));
  // Runs a drawing pass and returns the y pair of each stroked line.
  auto lines = [&] {
    h.settle();
    std::vector<std::pair<double, double>> ys;
    for (auto& op : sep->lastDrawing())
      if (op.kind == DrawOp::StrokeLine) ys.push_back({op.from.y, op.to.y});
    return ys;
  };
  // Type 1 gives position 5 with lines at y 0 and 44; type 2 draws only the bottom line; type 9
  // sets position 4.
  sep->setPositonType(1);
  EXPECT_EQ(sep->linePosition(), 5u);
  EXPECT_EQ(lines(), (std::vector<std::pair<double, double>>{{0, 0}, {44, 44}}));
  sep->setPositonType(2);
  EXPECT_EQ(lines(), (std::vector<std::pair<double, double>>{{44, 44}}));
  sep->setPositonType(9);
  EXPECT_EQ(sep->linePosition(), 4u);
  // Position 0 draws no line.
  sep->setLinePosition(0);
  EXPECT_TRUE(lines().empty());
  // Window y 120 falls inside the separator's 100 to 144, so touching it adds a grey fill as the
  // last op; cancelling leaves a drawing with no ops.
  h.window()->touchDown({10, 120});
  h.settle();
  ASSERT_FALSE(sep->lastDrawing().empty());
  EXPECT_EQ(sep->lastDrawing().back().kind, DrawOp::FillRect);
  EXPECT_EQ(sep->lastDrawing().back().color, Color(0.85, 0.85, 0.85, 1));
  h.window()->touchCancel();
  h.settle();
  EXPECT_TRUE(sep->lastDrawing().empty());
}

TEST_F(WidgetsTest, HyperlinkUnderlineSitsTwoPointsBelowTheBaseline) {
  auto b = std::make_shared<HyperlinksButton>(Rect(0, 0, 200, 40));
  b->setTitle(std::string("《用户协议》"));
  b->setTitleColor(zv::zv_orangeColor());
  h.window()->addSubview(b);
  h.settle();
  // Returns the first stroked line, or a default op when none was drawn.
  auto underline = [&]() -> DrawOp {
    for (auto& op : b->lastDrawing())
      if (op.kind == DrawOp::StrokeLine) return op;
    return {};
  };
  Rect f = b->titleLabel()->frame();
  DrawOp op = underline();
  EXPECT_EQ(op.color, Color::black());  // no colour set
  // The underline sits at the label's bottom plus the font descender plus 2, and spans the label's
  // width.
  EXPECT_DOUBLE_EQ(op.from.y, f.maxY() + b->titleLabel()->font().descender() + 2);
  EXPECT_DOUBLE_EQ(op.to.x - op.from.x, f.width());
  b->setLineColor(zv::zv_orangeColor());
  h.settle();
  EXPECT_EQ(underline().color, zv::zv_orangeColor());
}

TEST_F(WidgetsTest, TouchFilteredViewPassesTapsOnItsEmptyArea) {
  auto below = Button::make(Rect(0, 0, 300, 300));
  auto filter = std::make_shared<ZVTouchFilteredView>(Rect(0, 0, 300, 300));
  auto inner = Button::make(Rect(100, 100, 50, 50));
  filter->addSubview(inner);
  h.window()->addSubview(below);
  h.window()->addSubview(filter);
  int belowTaps = 0, innerTaps = 0;
  below->addAction(TouchUpInside, [&](Control&) { ++belowTaps; });
  inner->addAction(TouchUpInside, [&](Control&) { ++innerTaps; });
  // The tap on the inner button reaches it; the tap on the filter's empty area passes through to
  // the button below, so each gets one.
  h.window()->tap({120, 120});
  h.window()->tap({20, 20});
  EXPECT_EQ(innerTaps, 1);
  EXPECT_EQ(belowTaps, 1);
}

}  // namespace

namespace {

using namespace platform::ui;

// Composes the small widgets, including a disabled corner button made in code, for one snapshot,
// which only has to be non-empty.
TEST_F(WidgetsTest, SnapshotOfTheSmallWidgets) {
  auto host = std::make_shared<View>(Rect(0, 0, 375, 300));
  host->setBackgroundColor(Color::white());
  auto corner = loadFromNib<ZVCornerButton>(Rect(20, 20, 120, 36));
  corner->setTitle(std::string("开始直播"));
  auto disabled = std::make_shared<ZVCornerButton>(Rect(160, 20, 120, 36));
  disabled->setTitle(std::string("不可用"));
  disabled->setEnabled(false);
  auto sep = loadFromNib<ZVSeperatorView>(Rect(0, 80, 375, 44));
  sep->setPositonType(1);
  auto link = std::make_shared<HyperlinksButton>(Rect(20, 140, 200, 30));
  link->setTitle(std::string("《直播协议》"));
  link->setTitleColor(zv::colorWithHexString("3c8cfa"));
  link->setLineColor(zv::colorWithHexString("3c8cfa"));
  for (ViewPtr v : std::vector<ViewPtr>{corner, disabled, sep, link}) host->addSubview(v);
  h.window()->addSubview(host);
  EXPECT_FALSE(h.snapshot("kit_widgets").empty());
}

}  // namespace
