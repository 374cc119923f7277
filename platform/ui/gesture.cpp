/*
 * Holds the base recognizer's state machine, with tap, pan, pinch, long-press and swipe rules
 * built on it. Window touches arrive through the touch methods, which store the last window
 * location and decide state changes. setState asks the delegate before Began and calls the actions
 * for each recognised state. The simulate methods skip touches and step straight through the
 * states, resetting before and after so the recognizer is left Possible.
 */
#include "platform/ui/gesture.h"

#include <cmath>

namespace platform::ui {

GestureRecognizer::GestureRecognizer(Action action) {
  if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool e) {
  enabled_ = e;
  // Disabling a gesture in progress ends it as Cancelled, so the actions still see an end; a
  // Possible or finished recognizer is left as it is.
  if (!e && (state_ == GestureState::Began || state_ == GestureState::Changed)) setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationInView(const View* v) const {
  return v ? v->convertPointFrom(location_, nullptr) : location_;
}

void GestureRecognizer::setState(GestureState s) {
  if (s == GestureState::Began) {
    // A delegate that refuses turns Began into Failed, and no action runs.
    if (auto d = delegate(); d && !d->gestureShouldBegin(*this)) {
      state_ = GestureState::Failed;
      return;
    }
  }
  state_ = s;
  if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
      s == GestureState::Cancelled) {
    // Cancelled still calls the actions but does not count as recognised.
    if (s != GestureState::Cancelled) recognized_ = true;
    // keep holds the recognizer alive while the actions run. The actions are copied so an action
    // that adds another does not invalidate the loop.
    auto keep = weak_from_this().lock();
    auto actions = actions_;
    for (auto& a : actions) a(*this);
  }
}

void GestureRecognizer::touchBegan(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchMoved(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchEnded(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchCancelled(const Touch& t) {
  location_ = t.windowLocation;
  if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
}
void GestureRecognizer::reset() {
  state_ = GestureState::Possible;
  recognized_ = false;
}

void TapGesture::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  // Only the step since the previous touch is measured, not the distance from the start: a single
  // move of more than 10 points fails a tap that is still Possible.
  if (std::hypot(t.windowLocation.x - t.previousWindowLocation.x, t.windowLocation.y - t.previousWindowLocation.y) > 10)
    if (state() == GestureState::Possible) setState(GestureState::Failed);
}

void TapGesture::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  // tapCount may exceed the required taps, but the finger count must match exactly.
  if (state() == GestureState::Possible && t.tapCount >= numberOfTapsRequired && t.fingers == numberOfTouchesRequired)
    setState(GestureState::Ended);
}

void TapGesture::simulateTap(Point inView) {
  if (!isEnabled() || !view()) return;
  location_ = view()->convertPointTo(inView, nullptr);
  reset();
  setState(GestureState::Ended);
  reset();
}

Point PanGesture::translationInView(const View*) const { return {location_.x - start_.x, location_.y - start_.y}; }

void PanGesture::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.windowLocation;
  tracking_ = true;
}

void PanGesture::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  velocity_ = {t.windowLocation.x - t.previousWindowLocation.x, t.windowLocation.y - t.previousWindowLocation.y};
  if (!tracking_) return;
  if (state() == GestureState::Possible) {
    // The pan begins only once the finger is 10 points from where it went down; later moves report
    // Changed.
    if (std::hypot(location_.x - start_.x, location_.y - start_.y) >= 10) setState(GestureState::Began);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void PanGesture::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  tracking_ = false;
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
}

void PanGesture::simulatePan(const std::vector<Point>& pts) {
  if (pts.empty() || !isEnabled()) return;
  reset();
  start_ = location_ = pts.front();
  setState(GestureState::Began);
  // Only interior points are Changed: with points A, B, C the pan begins at A, changes at B and
  // ends at C. A single point begins and ends there.
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    location_ = pts[i];
    setState(GestureState::Changed);
  }
  location_ = pts.back();
  setState(GestureState::Ended);
  reset();
}

void PinchGesture::simulatePinch(const std::vector<double>& scales) {
  if (scales.empty() || !isEnabled()) return;
  reset();
  scale = scales.front();
  setState(GestureState::Began);
  for (size_t i = 1; i + 1 < scales.size(); ++i) {
    scale = scales[i];
    setState(GestureState::Changed);
  }
  scale = scales.back();
  setState(GestureState::Ended);
  reset();
}

void LongPressGesture::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.windowLocation;
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  // The timer holds a weak reference, so a recognizer freed before it fires is not touched. A
  // recognizer that has failed by then stays failed.
  timer_ = runtime::scheduleTimer(minimumPressDuration, false, [weak] {
    if (auto self = weak.lock(); self && self->state() == GestureState::Possible) self->setState(GestureState::Began);
  });
}

void LongPressGesture::touchMoved(const Touch& t) {
  GestureRecognizer::touchMoved(t);
  if (state() == GestureState::Possible &&
      std::hypot(t.windowLocation.x - start_.x, t.windowLocation.y - start_.y) > allowableMovement) {
    if (timer_) timer_->invalidate();
    setState(GestureState::Failed);
  } else if (state() == GestureState::Began || state() == GestureState::Changed) {
    setState(GestureState::Changed);
  }
}

void LongPressGesture::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  if (timer_) timer_->invalidate();
  if (state() == GestureState::Began || state() == GestureState::Changed) setState(GestureState::Ended);
}

void LongPressGesture::touchCancelled(const Touch& t) {
  if (timer_) timer_->invalidate();
  GestureRecognizer::touchCancelled(t);
}

void SwipeGesture::touchBegan(const Touch& t) {
  GestureRecognizer::touchBegan(t);
  start_ = t.windowLocation;
}

void SwipeGesture::touchEnded(const Touch& t) {
  GestureRecognizer::touchEnded(t);
  double dx = t.windowLocation.x - start_.x, dy = t.windowLocation.y - start_.y;
  unsigned dir = 0;
  // Horizontal wins a tie, and a move needs more than 30 points. The values match SwipeDirection
  // with y growing downward: dx 40, dy 10 gives 1 (Right); dx 5, dy -50 gives 4 (Up).
  if (std::fabs(dx) >= std::fabs(dy) && std::fabs(dx) > 30) dir = dx > 0 ? 1 : 2;
  if (std::fabs(dy) > std::fabs(dx) && std::fabs(dy) > 30) dir = dy > 0 ? 8 : 4;
  // direction is a bit mask, so one recognizer can accept several directions.
  if (dir & direction) setState(GestureState::Ended);
}

}  // namespace platform::ui
