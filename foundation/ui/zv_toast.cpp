/*
 * Shows short text toasts on the key window. A static set keeps each toast alive from the moment
 * it appears until its fade-out completes. The constructor measures and builds the box, show
 * places and stacks it, and fadeOut removes it when the one-shot timer fires or the orientation
 * changes; fading_ makes that removal happen once. Callbacks hold weak pointers, so only the set
 * and the callers own a toast.
 */
#include "foundation/ui/zv_toast.h"

#include <algorithm>
#include <set>

#include "foundation/strings/zv_received_text.h"
#include "platform/base/log.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace platform::ui;

namespace {
// A toast lives until its fade-out ends.
std::set<std::shared_ptr<ZVToast>>& live() {
  static std::set<std::shared_ptr<ZVToast>> toasts;
  return toasts;
}
}  // namespace

size_t ZVToast::liveCount() { return live().size(); }

bool ZVToast::isToastBox(const View& view) {
  return std::any_of(live().begin(), live().end(), [&](const auto& t) { return t->contentView() == &view; });
}

void ZVToast::dismissAllForTests() {
  // The set is moved out and then cleared, so live() is empty before any view is removed; the
  // toasts are destroyed when this local copy ends, unless a caller still holds one.
  auto toasts = std::move(live());
  live().clear();
  for (auto& t : toasts) t->contentView()->removeFromSuperview();
}

ZVToast::ZVToast(std::string text) : text_(std::move(text)) {
  TextStyle style;
  style.font = Font::system(14);
  style.numberOfLines = 0;
  style.lineBreak = LineBreak::TruncateTail;
  Size measured = measureText(text_, style, 280);
  // The box is the measured text plus 12 in each direction, and the label spans the whole box.
  Size size{measured.width + 12, measured.height + 12};
  label_ = std::make_shared<Label>(Rect({0, 0}, size));
  label_->setBackgroundColor(Color::clear());
  label_->setTextColor(Color::white());
  label_->setTextAlignment(TextAlignment::Center);
  label_->setFont(Font::boldSystem(14));
  label_->setNumberOfLines(0);
  label_->setText(text_);
  contentView_ = Button::make(Rect({0, 0}, size));
  contentView_->setCornerRadius(5.0);
  contentView_->setBorderWidth(1.0);
  contentView_->setBorderColor(Color::gray().withAlpha(0.5));
  contentView_->setBackgroundColor(Color(0.2, 0.2, 0.2, 0.75));
  contentView_->setAutoresizingMask(autoresizing::FlexibleWidth);
  contentView_->setAlpha(0);
  contentView_->addSubview(label_);
}

ZVToast::~ZVToast() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (timer_) timer_->invalidate();
}

void ZVToast::observeOrientation() {
  std::weak_ptr<ZVToast> weak = weak_from_this();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kDeviceOrientationDidChangeNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->fadeOut();
      });
}

std::shared_ptr<ZVToast> ZVToast::showWithText(const std::string& text) { return showWithText(text, kDefaultDuration); }

std::shared_ptr<ZVToast> ZVToast::showWithText(const std::string& text, double duration) {
  auto t = std::make_shared<ZVToast>(text);
  t->duration = duration;
  t->show(Place::Centre, 0);
  return t;
}

std::shared_ptr<ZVToast> ZVToast::showWithTextTopOffset(const std::string& text, double top, double duration) {
  auto t = std::make_shared<ZVToast>(text);
  t->duration = duration;
  t->show(Place::Top, top);
  return t;
}

std::shared_ptr<ZVToast> ZVToast::showWithTextBottomOffset(const std::string& text, double bottom, double duration) {
  auto t = std::make_shared<ZVToast>(text);
  t->duration = duration;
  t->show(Place::Bottom, bottom);
  return t;
}

void ZVToast::show(Place place, double offset) {
  auto window = Application::shared().keyWindow();
  if (!window) {
    // Without a key window the toast is never registered and gets no timer and no observer, so it
    // lives only as long as the returned pointer.
    platform::logf("[ZVToast] no key window for \"%s\"", zv::received::logExcerpt(text_).c_str());
    return;
  }
  observeOrientation();
  Rect w = window->bounds();
  double half = contentView_->frame().height() / 2;
  switch (place) {
    case Place::Centre: contentView_->setCenter(w.center()); break;
    // Top puts the box's top edge at offset below the window's top; Bottom puts its bottom edge at
    // offset above the window's bottom.
    case Place::Top: contentView_->setCenter({w.midX(), offset + half}); break;
    case Place::Bottom: contentView_->setCenter({w.midX(), w.height() - (half + offset)}); break;
  }
  // Toasts that come together are each read: one that would lie over another still up goes
  // just past it (below, or above for those at the foot).
  for (bool moved = true; moved;) {
    // For example, a 40-high box at y 280–320 over a visible toast at 270–330 moves to y 338.
    // Passes repeat until one moves nothing. The new toast is not in live() yet, so it never meets
    // itself, and fading toasts are ignored.
    moved = false;
    for (const auto& other : live()) {
      View* box = other->contentView_.get();
      if (other->fading_ || box->superview() != window.get() || !box->frame().intersects(contentView_->frame()))
        continue;
      const Rect f = contentView_->frame();
      const double y = place == Place::Bottom ? box->frame().minY() - 8 - f.height() : box->frame().maxY() + 8;
      contentView_->setFrame(Rect(f.x(), y, f.width(), f.height()));
      moved = true;
    }
  }
  // In front of what comes after it too: a toast is never drawn under an alert.
  window->addFloatingSubview(contentView_);
  contentView_->setAlpha(1.0);
  // From here the set owns the toast; the timer captures it weakly and does not extend its life.
  live().insert(shared_from_this());
  std::weak_ptr<ZVToast> weak = weak_from_this();
  timer_ = runtime::scheduleTimer(duration, false, [weak] {
    if (auto self = weak.lock()) self->fadeOut();
  });
}

void ZVToast::fadeOut() {
  // The timer and an orientation change can both call this; only the first call starts the fade.
  if (fading_) return;
  fading_ = true;
  if (timer_) timer_->invalidate();
  // The strong self in both blocks keeps the toast alive through the animation, even after the
  // completion erases the set's reference.
  auto self = shared_from_this();
  View::animate(kFadeSeconds, 0, View::CurveEaseOut, [self] { self->contentView_->setAlpha(0); },
                [self](bool) {
                  self->contentView_->removeFromSuperview();
                  live().erase(self);
                });
}
