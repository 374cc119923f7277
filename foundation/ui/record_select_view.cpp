/*
 * Provides a bottom sheet that slides a white panel with cancel and confirm buttons up over a
 * dimmed ground, and a variant that fills the panel under the buttons with a picker. The sheet is
 * itself a button, so a tap on the ground fires its actions, while the panel keeps its own
 * touches. Constraints made in awakeFromNib pin the panel to the bottom and record its resting
 * offset. showWithAnimation moves the bottom constraint by the panel's height to slide it in or
 * out, so it needs awakeFromNib to have run first.
 */
#include "foundation/ui/record_select_view.h"

#include "platform/ui/screen.h"

using namespace platform::ui;

namespace {
constexpr double kBarHeight = 44;
using A = LayoutAttribute;

// The panel keeps its touches: only a tap beside it, on the dimmed ground, is the ground's.
class SheetPanel : public View {
 public:
  void touchesBegan(const Touches&) override {}
  void touchesMoved(const Touches&) override {}
  void touchesEnded(const Touches&) override {}
  void touchesCancelled(const Touches&) override {}
};
}  // namespace

ZVPickerSheet::ZVPickerSheet(Rect frame) : Button(frame) {
  pickerBgv = std::make_shared<SheetPanel>();
  pickerBgv->setBackgroundColor(Color::white());
  addSubview(pickerBgv);
  cancelBtn = Button::make(Rect(0, 0, 70, kBarHeight));
  cancelBtn->setTitle(std::string("取消"));
  cancelBtn->setTitleFont(Font::system(15));
  pickerBgv->addSubview(cancelBtn);
  confirmBtn = Button::make(Rect(0, 0, 70, kBarHeight));
  confirmBtn->setTitle(std::string("确定"));
  confirmBtn->setTitleFont(Font::system(15));
  pickerBgv->addSubview(confirmBtn);
}

void ZVPickerSheet::awakeFromNib() {
  Button::awakeFromNib();
  auto self = shared_from_this();
  // The panel is pinned at both sides and the bottom with a fixed height; pads get the pad height
  // instead.
  pickerBgvBottomConstraint = LayoutConstraint::equal(pickerBgv, A::Bottom, self);
  pickerBgvHeightConstraint = LayoutConstraint::fixed(pickerBgv, A::Height, kSheetHeight);
  addConstraints({LayoutConstraint::equal(pickerBgv, A::Left, self), LayoutConstraint::equal(pickerBgv, A::Right, self),
                  pickerBgvBottomConstraint, pickerBgvHeightConstraint});
  if (Device::current().idiom() == Idiom::Pad) pickerBgvHeightConstraint->setConstant(kPadSheetHeight);
  // The resting offset is read once here, and every later slide starts from it.
  restingBottom_ = pickerBgvBottomConstraint->constant();
}

void ZVPickerSheet::layoutSubviews() {
  Button::layoutSubviews();
  double w = pickerBgv->bounds().width();
  cancelBtn->setFrame(Rect(0, 0, 70, kBarHeight));
  // The buttons are framed on each pass because the panel's width comes from constraints;
  // layoutPicker runs after them.
  confirmBtn->setFrame(Rect(w - 70, 0, 70, kBarHeight));
  layoutPicker();
}

// Cancelling sends the sheet's own tap actions, as a tap on the ground would, and reports them
// handled.
bool ZVPickerSheet::takeCancelAction() {
  sendActions(platform::ui::TouchUpInside);
  return true;
}

void ZVPickerSheet::showWithAnimation(bool show, double seconds) {
  auto self = std::static_pointer_cast<ZVPickerSheet>(shared_from_this());
  std::weak_ptr<ZVPickerSheet> weak = self;
  const double c = restingBottom_;
  const double h = pickerBgvHeightConstraint->constant();
  if (show) {
    // A show first places the panel one height below its resting place and lays out at once, then
    // animates it back to rest while the ground darkens.
    if (auto* ground = superview()) ground->bringSubviewToFront(this);
    setBackgroundColor(Color::clear());
    setHidden(false);
    pickerBgvBottomConstraint->setConstant(c + h);
    layoutIfNeeded();
    pickerBgvBottomConstraint->setConstant(c);
    View::animate(seconds, [weak] {
      if (auto s = weak.lock()) {
        s->setBackgroundColor(Color(0, 0, 0, 0.5));
        s->layoutIfNeeded();
      }
    });
    return;
  }
  // A hide animates the panel down and the ground clear; when it ends it hides the sheet and
  // restores the dark ground and the resting offset for the next show.
  pickerBgvBottomConstraint->setConstant(c + h);
  View::animate(
      seconds,
      [weak] {
        if (auto s = weak.lock()) {
          s->setBackgroundColor(Color::clear());
          s->layoutIfNeeded();
        }
      },
      [weak, c](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->setBackgroundColor(Color(0, 0, 0, 0.5));
        s->setHidden(true);
        s->pickerBgvBottomConstraint->setConstant(c);
        s->layoutIfNeeded();
      });
}

recordSelectView::recordSelectView(FromNib, Rect frame) : ZVPickerSheet(frame) {
  pickerView = std::make_shared<PickerView>();
  pickerBgv->addSubview(pickerView);
}

void recordSelectView::awakeFromNib() {
  ZVPickerSheet::awakeFromNib();
  // The picker fills the panel under the 44-point button bar.
  pickerViewBottomConstraint = LayoutConstraint::equal(pickerView, A::Bottom, pickerBgv);
  pickerBgv->addConstraints({LayoutConstraint::equal(pickerView, A::Left, pickerBgv),
                             LayoutConstraint::equal(pickerView, A::Right, pickerBgv),
                             LayoutConstraint::equal(pickerView, A::Top, pickerBgv, kBarHeight), pickerViewBottomConstraint});
}
