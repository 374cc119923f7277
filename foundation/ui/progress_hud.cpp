/*
 * Builds a progress overlay that covers its host and draws a centred, rounded box. The box stacks
 * an indicator (spinner or custom view), a bold label and a smaller details text. Each text or
 * view setter only marks layout, and layoutSubviews sizes the box from the parts that are present.
 * show cancels a pending hide and fades in; hide either fades out at once or sets a one-shot
 * timer. At the end of the fade the overlay leaves its host, unless a later show has cleared the
 * hiding flag.
 */
#include "foundation/ui/progress_hud.h"

#include <algorithm>

namespace zv {

using namespace platform::ui;

ProgressHud::ProgressHud(Rect frame) : View(frame) {
  setOpaque(false);
  setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  box_ = std::make_shared<View>();
  // Dark and nearly opaque, with a light rim: it reads on a light screen and on a black one
  // (the portrait start panel), and what lies under it does not show through its text.
  box_->setBackgroundColor(Color(0.13, 0.13, 0.13, 0.94));
  box_->setBorderWidth(1.0);
  box_->setBorderColor(Color::white().withAlpha(0.45));
  box_->setCornerRadius(10);
  box_->setUserInteractionEnabled(false);
  addSubview(box_);
  spinner_ = std::make_shared<ActivityIndicator>();
  box_->addSubview(spinner_);
  label_ = std::make_shared<Label>();
  label_->setFont(Font::boldSystem(16));
  label_->setTextColor(Color::white());
  label_->setTextAlignment(TextAlignment::Center);
  box_->addSubview(label_);
  details_ = std::make_shared<Label>();
  details_->setFont(Font::boldSystem(12));
  details_->setTextColor(Color::white());
  details_->setTextAlignment(TextAlignment::Center);
  details_->setNumberOfLines(0);
  box_->addSubview(details_);
}

// A pending hide timer is invalidated together with the overlay.
ProgressHud::~ProgressHud() {
  if (hideTimer_) hideTimer_->invalidate();
}

std::shared_ptr<ProgressHud> ProgressHud::addTo(View& host) {
  auto hud = std::make_shared<ProgressHud>(host.bounds());
  host.addSubview(hud);
  return hud;
}

void ProgressHud::setLabelText(const std::string& t) {
  label_->setText(t);
  setNeedsLayout();
}
void ProgressHud::setDetailsText(const std::string& t) {
  details_->setText(t);
  setNeedsLayout();
}
void ProgressHud::setDetailsFont(const Font& f) {
  details_->setFont(f);
  setNeedsLayout();
}
void ProgressHud::setCustomView(ViewPtr v) {
  // The old custom view leaves the box before the new one joins; a null view just clears it.
  if (custom_) custom_->removeFromSuperview();
  custom_ = std::move(v);
  if (custom_) box_->addSubview(custom_);
  setNeedsLayout();
}

void ProgressHud::layoutSubviews() {
  const double margin = 20, padding = 4;
  // Texts may take the host's width less 80 points: 295 on a 375-point host.
  double maxW = bounds().width() - 4 * margin;
  bool showSpinner = mode == Mode::Indeterminate;
  spinner_->setHidden(!showSpinner);
  if (showSpinner) spinner_->startAnimating();
  bool showCustom = mode == Mode::CustomView && custom_;
  if (custom_) custom_->setHidden(!showCustom);
  Size indicator = showSpinner ? spinner_->frame().size : showCustom ? custom_->frame().size : Size{};
  Size l = label_->text().empty() ? Size{} : label_->sizeThatFits({maxW, 0});
  l.width = std::min(l.width, maxW);
  Size d = details_->text().empty() ? Size{} : details_->sizeThatFits({maxW, 0});
  // A 20-point margin surrounds the widest part; heights add up, with a 4-point gap between each
  // two present parts.
  double w = std::max({indicator.width, l.width, d.width}) + 2 * margin;
  double h = indicator.height + l.height + d.height + 2 * margin;
  if (indicator.height > 0 && (l.height > 0 || d.height > 0)) h += padding;
  if (l.height > 0 && d.height > 0) h += padding;
  // Widens the box to its height, capped at maxW, so a short text gives a square box; for example
  // width 100 and height 120 give width 120.
  w = std::max(w, h > 0 ? std::min(h, maxW) : w);
  box_->setFrame(Rect((bounds().width() - w) / 2, (bounds().height() - h) / 2, w, h));
  double y = margin;
  if (showSpinner) spinner_->setFrame(Rect((w - indicator.width) / 2, y, indicator.width, indicator.height));
  if (showCustom) custom_->setFrame(Rect((w - indicator.width) / 2, y, indicator.width, indicator.height));
  y += indicator.height + (indicator.height > 0 ? padding : 0);
  label_->setFrame(Rect((w - l.width) / 2, y, l.width, l.height));
  y += l.height + (l.height > 0 ? padding : 0);
  details_->setFrame(Rect((w - d.width) / 2, y, d.width, d.height));
}

void ProgressHud::drawRect(GraphicsContext& ctx, const Rect&) {
  // Only the dimmed variant paints; otherwise the overlay is non-opaque and draws nothing over its
  // host.
  if (!dimBackground) return;
  ctx.setFillColor(Color(0, 0, 0, 0.5));
  ctx.fillRect(bounds());
}

void ProgressHud::show(bool animated) {
  // Clearing the flag makes a fade-out already under way leave the overlay in place when it
  // completes.
  hiding_ = false;
  if (hideTimer_) hideTimer_->invalidate();
  setNeedsLayout();
  layoutIfNeeded();
  if (animated) {
    setAlpha(0);
    View::animate(kFadeSeconds, [this] { setAlpha(1); });
  } else {
    setAlpha(1);
  }
}

void ProgressHud::hide(bool animated, double delay) {
  if (hideTimer_) hideTimer_->invalidate();
  if (delay <= 0) {
    hideNow(animated);
    return;
  }
  // The timer holds the overlay weakly, so an overlay already gone is never hidden.
  std::weak_ptr<View> weak = weak_from_this();
  hideTimer_ = runtime::scheduleTimer(delay, false, [weak, animated] {
    if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) self->hideNow(animated);
  });
}

void ProgressHud::hideNow(bool animated) {
  hiding_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  auto done = [weak](bool) {
    auto self = std::static_pointer_cast<ProgressHud>(weak.lock());
    if (self && self->hiding_ && self->removeFromSuperViewOnHide) self->removeFromSuperview();
  };
  if (animated) {
    // Fades to 0.02 rather than 0; the completion removes it only if no show came in between and
    // removal on hide is enabled.
    View::animate(kFadeSeconds, [this] { setAlpha(0.02); }, done);
  } else {
    setAlpha(0.02);
    done(true);
  }
}

}  // namespace zv
