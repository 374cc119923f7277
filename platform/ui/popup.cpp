/*
 * Popup is a mask view the size of its host that holds one content view. show() adds it over the
 * host, fades the mask in and bounces the content's scale. dismiss() shrinks and fades it, and
 * only once that animation ends does it remove the popup and call didFinishDismissing. showing_
 * and dismissing_ stop repeated calls from stacking animations.
 */
#include "platform/ui/popup.h"

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace platform::ui {

Popup::Popup(ViewPtr content, Options options) : content_(std::move(content)), options_(options) {
  // An alpha of 0 gives a clear mask that still covers the host and takes its touches.
  setBackgroundColor(Color(0, 0, 0, options_.maskAlpha));
  setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
}

std::shared_ptr<Popup> Popup::wrap(ViewPtr content, Options options) {
  return std::make_shared<Popup>(std::move(content), options);
}

Popup* Popup::containing(const View* view) {
  // The walk starts at the view itself, so a Popup passed in returns itself.
  for (const View* v = view; v; v = v->superview())
    if (v->isKindOf("Popup")) return const_cast<Popup*>(static_cast<const Popup*>(v));
  return nullptr;
}

void Popup::show(View* host) {
  if (showing_ || !content_) return;
  // Holds the key window alive while only the raw host pointer is used.
  std::shared_ptr<View> keep;
  if (!host) {
    keep = Application::shared().keyWindow();
    host = keep.get();
  }
  if (!host) return;
  setFrame(host->bounds());
  if (content_->superview() != this) {
    addSubview(content_);
    // A centre equal to half its own size means the frame sits at the origin, which is taken as
    // unplaced. For example, 200x100 content at (0,0) has its centre at (100,50).
    if (content_->center() == Point{content_->bounds().width() / 2, content_->bounds().height() / 2})
      content_->setCenter(bounds().center());
  }
  // shared_from_this needs the popup to be owned by a shared_ptr, as wrap() makes it.
  host->addSubview(shared_from_this());
  showing_ = true;
  dismissing_ = false;
  KeyframeAnimation bounce;
  bounce.property = AnimatedProperty::Scale;
  bounce.values = {0.5, 1.05, 0.95, 1.0};
  bounce.duration = options_.showSeconds;
  content_->addAnimation(bounce, "popup.bounce");
  setAlpha(0);
  View::animate(options_.showSeconds, [this] { setAlpha(1); });
}

void Popup::dismiss() {
  if (!showing_ || dismissing_) return;
  dismissing_ = true;
  KeyframeAnimation shrink;
  shrink.property = AnimatedProperty::Scale;
  shrink.values = {1.0, 1.05, 0.5};
  shrink.duration = options_.dismissSeconds;
  // Keeps the content at 0.5 until the key is removed, so it does not snap back while the mask
  // fades.
  shrink.holdsEnd = true;
  content_->addAnimation(shrink, "popup.bounce");
  std::weak_ptr<View> weak = weak_from_this();
  // The weak pointer keeps the completion from holding the popup alive.
  View::animate(options_.dismissSeconds, [this] { setAlpha(0); }, [weak](bool) {
    auto self = std::static_pointer_cast<Popup>(weak.lock());
    if (!self || !self->dismissing_) return;
    self->content_->removeAnimation("popup.bounce");
    self->showing_ = false;
    self->dismissing_ = false;
    self->removeFromSuperview();
    if (self->didFinishDismissing) self->didFinishDismissing();
  });
}

void Popup::touchesEnded(const Touches& t) {
  // Touches on the content end at the content (or go up the chain to here): only a touch that
  // began on the mask itself dismisses.
  if (!t.empty() && t.front().view == this && options_.dismissOnMaskTouch) dismiss();
}

bool Popup::takeCancelAction() {
  if (options_.dismissOnMaskTouch) dismiss();
  // This returns true even when the mask does not dismiss, so the popup stays up.
  return true;
}

}  // namespace platform::ui
