#include "gifts/rocket_sender_view.h"

using platform::ui::AnimatedProperty;
using platform::ui::KeyframeAnimation;
using platform::ui::TimingFunction;
using platform::ui::View;

RocketSenderView::RocketSenderView(platform::ui::FromNib, platform::ui::Rect frame) : View(frame) {}

void RocketSenderView::show() {
  uint64_t seq = ++sequence_;
  // Cut the sequence before this one; its completions see a newer sequence and hide nothing.
  removeAllAnimations();
  setAlpha(0);
  setHidden(false);
  std::weak_ptr<RocketSenderView> weak = std::static_pointer_cast<RocketSenderView>(shared_from_this());
  View::animate(kShowSeconds, [&] { setAlpha(1); }, [weak, seq](bool) {
    auto self = weak.lock();
    if (!self || self->sequence_ != seq) return;
    self->flash();
    // The fade-out runs on screen only: the banner keeps alpha 1 through the hold and the fade,
    // so whatever reads whether it shows sees it for as long as a person does, and takes alpha
    // 0 and hides at the end.
    KeyframeAnimation fade = KeyframeAnimation::basic(AnimatedProperty::Opacity, 1, 0, kHideSeconds);
    fade.beginDelay = kHoldSeconds;
    fade.timingFunctions = {TimingFunction::EaseInEaseOut};
    fade.didStop = [weak, seq](bool) {
      auto again = weak.lock();
      if (!again || again->sequence_ != seq) return;
      again->setAlpha(0);
      again->setHidden(true);
    };
    self->addAnimation(fade, "fadeOut");
  });
}

void RocketSenderView::flash() {
  auto dot = redDot_.lock();
  if (!dot) return;
  dot->setHidden(false);
  KeyframeAnimation pulse = KeyframeAnimation::basic(AnimatedProperty::Scale, 0, 1, kFlashSeconds);
  pulse.autoreverses = true;
  pulse.repeatCount = kFlashRepeats;
  dot->addAnimation(pulse, "flash");
}
