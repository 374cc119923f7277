/*
 * Runs the beauty panel that switches the capture manager's filter on and off and sets four
 * whole-number levels, which it keeps in the preferences. `make` loads a panel, gives it the
 * manager and the two callbacks, and schedules `initBeauty` one second later on the main queue.
 * `initBeauty` reads the stored levels, or the manager's defaults, pushes them to the sliders and
 * the engine, and brings the switch and the styles in line. `awakeFromNib` builds the layout and
 * binds the controls to the action methods. `curRvalue`…`curAvalue` and `isBeautyDisabled` are
 * shared by every method and mirror what is saved. The portrait subclass changes the layout and
 * the slide axis, and adds a close button.
 */
#include "live/beauty_set_view.h"

#include "engine/capture/kr_capture_manager.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/dispatch/zv_dispatch_queue.h"
#include "foundation/ui/zv_color.h"
#include "foundation/ui/zv_image.h"

namespace ui = platform::ui;

// Builds nothing here. The tree and its outlets only exist once `loadLayout` runs from
// `awakeFromNib`.
BeautySetView::BeautySetView(ui::FromNib) {}

// One template serves both panels: `T` picks the layout resource, the overrides and the
// `afterInit` hook.
template <class T>
std::shared_ptr<T> BeautySetView::make(const std::shared_ptr<KRCaptureManager>& manager, StyleBlock style,
                                       HideBlock hide) {
  auto panel = ui::loadFromNib<T>();
  panel->zvRecorderManager = manager;
  panel->changeBeautyButtonStyleForEnableBlock = std::move(style);
  panel->hideBeautyButtonClickedCompletion = std::move(hide);
  // Styles the reset button as enabled for now; the delayed `initBeauty` restyles it from the
  // stored switch state.
  panel->changeResetBeautyButtonStyleForEnable(true);
  // The panel is held until the stored choice has been applied.
  ZVDispatchQueue::executeOnMainQueueAfterDelaySeconds([panel] { panel->initBeauty(); }, 1.0);
  // Runs straight away, well before the delayed `initBeauty`; only the portrait panel does
  // anything in it.
  panel->afterInit();
  return panel;
}

std::shared_ptr<BeautySetView> BeautySetView::initWithZvRecorderManager(const std::shared_ptr<KRCaptureManager>& manager,
                                                                        StyleBlock style, HideBlock hide) {
  return make<BeautySetView>(manager, std::move(style), std::move(hide));
}

void BeautySetView::loadLayout() { loadBeautySetViewLayout(*this); }

void BeautySetView::awakeFromNib() {
  // Must come first, because the outlets are weak pointers that `loadLayout` fills; locked before
  // it, every outlet would be empty and no action would be bound.
  loadLayout();
  // Needs the panel to be owned by a `shared_ptr` already; each target gets that pointer, and the
  // lambdas reach the panel through it.
  auto self = std::static_pointer_cast<BeautySetView>(shared_from_this());
  if (auto s = switchBeauty.lock())
    s->addTarget<BeautySetView>(self, ui::ValueChanged, [](BeautySetView& v, ui::Control& c) { v.beautySwitchValueChanged(&c); });
  if (auto b = resetBeautyButton.lock())
    b->addTarget<BeautySetView>(self, ui::TouchUpInside, [](BeautySetView& v, ui::Control& c) { v.resetBeautyButtonClicked(&c); });
  // All four sliders share one action, which rereads every slider.
  for (const auto& weak : {sliderR, sliderG, sliderB, sliderA})
    if (auto s = weak.lock())
      s->addTarget<BeautySetView>(self, ui::ValueChanged,
                                  [](BeautySetView& v, ui::Control& c) { v.beautySliderValueChanged(&c); });
  // The area beside the inner panel closes it.
  if (auto* hide = dynamic_cast<ui::Button*>(viewWithIdentifier("hideArea")))
    hide->addTarget<BeautySetView>(self, ui::TouchUpInside, [](BeautySetView& v, ui::Control& c) { v.hideBeautyButtonClicked(&c); });
}

double BeautySetView::slideDistance() const {
  auto sub = beautySetSubView.lock();
  // Gives 0 when the inner panel is gone, so the slide then moves nothing.
  return sub ? sub->frame().width() : 0;
}

void BeautySetView::setHiddenWithAnimation(bool hidden) {
  auto slide = beautySetSubViewTrailingConstraint.lock();
  if (!slide) return;
  const double d = slideDistance();
  // Jumps to the start position first (0 when hiding, the distance when showing) and lays out, so
  // the animation runs from there. With a 260 wide panel, showing goes 260 → 0 and hiding goes 0 →
  // 260.
  slide->setConstant(hidden ? 0 : d);
  layoutIfNeeded();
  slide->setConstant(hidden ? d : 0);
  // Unhidden before the slide so it can be seen coming in; hiding waits for the completion so the
  // slide out can be seen.
  if (!hidden) setHidden(false);
  // A weak capture, so a pending animation does not keep the panel alive.
  std::weak_ptr<BeautySetView> weak = std::static_pointer_cast<BeautySetView>(shared_from_this());
  ui::View::animate(
      0.3,
      [weak] {
        if (auto self = weak.lock()) self->layoutIfNeeded();
      },
      [weak, hidden](bool) {
        auto self = weak.lock();
        // The completion ignores the finished flag and hides the panel either way.
        if (self && hidden) self->setHidden(true);
      });
}

void BeautySetView::hideBeautyButtonClicked(ui::Control*) {
  // Does nothing without a callback; the owner decides how to hide the panel.
  if (hideBeautyButtonClickedCompletion) hideBeautyButtonClickedCompletion();
}

void BeautySetView::initBeauty() {
  // The values must be read before the sliders are set. The engine is touched only when the stored
  // flag says enabled, with the filter turned on before the levels are sent.
  getBeautyValues();
  setSlidersValue();
  if (!isBeautyDisabled && zvRecorderManager) {
    zvRecorderManager->setFilters(1);
    zvRecorderManager->setRGBAValue(curRvalue, curGvalue, curBvalue, curAvalue);
  }
  // The callback, the switch and the slider styles always follow the stored flag, whether it is on
  // or off.
  if (changeBeautyButtonStyleForEnableBlock) changeBeautyButtonStyleForEnableBlock(!isBeautyDisabled);
  if (auto s = switchBeauty.lock()) s->setOn(!isBeautyDisabled);
  changeViewSlidersStyleForEnable(!isBeautyDisabled);
}

void BeautySetView::getBeautyValues() {
  isBeautyDisabled = ZVPreferences::boolForKey(kBeautyDisabledKey);
  const platform::Value r = ZVPreferences::objectForKey(kBeautyRKey), g = ZVPreferences::objectForKey(kBeautyGKey),
                        b = ZVPreferences::objectForKey(kBeautyBKey), a = ZVPreferences::objectForKey(kBeautyAKey);
  // All four levels must be stored; if any one is missing, all four come from the manager's
  // defaults, so a partial save never mixes with defaults.
  if (!r.is_null() && !g.is_null() && !b.is_null() && !a.is_null()) {
    curRvalue = static_cast<int>(platform::intValue(r));
    curGvalue = static_cast<int>(platform::intValue(g));
    curBvalue = static_cast<int>(platform::intValue(b));
    curAvalue = static_cast<int>(platform::intValue(a));
  } else {
    getDefaultRGBAValue();
  }
}

void BeautySetView::getDefaultRGBAValue() {
  // Without a manager the levels stay as they are, 0 on a fresh panel.
  if (zvRecorderManager) zvRecorderManager->getDefaultRGBA(&curRvalue, &curGvalue, &curBvalue, &curAvalue);
}

void BeautySetView::setSlidersValue() {
  if (auto s = sliderR.lock()) s->setValue(curRvalue);
  if (auto s = sliderG.lock()) s->setValue(curGvalue);
  if (auto s = sliderB.lock()) s->setValue(curBvalue);
  if (auto s = sliderA.lock()) s->setValue(curAvalue);
}

void BeautySetView::saveBeautyValues() {
  // Saves only the levels; the disabled flag is saved by the switch action.
  ZVPreferences::setObject(platform::Value(curRvalue), kBeautyRKey);
  ZVPreferences::setObject(platform::Value(curGvalue), kBeautyGKey);
  ZVPreferences::setObject(platform::Value(curBvalue), kBeautyBKey);
  ZVPreferences::setObject(platform::Value(curAvalue), kBeautyAKey);
}

void BeautySetView::beautySwitchValueChanged(ui::Control* sender) {
  auto s = switchBeauty.lock();
  // Reads the outlet's state first and falls back to the sender only when the outlet is gone.
  const bool on = s ? s->isOn() : (sender && static_cast<ui::Switch*>(sender)->isOn());
  if (on) {
    changeViewSlidersStyleForEnable(true);
    if (zvRecorderManager) {
      zvRecorderManager->setFilters(1);
      zvRecorderManager->setRGBAValue(curRvalue, curGvalue, curBvalue, curAvalue);
    }
  } else {
    changeViewSlidersStyleForEnable(false);
    // Turning off keeps the current levels, so turning back on sends the same levels again.
    if (zvRecorderManager) zvRecorderManager->setFilters(0);
  }
  isBeautyDisabled = !on;
  // The flag is saved whether or not there is a manager.
  ZVPreferences::setBool(isBeautyDisabled, kBeautyDisabledKey);
  if (changeBeautyButtonStyleForEnableBlock) changeBeautyButtonStyleForEnableBlock(!isBeautyDisabled);
}

void BeautySetView::beautySliderValueChanged(ui::Control*) {
  // Levels are whole numbers: a slider left at 45.9 gives 45.
  auto level = [](const std::weak_ptr<ui::Slider>& weak, int current) {
    auto s = weak.lock();
    // A slider that is gone keeps its level unchanged.
    return s ? static_cast<int>(s->value()) : current;
  };
  curRvalue = level(sliderR, curRvalue);
  curGvalue = level(sliderG, curGvalue);
  curBvalue = level(sliderB, curBvalue);
  curAvalue = level(sliderA, curAvalue);
  // Without a manager the new levels are neither applied nor saved; they stay only in the members.
  if (zvRecorderManager) {
    zvRecorderManager->setRGBAValue(curRvalue, curGvalue, curBvalue, curAvalue);
    saveBeautyValues();
  }
}

void BeautySetView::resetBeautyButtonClicked(ui::Control*) {
  // The defaults come from the manager, so without one reset does nothing at all.
  if (!zvRecorderManager) return;
  // The order is defaults into the members, then the engine, then the sliders, then the
  // preferences, so all four agree afterwards.
  getDefaultRGBAValue();
  zvRecorderManager->setRGBAValue(curRvalue, curGvalue, curBvalue, curAvalue);
  setSlidersValue();
  saveBeautyValues();
}

void BeautySetView::changeViewSlidersStyleForEnable(bool enabled) {
  auto sliders = viewSliders.lock();
  // If the sliders area is gone, even the touch handling stays unchanged.
  if (!sliders) return;
  sliders->setUserInteractionEnabled(enabled);
  const ui::Color grey = zv::colorWithHexString("#999999");
  auto reset = resetBeautyButton.lock();
  // Walks only the direct children of the sliders area. Sliders get a new track colour, labels a
  // new text colour, the reset button its own styling, and any other view is left alone.
  for (const auto& sub : sliders->subviews()) {
    if (auto slider = std::dynamic_pointer_cast<ui::Slider>(sub)) {
      slider->minimumTrackTintColor = enabled ? zv::colorWithHexString("#DA5851") : grey;
      slider->setNeedsDisplay();
    } else if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) {
      label->setTextColor(enabled ? ui::Color::white() : grey);
    } else if (reset && sub == reset) {
      changeResetBeautyButtonStyleForEnable(enabled);
    }
  }
}

void BeautySetView::changeResetBeautyButtonStyleForEnable(bool enabled) {
  auto button = resetBeautyButton.lock();
  if (!button) return;
  // The border and title colours follow `enabled`. The highlighted background is always the same
  // colour, drawn at the button's bounds as they are when this is called.
  const ui::Color c = enabled ? ui::Color::white() : zv::colorWithHexString("#999999");
  button->setBorderWidth(1);
  button->setBorderColor(c);
  button->setCornerRadius(6);
  button->setClipsToBounds(true);
  button->setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("#DA5851"), button->bounds().size),
                             ui::control_state::Highlighted);
  button->setTitleColor(c, ui::control_state::Normal);
}

// ---- the portrait panel ----

VerticalBeautySetView::VerticalBeautySetView(ui::FromNib) : BeautySetView(ui::FromNib{}) {}

// Uses the portrait resource, which also creates `closeButton`.
void VerticalBeautySetView::loadLayout() { loadVerticalBeautySetViewLayout(*this); }

std::shared_ptr<VerticalBeautySetView> VerticalBeautySetView::initWithZvRecorderManager(
    const std::shared_ptr<KRCaptureManager>& manager, StyleBlock style, HideBlock hide) {
  return make<VerticalBeautySetView>(manager, std::move(style), std::move(hide));
}

void VerticalBeautySetView::awakeFromNib() {
  // The base bindings come first; the close button then goes through the same hide callback as the
  // close area.
  BeautySetView::awakeFromNib();
  auto self = std::static_pointer_cast<BeautySetView>(shared_from_this());
  if (auto close = closeButton.lock())
    close->addTarget<BeautySetView>(self, ui::TouchUpInside, [](BeautySetView& v, ui::Control& c) { v.hideBeautyButtonClicked(&c); });
}

void VerticalBeautySetView::afterInit() {
  auto close = closeButton.lock();
  if (!close) return;
  close->setTitleFont(ui::Font::system(14));
  close->setTitleColor(ui::Color::white(), ui::control_state::Normal);
  // Clears the normal background, which a slider change may later set.
  close->setBackgroundImage(nullptr, ui::control_state::Normal);
  close->setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("#208CF1"), close->bounds().size),
                            ui::control_state::Highlighted);
  close->setBorderWidth(1);
  close->setBorderColor(ui::Color::white());
  close->setCornerRadius(6);
  close->setClipsToBounds(true);
}

double VerticalBeautySetView::slideDistance() const {
  auto sub = beautySetSubView.lock();
  // The portrait panel slides along its height, because its bottom edge is the moving constraint.
  return sub ? sub->frame().height() : 0;
}

void VerticalBeautySetView::setHiddenWithAnimation(bool hidden) {
  if (!hidden)
    if (auto close = closeButton.lock()) close->setBackgroundImage(nullptr, ui::control_state::Normal);
  BeautySetView::setHiddenWithAnimation(hidden);
}

void VerticalBeautySetView::beautySliderValueChanged(ui::Control* sender) {
  // The base action runs first, so the levels are applied and saved before the button is marked.
  BeautySetView::beautySliderValueChanged(sender);
  // The close button turns blue once a level was changed, until the panel opens again.
  if (auto close = closeButton.lock())
    close->setBackgroundImage(zv::imageWithColor(zv::colorWithHexString("#1A70CE"), close->bounds().size),
                              ui::control_state::Normal);
}
