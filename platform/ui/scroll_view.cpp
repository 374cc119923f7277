/*
 * Scrolls content by moving the view's bounds origin. Every offset change goes through
 * setContentOffset, which releases the wheel hold at the far end, then calls the subclass hook,
 * the delegate and the key observers in that order. The pan gesture drives drags from the offset
 * where they began, and a release outside the resting range (or off a page) settles on the next
 * main-queue turn. Wheel notches step from the resting offset and hold the content until it comes
 * back to its far end.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/runtime.h"

namespace platform::ui {

namespace {
// A rounding's worth: an offset this close to the end is at it.
constexpr double kEndSlack = 0.5;
}  // namespace

ScrollView::ScrollView(Rect frame) : View(frame) {
  // Clipping hides whatever content lies outside the bounds, the visible window onto the content.
  setClipsToBounds(true);
  pan_ = std::make_shared<PanGesture>();
  pan_->setCancelsTouchesInView(true);
  addGestureRecognizer(pan_);
  ScrollView* self = this;  // the gesture lives no longer than this view
  pan_->addAction([self](GestureRecognizer& g) { self->panned(g); });
}

void ScrollView::setContentOffset(Point p, bool animated) {
  // An unchanged offset brings no scroll or observer calls, but an animated request still reports
  // the end of its animation on the next turn.
  if (p == contentOffset()) {
    if (animated) {
      std::weak_ptr<View> weak = weak_from_this();
      runtime::async([weak] {
        if (auto v = std::dynamic_pointer_cast<ScrollView>(weak.lock()))
          if (auto d = v->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*v);
      });
    }
    return;
  }
  // Nothing is interpolated: the offset jumps at once, and an animated change only reports its end
  // on the next main-queue turn, through a weak reference so a view gone by then reports nothing.
  Rect b = bounds();
  b.origin = p;
  setBounds(b);
  // Released before the delegate and observers run, so they already see isDragging false when this
  // move reached the far end.
  releaseWheelAtEnd();
  contentOffsetChanged();
  if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
  notify("contentOffset");
  if (animated) {
    std::weak_ptr<View> weak = weak_from_this();
    runtime::async([weak] {
      if (auto v = std::dynamic_pointer_cast<ScrollView>(weak.lock()))
        if (auto d = v->scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*v);
    });
  }
}

void ScrollView::setContentSize(Size s) {
  if (s == contentSize_) return;
  // A new size or inset moves the far end, so a held wheel is released when the current offset now
  // rests there.
  contentSize_ = s;
  releaseWheelAtEnd();
  notify("contentSize");
  setNeedsLayout();
}

void ScrollView::setContentInset(Insets i) {
  if (i == contentInset_) return;
  contentInset_ = i;
  releaseWheelAtEnd();
  notify("contentInset");
  setNeedsLayout();
}

uint64_t ScrollView::addObserver(std::weak_ptr<const void> owner, Observer fn) {
  // One counter numbers both kinds of observer, so each id names exactly one observer.
  observers_.push_back({nextId_, true, std::move(owner), std::move(fn)});
  return nextId_++;
}

uint64_t ScrollView::addObserver(Observer fn) {
  observers_.push_back({nextId_, false, {}, std::move(fn)});
  return nextId_++;
}

void ScrollView::removeObserver(uint64_t id) {
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [&](const Obs& o) { return o.id == id; }),
                   observers_.end());
}

void ScrollView::notify(const std::string& key) {
  // Expired owners are dropped first. The loop walks a copy so an observer may add or remove
  // observers while called; one removed during the loop is skipped because its id is no longer
  // present, and the owner is locked so it stays alive through its call.
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [](const Obs& o) { return o.owned && o.owner.expired(); }),
                   observers_.end());
  auto list = observers_;
  for (auto& o : list) {
    if (std::none_of(observers_.begin(), observers_.end(), [&](const Obs& x) { return x.id == o.id; })) continue;
    std::shared_ptr<const void> keep;
    if (o.owned && !(keep = o.owner.lock())) continue;
    o.fn(*this, key);
  }
}

Point ScrollView::minimumOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumOffset() const {
  // The far offset is the content plus the trailing inset minus the visible size, but never below
  // the minimum: content 300 tall in a view 500 tall with no insets gives max y = max(-200, 0) =
  // 0.
  double maxX = contentSize_.width + contentInset_.right - bounds().width();
  double maxY = contentSize_.height + contentInset_.bottom - bounds().height();
  return {std::max(maxX, -contentInset_.left), std::max(maxY, -contentInset_.top)};
}

void ScrollView::panned(GestureRecognizer& g) {
  if (!scrollEnabled) return;
  auto& pan = static_cast<PanGesture&>(g);
  switch (g.state()) {
    case GestureState::Began:
      dragging_ = true;
      wheelHeld_ = false;  // the finger holds it now, and lets go as a finger does
      dragStart_ = contentOffset();
      if (auto d = scrollDelegate()) d->scrollViewWillBeginDragging(*this);
      notify("pan.state");
      break;
    case GestureState::Changed: {
      // The offset follows the finger from where the drag began: a finger moved up 30 points (t.y
      // = -30) from offset 0 gives offset 30.
      Point t = pan.translationInView(this);
      Point p{dragStart_.x - t.x, dragStart_.y - t.y};
      // An axis moves when its content is larger than the view or it always bounces; a fixed
      // horizontal axis never moves, a fixed vertical one only stays put without bounces, and
      // without bounces both axes are clamped into range.
      bool vertical = contentSize_.height > bounds().height() || alwaysBounceVertical;
      bool horizontal = contentSize_.width > bounds().width() || alwaysBounceHorizontal;
      if (!horizontal) p.x = contentOffset().x;
      if (!vertical && !bounces) p.y = contentOffset().y;
      if (!bounces) {
        p.x = std::clamp(p.x, minimumOffset().x, maximumOffset().x);
        p.y = std::clamp(p.y, minimumOffset().y, maximumOffset().y);
      }
      setContentOffset(p);
      notify("pan.state");
      break;
    }
    case GestureState::Ended:
    // Once the finger lifts, an offset out of range, or off its page when paging, is reported to
    // the delegate as decelerating and settled on the next main-queue turn.
    case GestureState::Cancelled: {
      dragging_ = false;
      notify("pan.state");
      Point p = contentOffset();
      Point lo = minimumOffset(), hi = maximumOffset();
      bool outside = p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y;
      if (pagingEnabled) outside = outside || restingOffset() != p;
      if (auto d = scrollDelegate()) d->scrollViewDidEndDragging(*this, outside);
      if (outside) {
        decelerating_ = true;
        std::weak_ptr<View> weak = weak_from_this();
        runtime::async([weak] {
          if (auto v = std::dynamic_pointer_cast<ScrollView>(weak.lock())) v->settle();
        });
      }
      break;
    }
    default: break;
  }
}

namespace {

// The page a paging drag along one axis rests on: the nearest one, or the next in the drag's
// direction once the drag went a fifth of a page (a short swipe turns the page).
double pageOffset(double offset, double start, double page, double lo, double hi) {
  // A page size that is zero, negative or NaN falls back to clamping alone.
  if (!(page > 0)) return std::clamp(offset, lo, hi);
  const double base = std::clamp(offset, lo, hi) - lo;
  // With lo 0 and page 320, a drag from 0 to 100 rounds to page 0, the start's page; having moved
  // 100, more than 64, it turns to page 1 at offset 320. A drag to 50 stays on page 0.
  double index = std::round(base / page);
  const double startIndex = std::round((std::clamp(start, lo, hi) - lo) / page);
  const double moved = offset - start;
  if (index == startIndex && std::abs(moved) > page / 5) index += moved > 0 ? 1 : -1;
  return std::clamp(lo + index * page, lo, hi);
}

}  // namespace

Point ScrollView::restingOffset() const {
  Point p = contentOffset();
  Point lo = minimumOffset(), hi = maximumOffset();
  // Without paging the offset is only clamped; with paging each axis pages by the view's own width
  // or height, counted from the drag's start.
  if (!pagingEnabled) return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
  return {pageOffset(p.x, dragStart_.x, bounds().width(), lo.x, hi.x),
          pageOffset(p.y, dragStart_.y, bounds().height(), lo.y, hi.y)};
}

void ScrollView::settle() {
  // The delegate hears of the end of deceleration only after the offset is set and decelerating_
  // is cleared.
  setContentOffset(restingOffset());
  decelerating_ = false;
  if (auto d = scrollDelegate()) d->scrollViewDidEndDecelerating(*this);
}

bool ScrollView::scrollByWheel(int notchesRight, int notchesDown) {
  // Content that can move along neither axis returns false. With only horizontal travel, a purely
  // vertical wheel turns sideways: notches (0, 2) become (2, 0). While a finger drags, the wheel
  // is taken but moves nothing.
  if (!scrollEnabled) return false;
  const Point lo = minimumOffset(), hi = maximumOffset();
  const bool horizontal = hi.x > lo.x, vertical = hi.y > lo.y;
  if (!horizontal && !vertical) return false;
  if (!vertical && notchesRight == 0) std::swap(notchesRight, notchesDown);
  if (dragging_) return true;  // the finger holds the content
  // At y 0 with a far end of 100, three notches down aim at 120, are clamped to 100, which is
  // within kEndSlack of the end, so the wheel does not hold; an axis that cannot move keeps its
  // offset.
  const Point at = restingOffset();
  const double stepX = pagingEnabled ? bounds().width() : kWheelNotchPoints;
  const double stepY = pagingEnabled ? bounds().height() : kWheelNotchPoints;
  const Point to{horizontal ? std::clamp(at.x + notchesRight * stepX, lo.x, hi.x) : contentOffset().x,
                 vertical ? std::clamp(at.y + notchesDown * stepY, lo.y, hi.y) : contentOffset().y};
  // Held from the move on (those told of the scroll see it held), unless it comes to the end.
  wheelHeld_ = vertical ? to.y < hi.y - kEndSlack : to.x < hi.x - kEndSlack;
  setContentOffset(to);
  return true;
}

bool ScrollView::atFarEnd() const {
  // The far end is the bottom when the content can move vertically, else the right end.
  const Point hi = maximumOffset();
  if (hi.y > minimumOffset().y) return contentOffset().y >= hi.y - kEndSlack;
  return contentOffset().x >= hi.x - kEndSlack;
}

void ScrollView::releaseWheelAtEnd() {
  if (wheelHeld_ && atFarEnd()) wheelHeld_ = false;
}

void ScrollView::drag(double dx, double dy, int steps) {
  if (!scrollEnabled || !pan_->isEnabled()) return;
  // The drag starts at the visible centre, converted with no target view, and moves the finger
  // opposite to the wanted content motion in equal steps (at least one): dx 100 in 4 steps moves
  // it 25 points at a time. The last point is repeated before the pan ends.
  Point start = convertPointTo({contentOffset().x + bounds().width() / 2, contentOffset().y + bounds().height() / 2},
                               nullptr);
  std::vector<Point> pts;
  steps = std::max(1, steps);
  for (int i = 0; i <= steps; ++i) pts.push_back({start.x - dx * i / steps, start.y - dy * i / steps});
  pts.push_back(pts.back());
  pan_->simulatePan(pts);
}

}  // namespace platform::ui
