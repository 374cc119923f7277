// The layout resources of the two beauty panels: a clear area that closes the panel, and the
// inner panel with the switch, the four level sliders with their names and the reset button.

#include "live/beauty_set_view.h"
#include "live/live_layout.h"

namespace ui = platform::ui;

namespace {

// The width of the landscape inner panel, used both for its frame and for its fixed width
// constraint.
constexpr double kLandscapePanelWidth = 260;
// The portrait inner panel's height, used both for its frame and for its fixed height constraint.
constexpr double kPortraitPanelHeight = 236;

using ui::LayoutAttribute;
using ui::LayoutConstraint;

// Hands the inner panel and the sliders area back to the caller, which adds the constraints and
// any extra controls.
struct Built {
  std::shared_ptr<ui::View> sub;
  std::shared_ptr<ui::View> sliders;
};

// The switch row and the sliders' area, `width` wide, starting at `top` inside `sub`.
Built buildCommon(BeautySetView& panel, double width, double top, double height) {
  Built out;
  // The clear button is added first, so it lies under the inner panel and fills the whole panel:
  // taps on the inner panel reach its controls, and taps beside it reach this button.
  auto hide = std::make_shared<ui::Button>();
  hide->setIdentifier("hideArea");
  hide->setBackgroundColor(ui::Color::clear());
  panel.addSubview(hide);
  // `shared_from_this` requires the panel to be owned by a `shared_ptr` already.
  pinAllEdges(panel, hide, panel.shared_from_this());

  // Only the starting frame. The caller's constraints then place and size it, so `height` is used
  // nowhere else.
  auto sub = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
  sub->setIdentifier("beautySetSubView");
  sub->setBackgroundColor(ui::Color(0, 0, 0, 0.75));
  panel.addSubview(sub);
  panel.beautySetSubView = sub;

  auto title = std::make_shared<ui::Label>(ui::Rect{16, top, 120, 31});
  title->setText("美颜");
  title->setFont(ui::Font::boldSystem(16));
  title->setTextColor(ui::Color::white());
  sub->addSubview(title);
  // Sits 16 points from the right edge: x = 260 − 67 = 193 on the landscape panel. The flexible
  // left margin keeps it at the right when the width changes.
  auto onOff = std::make_shared<ui::Switch>(ui::Rect{width - 16 - 51, top, 51, 31});
  onOff->setIdentifier("switchBeauty");
  onOff->onTintColor = ui::Color::rgb255(0xDA, 0x58, 0x51);
  onOff->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin);
  sub->addSubview(onOff);
  panel.switchBeauty = onOff;

  // Height 4 × 34 + 44 = 180: four rows 34 apart, then the reset button at 144, which is 28 tall
  // and ends at 172.
  auto sliders = std::make_shared<ui::View>(ui::Rect{0, top + 40, width, 4 * 34 + 44});
  sliders->setIdentifier("viewSliders");
  sliders->setBackgroundColor(ui::Color::clear());
  sliders->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
  sub->addSubview(sliders);
  panel.viewSliders = sliders;

  const char* names[4] = {"磨皮", "美白", "红润", "柔光"};
  const char* ids[4] = {"sliderR", "sliderG", "sliderB", "sliderA"};
  // Pointers to the outlets, so the loop fills R, G, B and A in the same order as the names and
  // identifiers.
  std::weak_ptr<ui::Slider>* outlets[4] = {&panel.sliderR, &panel.sliderG, &panel.sliderB, &panel.sliderA};
  for (int i = 0; i < 4; ++i) {
    // Rows start at y = 0, 34, 68 and 102.
    const double y = i * 34;
    auto name = std::make_shared<ui::Label>(ui::Rect{16, y, 40, 30});
    name->setText(names[i]);
    name->setFont(ui::Font::system(13));
    name->setTextColor(ui::Color::white());
    sliders->addSubview(name);
    // Starts at x = 60 and leaves 16 points on the right: 184 wide on the landscape panel.
    auto slider = std::make_shared<ui::Slider>(ui::Rect{60, y, width - 76, 30});
    slider->setIdentifier(ids[i]);
    slider->minimumValue = 0;
    // A 0–100 range; the slider action cuts the value to a whole number.
    slider->maximumValue = 100;
    slider->setAutoresizingMask(ui::autoresizing::FlexibleWidth);
    sliders->addSubview(slider);
    *outlets[i] = slider;
  }
  // Right-aligned like the switch: x = 260 − 88 = 172 on the landscape panel.
  auto reset = std::make_shared<ui::Button>(ui::Rect{width - 16 - 72, 4 * 34 + 8, 72, 28});
  reset->setIdentifier("resetBeautyButton");
  reset->setTitle("重置");
  reset->setTitleFont(ui::Font::system(13));
  reset->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin);
  sliders->addSubview(reset);
  panel.resetBeautyButton = reset;

  out.sub = sub;
  out.sliders = sliders;
  return out;
}

}  // namespace

void loadBeautySetViewLayout(BeautySetView& panel) {
  panel.setBackgroundColor(ui::Color::clear());
  panel.setOpaque(false);
  Built built = buildCommon(panel, kLandscapePanelWidth, 24, 320);
  auto self = panel.shared_from_this();
  // With top and bottom pinned, the inner panel's height follows the panel's height.
  panel.addConstraint(LayoutConstraint::equal(built.sub, LayoutAttribute::Top, self));
  panel.addConstraint(LayoutConstraint::equal(built.sub, LayoutAttribute::Bottom, self));
  panel.addConstraint(LayoutConstraint::fixed(built.sub, LayoutAttribute::Width, kLandscapePanelWidth));
  // The trailing edges line up at constant 0; the header says that a constant equal to the width
  // moves the panel out of sight to the right.
  auto slide = LayoutConstraint::equal(built.sub, LayoutAttribute::Trailing, self);
  slide->setIdentifier("beautySetSubViewTrailingConstraint");
  panel.addConstraint(slide);
  panel.beautySetSubViewTrailingConstraint = slide;
}

void loadVerticalBeautySetViewLayout(VerticalBeautySetView& panel) {
  panel.setBackgroundColor(ui::Color::clear());
  panel.setOpaque(false);
  // A fixed build width. The left and right constraints stretch the inner panel later, and the
  // autoresizing masks keep the controls on the right at the right.
  const double width = 375;
  Built built = buildCommon(panel, width, 14, kPortraitPanelHeight);
  // In the switch row, left of the switch.
  auto close = std::make_shared<ui::Button>(ui::Rect{width - 16 - 51 - 12 - 64, 16, 64, 28});
  close->setIdentifier("closeButton");
  close->setTitle("完成");
  close->setAutoresizingMask(ui::autoresizing::FlexibleLeftMargin);
  built.sub->addSubview(close);
  panel.closeButton = close;
  auto self = panel.shared_from_this();
  panel.addConstraint(LayoutConstraint::equal(built.sub, LayoutAttribute::Left, self));
  panel.addConstraint(LayoutConstraint::equal(built.sub, LayoutAttribute::Right, self));
  // The fixed height is what `slideDistance` reads back as the frame height.
  panel.addConstraint(LayoutConstraint::fixed(built.sub, LayoutAttribute::Height, kPortraitPanelHeight));
  auto slide = LayoutConstraint::equal(built.sub, LayoutAttribute::Bottom, self);
  // Uses the same identifier and outlet as the landscape panel, so the base class's slide works on
  // both.
  slide->setIdentifier("beautySetSubViewTrailingConstraint");
  panel.addConstraint(slide);
  panel.beautySetSubViewTrailingConstraint = slide;
}
