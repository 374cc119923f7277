#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/pickers.h"
#include "platform/ui/simple_controls.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

TEST(Button, PerStateValuesFallBackToNormal) {
  Button b(Rect(0, 0, 100, 40));
  b.setTitle(std::string("关注"));
  b.setTitle(std::string("已关注"), control_state::Selected);
  b.setTitleColor(Color::red(), control_state::Highlighted);
  EXPECT_EQ(b.currentTitle(), "关注");
  EXPECT_EQ(b.currentTitleColor(), Color::white());
  b.setSelected(true);
  EXPECT_EQ(b.currentTitle(), "已关注");
  EXPECT_EQ(b.titleLabel()->text(), "已关注");
  b.setSelected(false);
  b.setHighlighted(true);
  EXPECT_EQ(b.currentTitle(), "关注");
  EXPECT_EQ(b.currentTitleColor(), Color::red());
  b.setTitle(std::nullopt, control_state::Selected);
  EXPECT_FALSE(b.titleForState(control_state::Selected).has_value());
}

TEST(Button, LayoutPlacesImageAndTitleByAlignmentAndInsets) {
  Button b(Rect(0, 0, 200, 60));
  auto img = Image::filled({20, 10}, Color::red());
  b.setImage(img);
  b.setTitle(std::string("Go"));
  b.layoutSubviews();
  double t = b.titleLabel()->frame().width();
  EXPECT_GT(t, 10);
  // Centred as a pair.
  EXPECT_NEAR(b.imageView()->frame().x(), (200 - 20 - t) / 2, 1e-9);
  EXPECT_NEAR(b.titleLabel()->frame().x(), (200 - 20 - t) / 2 + 20, 1e-9);
  EXPECT_NEAR(b.imageView()->frame().y(), 25, 1e-9);
  // Left and top alignment apply the insets as offsets.
  b.setContentHorizontalAlignment(HorizontalAlignment::Left);
  b.setContentVerticalAlignment(VerticalAlignment::Top);
  b.setImageEdgeInsets({3, 30, 0, -30});
  b.setTitleEdgeInsets({7, -20, 0, 20});
  b.layoutSubviews();
  EXPECT_EQ(b.imageView()->frame().origin, (Point{30, 3}));
  EXPECT_EQ(b.titleLabel()->frame().origin, (Point{0, 7}));
}

struct Owner : std::enable_shared_from_this<Owner> {
  int taps = 0;
};

TEST(Button, TargetActionsNeverKeepTheTargetAlive) {
  Button b(Rect(0, 0, 10, 10));
  auto screen = std::make_shared<Owner>();
  int plain = 0;
  b.addTarget<Owner>(screen, TouchUpInside, [](Owner& s, Control&) { ++s.taps; });
  b.addAction(TouchUpInside, [&](Control&) { ++plain; });
  b.simulateTap();
  EXPECT_EQ(screen->taps, 1);
  std::weak_ptr<Owner> weak = screen;
  screen.reset();
  EXPECT_TRUE(weak.expired());
  b.simulateTap();
  EXPECT_EQ(plain, 2);
  b.setEnabled(false);
  b.simulateTap();
  EXPECT_EQ(plain, 2);
}

TEST(Button, TouchUpOutsideIsNotATap) {
  testsupport::UiHarness h;
  auto b = Button::make(Rect(10, 10, 50, 50));
  h.window()->addSubview(b);
  int inside = 0, outside = 0;
  b->addAction(TouchUpInside, [&](Control&) { ++inside; });
  b->addAction(TouchUpOutside, [&](Control&) { ++outside; });
  h.window()->touchDown({20, 20});
  EXPECT_TRUE(b->isHighlighted());
  h.window()->touchMove({200, 200});
  h.window()->touchUp({200, 200});
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(outside, 1);
  EXPECT_FALSE(b->isHighlighted());
}

TEST(Label, MeasuresWithRealFontsAndWrapsWithinAWidth) {
  Label l;
  l.setFont(Font::system(14));
  l.setText("abc");
  Size latin = l.sizeThatFits({0, 0});
  l.setText("直播");
  Size han = l.sizeThatFits({0, 0});
  EXPECT_GT(latin.width, 15);
  EXPECT_LT(latin.width, 30);
  EXPECT_NEAR(han.width, 28, 1.0);  // two full-width ideographs at 14 points
  l.setText("网络失去连接，请检查网络设置后再试一次吧");
  l.setNumberOfLines(0);
  Size wrapped = l.sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GT(wrapped.height, 2 * han.height);
  l.setNumberOfLines(2);
  Size two = l.sizeThatFits({100, 0});
  EXPECT_LT(two.height, wrapped.height);
}

TEST(Picker, CodeSelectionIsQuietAndUserSpinsReachTheDelegate) {
  struct Source : PickerDataSource, PickerDelegate {
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 51 : 3; }
    std::string titleForRow(PickerView&, int row, int) override { return std::to_string(row); }
    void didSelectRow(PickerView&, int row, int c) override { picks.push_back({row, c}); }
    std::vector<std::pair<int, int>> picks;
  };
  auto src = std::make_shared<Source>();
  PickerView p(Rect(0, 0, 320, 216));
  p.setDataSource(src);
  p.setPickerDelegate(src);
  EXPECT_EQ(p.numberOfRows(0), 51);
  p.selectRow(60, 0);
  EXPECT_EQ(p.selectedRow(0), 50);
  EXPECT_TRUE(src->picks.empty());
  p.spinTo(2, 1);
  EXPECT_EQ(src->picks, (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(p.selectedRow(5), -1);
}

TEST(SmallControls, ValueChangedOnlyForUserChanges) {
  Switch s;
  Slider sl;
  SegmentedControl seg({"日", "周", "月"});
  DatePicker dp;
  int changes = 0;
  for (Control* c : std::initializer_list<Control*>{&s, &sl, &seg, &dp})
    c->addAction(ValueChanged, [&](Control&) { ++changes; });
  s.setOn(true);
  sl.setValue(2.0);
  seg.setSelectedSegmentIndex(1);
  dp.setDate(100);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(sl.value(), 1.0);
  s.simulateTap();
  EXPECT_FALSE(s.isOn());
  sl.slideTo(0.25);
  seg.tapSegment(2);
  dp.minimumDate = 1000;
  dp.spinTo(10);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(seg.selectedSegmentIndex(), 2);
  EXPECT_EQ(dp.date(), 1000);
  seg.tapSegment(7);
  EXPECT_EQ(changes, 4);
}

}  // namespace
