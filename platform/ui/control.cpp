/*
 * Implements a control's target-action dispatch, its state flags and its touch tracking. Touches
 * drive the flags: touchesBegan starts tracking and highlights, touchesMoved re-highlights as the
 * finger leaves or returns, and touchesEnded or touchesCancelled stops tracking. Each step sends
 * the matching control event to the registered actions. Targets and highlight observers are held
 * weakly, so their callbacks are skipped once the owner is gone.
 */
#include "platform/ui/control.h"

#include <algorithm>

namespace platform::ui {

void Control::addTargetAction(std::weak_ptr<const void> target, unsigned events, Action action, bool hasTarget) {
  const void* id = nullptr;
  // The target's address is taken once, when the action is added, for removeTarget to match. A
  // target already expired gives a null address.
  if (auto t = target.lock()) id = t.get();
  actions_.push_back({std::move(target), id, hasTarget, events, std::move(action)});
}

void Control::removeTarget(const void* target) {
  // Matches only entries added with a target, by address, so actions added through addAction are
  // never removed here.
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                [&](const Entry& e) { return e.hasTarget && e.targetId == target; }),
                 actions_.end());
}

bool Control::hasActions(unsigned events) const {
  for (auto& e : actions_)
    if ((e.events & events) && (!e.hasTarget || !e.target.expired())) return true;
  return false;
}

void Control::sendActions(unsigned events) {
  auto keep = weak_from_this().lock();
  // Iterates a copy so an action may add or remove actions while dispatch runs. keep holds the
  // control alive for the same reason.
  auto list = actions_;
  for (auto& e : list) {
    if (!(e.events & events)) continue;
    // Skipped entries with expired targets stay in the list; only removeTarget and
    // removeAllActions drop entries.
    if (e.hasTarget && e.target.expired()) continue;
    e.action(*this);
  }
}

void Control::setEnabled(bool e) {
  enabled_ = e;
  setNeedsLayout();
  setNeedsDisplay();
}
void Control::setSelected(bool s) {
  selected_ = s;
  setNeedsLayout();
  setNeedsDisplay();
}
void Control::setHighlighted(bool h) {
  highlighted_ = h;
  setNeedsLayout();
  setNeedsDisplay();
  if (highlightObservers_.empty()) return;
  // A copy: an observer may add or remove observers.
  auto observers = highlightObservers_;
  for (const auto& o : observers) {
    if (auto alive = o.owner.lock()) o.fn(h);
  }
  // Observers whose owner is gone are pruned after notifying, not before.
  std::erase_if(highlightObservers_, [](const HighlightObserver& o) { return o.owner.expired(); });
}

void Control::addHighlightObserver(std::weak_ptr<const void> owner, std::function<void(bool)> observer) {
  // The key is taken now for removeHighlightObservers. A dead owner gives a null key.
  const void* key = owner.lock().get();
  highlightObservers_.push_back({std::move(owner), key, std::move(observer)});
}

void Control::removeHighlightObservers(const void* owner) {
  std::erase_if(highlightObservers_, [owner](const HighlightObserver& o) { return o.ownerKey == owner; });
}

// Flags combine as bits. Highlighted and selected gives 1 | 4 = 5; Normal (0) means no flag is
// set.
unsigned Control::state() const {
  unsigned s = control_state::Normal;
  if (highlighted_) s |= control_state::Highlighted;
  if (!enabled_) s |= control_state::Disabled;
  if (selected_) s |= control_state::Selected;
  return s;
}

View* Control::hitTest(Point p) {
  // A disabled control returns no hit at all, so its subviews cannot be hit either.
  if (!enabled_) return nullptr;
  return View::hitTest(p);
}

void Control::touchesBegan(const Touches& t) {
  if (!enabled_) return;
  tracking_ = true;
  setHighlighted(true);
  sendActions(TouchDown);
  (void)t;
}

void Control::touchesMoved(const Touches& t) {
  if (!tracking_ || t.empty()) return;
  bool inside = pointInside(t.front().locationIn(this));
  setHighlighted(inside);
  // A drag event is sent on every move, not only when the finger crosses the edge.
  sendActions(inside ? TouchDragInside : TouchDragOutside);
}

void Control::touchesEnded(const Touches& t) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  // A release with no touches counts as outside.
  bool inside = !t.empty() && pointInside(t.front().locationIn(this));
  sendActions(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const Touches&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActions(TouchCancel);
}

// Does nothing when the control could not receive real touches.
void Control::simulateTap() {
  if (!enabled_ || isHidden() || !isUserInteractionEnabled()) return;
  Touch touch;
  touch.view = this;
  // The touch sits at the control's centre, in window coordinates, so pointInside treats it as
  // inside.
  touch.windowLocation = convertPointTo(bounds().center(), nullptr);
  touch.previousWindowLocation = touch.windowLocation;
  touchesBegan({touch});
  touch.phase = TouchPhase::Ended;
  touchesEnded({touch});
}

}  // namespace platform::ui
