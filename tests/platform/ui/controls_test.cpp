/*
 * Tests the controls one by one: per-state button values, button layout of image, title and
 * background pictures (checked by frames and by rendered pixels), target-action lifetimes,
 * touch-up outside, label measurement with fonts, the wheel pickers and the small value controls.
 * A rule runs through the picker and value tests: values set in code send no events, while user
 * gestures (drags, taps, wheel notches, spins) send one ValueChanged or delegate call when the
 * value moves. Values are clamped to the allowed range.
 */
#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/pickers.h"
#include "platform/ui/simple_controls.h"
#include "platform/ui/window.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

TEST(Button, PerStateValuesFallBackToNormal) {
  Button b(Rect(0, 0, 100, 40));
  b.setTitle(std::string("关注"));
  // Normal and Selected get titles; Highlighted gets only a colour, so its other values fall back
  // to Normal.
  b.setTitle(std::string("已关注"), control_state::Selected);
  b.setTitleColor(Color::red(), control_state::Highlighted);
  EXPECT_EQ(b.currentTitle(), "关注");
  // No colour was set for Normal, so white is the expected default.
  EXPECT_EQ(b.currentTitleColor(), Color::white());
  b.setSelected(true);
  EXPECT_EQ(b.currentTitle(), "已关注");
  EXPECT_EQ(b.titleLabel()->text(), "已关注");
  b.setSelected(false);
  b.setHighlighted(true);
  // Highlighted has no title and falls back to Normal's, but uses its own red colour.
  EXPECT_EQ(b.currentTitle(), "关注");
  EXPECT_EQ(b.currentTitleColor(), Color::red());
  b.setTitle(std::nullopt, control_state::Selected);
  // Setting nullopt clears a state's title instead of storing an empty one.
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
  // Left alignment would put the image at x 0 and the title at 20. The left insets move them to 30
  // and 20 − 20 = 0, and the top insets give y 3 and 7.
  b.setImageEdgeInsets({3, 30, 0, -30});
  b.setTitleEdgeInsets({7, -20, 0, 20});
  b.layoutSubviews();
  EXPECT_EQ(b.imageView()->frame().origin, (Point{30, 3}));
  EXPECT_EQ(b.titleLabel()->frame().origin, (Point{0, 7}));
}

// A picture of the given size in points at scale 2: red with a blue left half, so it has a
// shape to keep.
ImagePtr picture(Size size) {
  ImageContext ctx(size, false, 2);
  ctx.fill(Rect({0, 0}, size), Color::red());
  ctx.fill(Rect(0, 0, size.width / 2, size.height), Color(0, 0, 1, 1));
  return ctx.image();
}

TEST(Button, PicturesKeepTheirShapeScaledToFitAndCentred) {
  const auto round = picture({60, 60});
  struct Case {
    const char* what;
    ImagePtr background;
    Size button;
    Rect want;
  } cases[] = {
      {"a square picture in a wide button", round, {100, 30}, Rect(35, 0, 30, 30)},
      {"a square picture in a tall button", round, {40, 100}, Rect(0, 30, 40, 40)},
      {"a wide picture grows to the width", picture({20, 10}), {80, 80}, Rect(0, 20, 80, 40)},
      {"a plain fill covers the button", Image::filled({8, 8}, Color::red()), {100, 30}, Rect(0, 0, 100, 30)},
      {"a stretchable picture covers it", round->resizable({10, 10, 10, 10}), {100, 30}, Rect(0, 0, 100, 30)},
  };
  // Each picture is scaled to fit and centred. The 60×60 square in 100×30 becomes 30×30 at x (100
  // − 30) / 2 = 35. In 40×100 it becomes 40×40 at y 30. A 20×10 picture in 80×80 becomes 80×40 at
  // y 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Button b(Rect({0, 0}, c.button));
    b.setBackgroundImage(c.background);
    EXPECT_EQ(b.backgroundImageFrame(), c.want);
  }

  // Drawn where it is placed: beside the picture the button stays clear, inside it shows.
  Button wide(Rect(0, 0, 100, 30));
  wide.setBackgroundImage(round);
  auto drawn = platform::render::renderView(wide, 1);
  ASSERT_TRUE(drawn);
  // The picture covers x 35 to 65: x 10 lies outside it and is transparent, x 40 is in its blue
  // left half (35 to 50), and x 60 is in its red half.
  EXPECT_EQ(drawn->pixel(10, 15).a, 0);
  EXPECT_EQ(drawn->pixel(40, 15).rgba32(), Color(0, 0, 1, 1).rgba32());
  EXPECT_EQ(drawn->pixel(60, 15).rgba32(), Color::red().rgba32());

  // A picture in front that is larger than its button shrinks the same way; a small one keeps
  // its own size.
  Button icon(Rect(0, 0, 100, 30));
  icon.setImage(round);
  icon.layoutSubviews();
  // The larger picture shrinks to the same 30×30 at x 35. The 20×10 one keeps its size, centred at
  // ((100 − 20) / 2, (30 − 10) / 2) = (40, 10).
  EXPECT_EQ(icon.imageView()->frame(), Rect(35, 0, 30, 30));
  EXPECT_EQ(icon.imageView()->contentMode(), ContentMode::ScaleAspectFit);
  icon.setImage(picture({20, 10}));
  icon.layoutSubviews();
  EXPECT_EQ(icon.imageView()->frame(), Rect(40, 10, 20, 10));
}

struct Owner : std::enable_shared_from_this<Owner> {
  int taps = 0;
};

TEST(Button, TargetActionsNeverKeepTheTargetAlive) {
  Button b(Rect(0, 0, 10, 10));
  auto screen = std::make_shared<Owner>();
  int plain = 0;
  // The target is not kept alive by the button, as the expired check below shows; the action gets
  // the target object as s.
  b.addTarget<Owner>(screen, TouchUpInside, [](Owner& s, Control&) { ++s.taps; });
  b.addAction(TouchUpInside, [&](Control&) { ++plain; });
  b.simulateTap();
  EXPECT_EQ(screen->taps, 1);
  std::weak_ptr<Owner> weak = screen;
  screen.reset();
  EXPECT_TRUE(weak.expired());
  b.simulateTap();
  // After the target is gone, a tap still runs the plain action. After setEnabled(false), a tap
  // runs no action.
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
  // Leaving the button before lifting sends TouchUpOutside only, and the highlight clears.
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
  // At 14 points, two full-width ideographs measure about 28.
  EXPECT_NEAR(han.width, 28, 1.0);  // two full-width ideographs at 14 points
  l.setText("网络失去连接，请检查网络设置后再试一次吧");
  l.setNumberOfLines(0);
  Size wrapped = l.sizeThatFits({100, 0});
  EXPECT_LE(wrapped.width, 100);
  // Wrapped to 100 points, the text needs more than two lines; numberOfLines 2 caps it below that.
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
  // Row 60 is clamped to the last of 51 rows, and a selection made in code reaches no delegate.
  EXPECT_EQ(p.selectedRow(0), 50);
  EXPECT_TRUE(src->picks.empty());
  p.spinTo(2, 1);
  EXPECT_EQ(src->picks, (std::vector<std::pair<int, int>>{{2, 1}}));
  // A component that does not exist reports -1.
  EXPECT_EQ(p.selectedRow(5), -1);
}

// A finger's path over a picker: points in the picker, the first one down, the last one up.
struct Gesture {
  const char* name;
  std::vector<Point> path;
  // Used only when path is empty.
  int wheelNotches;  // instead of a path: the mouse wheel at the middle
  std::vector<std::pair<int, int>> picks;
};

TEST(Picker, DragsTapsAndTheMouseWheelTurnTheWheelUnderThem) {
  struct Source : PickerDataSource, PickerDelegate {
    int numberOfComponents(PickerView&) override { return 2; }
    int numberOfRows(PickerView&, int c) override { return c == 0 ? 20 : 3; }
    double rowHeight(PickerView&, int) override { return 40; }
    void didSelectRow(PickerView&, int row, int c) override { picks.push_back({row, c}); }
    std::vector<std::pair<int, int>> picks;
  };
  // The wheel's middle row is at y 108; each starts on row 5 of the left wheel, row 1 of the right.
  const Gesture cases[] = {
      {"drag up three rows", {{80, 108}, {80, 60}, {80, -12}}, 0, {{8, 0}}},
      {"drag down, let go nearer two rows", {{80, 108}, {80, 140}, {80, 108 + 85}}, 0, {{3, 0}}},
      {"drag past the first row stops there", {{80, 100}, {80, 900}}, 0, {{0, 0}}},
      {"drag back to where it began picks nothing", {{80, 108}, {80, 150}, {80, 110}}, 0, {}},
      {"tap the row below the middle", {{80, 150}, {80, 150}}, 0, {{6, 0}}},
      {"a jitter of a finger is still a tap", {{80, 64}, {82, 66}}, 0, {{4, 0}}},
      {"tap the middle row", {{80, 108}, {80, 108}}, 0, {}},
      {"tap beyond the last row of the right wheel", {{240, 108 + 80}, {240, 108 + 80}}, 0, {}},
      {"drag the right wheel up", {{240, 108}, {240, 68}}, 0, {{2, 1}}},
      {"wheel two notches towards earlier rows", {}, 2, {{3, 0}}},
      {"wheel one notch towards later rows", {}, -1, {{6, 0}}},
  };
  // Rows are 40 high with the middle at y 108. Dragging up 120 moves three rows (5 to 8). Dragging
  // down 85 rounds to two rows (5 to 3). A net 2 points picks nothing. A tap 42 below the middle
  // gives row 6, and one 44 above gives row 4. The right wheel has 3 rows, so a tap two rows below
  // row 1 reaches none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = std::make_shared<Source>();
    auto window = Window::make(Rect(0, 0, 320, 480));
    // The picker sits inside a button; groundTaps staying 0 shows that the picker's touches never
    // reach the button.
    auto ground = Button::make(Rect(0, 100, 320, 300));
    int groundTaps = 0;
    ground->addAction(TouchUpInside, [&](Control&) { ++groundTaps; });
    auto picker = std::make_shared<PickerView>(Rect(0, 50, 320, 216));
    window->addSubview(ground);
    ground->addSubview(picker);
    picker->setDataSource(src);
    picker->setPickerDelegate(src);
    picker->selectRow(5, 0);
    picker->selectRow(1, 1);
    // Turns picker coordinates into the ones the window's touch calls take.
    auto at = [&](Point p) { return picker->convertPointTo(p, nullptr); };
    if (c.path.empty()) {
      picker->scrollWheel({80, 108}, c.wheelNotches);
    } else {
      window->touchDown(at(c.path.front()));
      // The first point is the touch-down and the last the touch-up, so only the points between
      // them are sent as moves.
      for (size_t i = 1; i + 1 < c.path.size(); ++i) window->touchMove(at(c.path[i]));
      window->touchUp(at(c.path.back()));
    }
    EXPECT_EQ(src->picks, c.picks);
    if (!c.picks.empty()) {
      EXPECT_EQ(picker->selectedRow(c.picks.back().second), c.picks.back().first);
    }
    EXPECT_EQ(groundTaps, 0);
  }
}

TEST(DatePicker, DragsTapsAndTheWheelStepByTheIntervalWithinTheBounds) {
  struct Case {
    const char* name;
    DatePickerMode mode;
    std::vector<Point> path;
    int wheelNotches;
    double moved;  // seconds from the start date; 0: no ValueChanged
  };
  // Rounds the start down to a whole hour by removing the remainder modulo 3600.
  const double start = 1'800'000'000 - 1'800'000'000 % 3600;
  const Case cases[] = {
      {"drag up two rows: ten minutes later", DatePickerMode::Time, {{100, 100}, {100, 36}}, 0, 600},
      {"tap the row above: five minutes earlier", DatePickerMode::Time, {{100, 70}, {100, 70}}, 0, -300},
      {"a date wheel turns by days", DatePickerMode::Date, {{100, 100}, {100, 130}, {100, 160}}, 0, -2 * 86400.0},
      {"the latest date stops the wheel", DatePickerMode::Time, {{100, 100}, {100, -400}}, 0, 1800},
      {"wheel a notch back", DatePickerMode::Time, {}, 1, -300},
      {"tap the middle", DatePickerMode::Time, {{100, 100}, {100, 100}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = Window::make(Rect(0, 0, 320, 480));
    auto dp = std::make_shared<DatePicker>(Rect(0, 0, 200, 200));
    window->addSubview(dp);
    dp->mode = c.mode;
    dp->minuteInterval = 5;
    dp->setDate(start);
    // The latest date is 30 minutes on, so the long drag up stops at +1800 instead of going
    // further.
    dp->maximumDate = start + 1800;
    int changes = 0;
    dp->addAction(ValueChanged, [&](Control&) { ++changes; });
    if (c.path.empty()) {
      dp->scrollWheel(c.wheelNotches);
    } else {
      window->touchDown(c.path.front());
      for (size_t i = 1; i + 1 < c.path.size(); ++i) window->touchMove(c.path[i]);
      window->touchUp(c.path.back());
    }
    EXPECT_EQ(dp->date(), start + c.moved);
    // Each gesture that moves the date sends exactly one ValueChanged; a tap on the middle row
    // sends none.
    EXPECT_EQ(changes, c.moved != 0 ? 1 : 0);
  }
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
  // Setters called in code send no ValueChanged.
  EXPECT_EQ(changes, 0);
  // The slider holds 1.0 after 2.0 was set.
  EXPECT_EQ(sl.value(), 1.0);
  s.simulateTap();
  // A tap flips the switch, set on above, to off.
  EXPECT_FALSE(s.isOn());
  sl.slideTo(0.25);
  seg.tapSegment(2);
  dp.minimumDate = 1000;
  dp.spinTo(10);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(seg.selectedSegmentIndex(), 2);
  // spinTo(10) lands below minimumDate and is clamped to 1000, and it still counts as a change.
  EXPECT_EQ(dp.date(), 1000);
  seg.tapSegment(7);
  // Segment 7 does not exist among the three, so the tap changes nothing and sends no event.
  EXPECT_EQ(changes, 4);
}

}  // namespace
