/*
 * Implements the view tree declared in view.h. Each view stores a centre, bounds and transform,
 * and derives its frame from them. Every geometry or look setter reports the old and new value
 * through detail::recordChange, so an animation block can pick the change up. setNeedsLayout and
 * setNeedsDisplay only set flags and post a single update pass for the whole process; that pass
 * lays out and then displays every window. Hierarchy calls keep the owning subviews_ lists and the
 * plain superview_ back-links in step, and fire the will/did hooks in a fixed order. Keyboard
 * focus lives in one process-wide slot.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ui/animation_state.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/runtime.h"
#include "platform/ui/settling.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

using detail::AnimProp;
using detail::AnimValue;

namespace detail {
void dropLayerAnimations(const View* view, bool notify);
bool hasLayerAnimations(const View* view);
bool anyLayerAnimations();
bool anyViewAnimations();
bool anyViewAnimationOf(const std::function<bool(const View*)>& which);
// Layer animations still moving: one held at its end value moves no more.
bool anyMovingLayerAnimationOf(const std::function<bool(const View*)>& which);
void applyLayerAnimations(const View* view, Point& center, double& alpha, double& scale, double& rotation);
}  // namespace detail

// A null view gives the window location unchanged; otherwise the location goes from root
// coordinates down into v.
Point Touch::locationIn(const View* v) const {
  if (!v) return windowLocation;
  return v->convertPointFrom(windowLocation, nullptr);
}

// Maps x' = a·x + c·y + tx and y' = b·x + d·y + ty. For 90°, a=0, b=1, c=-1, d=0, which sends
// (1,0) to (0,1).
Transform Transform::rotation(double radians) {
  double c = std::cos(radians), s = std::sin(radians);
  return {c, s, -s, c, 0, 0};
}

// Applies this transform first and `o` second. For example, translation(5,0).concat(scale(2,2))
// gives tx = 10.
Transform Transform::concat(const Transform& o) const {
  return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx,
          tx * o.b + ty * o.d + o.ty};
}

namespace {

bool& updatePassScheduled() {
  static bool scheduled = false;
  return scheduled;
}

uint64_t& generationSlot() {
  static uint64_t generation = 0;
  return generation;
}

// The generation moves on every request, but only one async pass is posted until runUpdatePass
// clears the flag.
void scheduleUpdatePass() {
  ++generationSlot();
  if (updatePassScheduled()) return;
  updatePassScheduled() = true;
  runtime::async([] { runUpdatePass(); });
}

// The single keyboard-focus holder for the process; it is never owning, so the destructor and the
// resign paths must clear it.
View*& firstResponderSlot() {
  static View* v = nullptr;
  return v;
}

AnimValue frameValue(const Rect& r) {
  AnimValue v;
  v.rect = r;
  return v;
}

}  // namespace

// While any animation exists, each read bumps the generation, so a presenter redraws on every
// frame until all animations end.
uint64_t displayGeneration() {
  if (detail::anyViewAnimations() || detail::anyLayerAnimations()) ++generationSlot();
  return generationSlot();
}

void advanceDisplayGeneration() { ++generationSlot(); }

namespace {

// Whether what a view shows can be seen: in a shown window, nothing on its way up hidden, not
// wholly clear (now or at the end of its animations) and not wholly outside the window.
bool seenOnScreen(const View* v) {
  Window* w = v->window();
  if (!w || w->isHidden()) return false;
  double modelAlpha = 1, shownAlpha = 1;
  for (const View* at = v; at; at = at->superview()) {
    if (at->isHidden()) return false;
    modelAlpha *= at->alpha();
    shownAlpha *= at->presentationAlpha();
  }
  // Taking the larger of the two alphas keeps both fade-ins (model 1, shown 0) and fade-outs
  // (model 0, shown 1) counted as seen.
  if (std::max(modelAlpha, shownAlpha) <= 0.01) return false;
  const View* parent = v->superview();
  // A view with no parent is the root itself and counts as seen.
  if (!parent) return true;
  // Both the model frame and the animated frame are tested, so a view sliding in from off-window
  // still counts.
  const Rect seen = w->bounds();
  return parent->convertRectTo(v->frame(), nullptr).intersects(seen) ||
         parent->convertRectTo(v->presentationFrame(), nullptr).intersects(seen);
}

}  // namespace

bool screenHasSettled() {
  // Only what moves where it can be seen counts: an animation held at its end, or one of a view
  // that is hidden, clear, off the window or in no window, changes no picture.
  return !updatePassScheduled() && !detail::anyViewAnimationOf(seenOnScreen) &&
         !detail::anyMovingLayerAnimationOf(seenOnScreen);
}

void runUpdatePass() {
  // The flag is cleared before the work, so a layout or display request made during this pass
  // posts a new pass.
  updatePassScheduled() = false;
  for (const auto& w : Window::allWindows()) {
    w->layoutIfNeeded();
    w->displayIfNeededDeep();
  }
}

View::View(Rect frame) {
  // The bounds origin always starts at (0,0). For example, frame (10,20,100,50) gives bounds
  // (0,0,100,50) and centre (60,45).
  bounds_ = Rect(0, 0, frame.width(), frame.height());
  center_ = frame.center();
}

View::~View() {
  // Constraints may outlive the view, so their owner links are cleared. Subviews and gestures are
  // also unlinked, so nothing is left pointing at this view.
  for (auto& c : constraints_) c->owner_ = nullptr;
  detail::cutShort(this, true);
  detail::dropLayerAnimations(this, false);
  if (firstResponderSlot() == this) firstResponderSlot() = nullptr;
  for (auto& s : subviews_) s->superview_ = nullptr;
  for (auto& g : gestures_) g->attach(nullptr);
}

// ---- geometry ----

Rect View::frame() const {
  // With no transform: centre (50,40) and bounds 100×80 give frame (0,0,100,80).
  if (transform_.isIdentity())
    return Rect(center_.x - bounds_.width() / 2, center_.y - bounds_.height() / 2, bounds_.width(), bounds_.height());
  // The bounding box of the transformed bounds.
  double hw = bounds_.width() / 2, hh = bounds_.height() / 2;
  // The four corners, relative to the centre, are transformed and their bounding box is taken. For
  // example, a 100×40 view rotated 90° gives a 40×100 frame around the same centre.
  double xs[4], ys[4];
  int i = 0;
  for (double sx : {-hw, hw})
    for (double sy : {-hh, hh}) {
      xs[i] = transform_.a * sx + transform_.c * sy + transform_.tx;
      ys[i] = transform_.b * sx + transform_.d * sy + transform_.ty;
      ++i;
    }
  double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return Rect(center_.x + x0, center_.y + y0, x1 - x0, y1 - y0);
}

void View::setFrame(const Rect& frame) {
  Rect old = this->frame();
  Size oldSize = bounds_.size;
  center_ = frame.center();
  // Under a transform only the centre moves. The requested size is ignored, so the bounds keep
  // their size.
  if (transform_.isIdentity()) bounds_.size = frame.size;
  if (old != this->frame()) detail::recordChange(this, AnimProp::Frame, frameValue(old), frameValue(this->frame()));
  // Subviews are resized against the old size before the hook and the layout request run, so
  // layoutSubviews sees frames that are already autoresized.
  if (oldSize != bounds_.size) {
    resizeSubviews(oldSize);
    boundsSizeChanged(oldSize);
    setNeedsLayout();
    setNeedsDisplay();
  }
  // The parent redraws because the area this view covers in it changed.
  if (superview_ && old != this->frame()) superview_->setNeedsDisplay();
}

void View::setBounds(const Rect& bounds) {
  Rect old = frame();
  Size oldSize = bounds_.size;
  bounds_ = bounds;
  if (old != frame()) detail::recordChange(this, AnimProp::Frame, frameValue(old), frameValue(frame()));
  if (oldSize != bounds_.size) {
    resizeSubviews(oldSize);
    boundsSizeChanged(oldSize);
    setNeedsDisplay();
  }
  // A layout is requested on every call, even when nothing changed, because a moved bounds origin
  // shifts where subviews appear.
  setNeedsLayout();
}

void View::setCenter(Point c) {
  Rect old = frame();
  center_ = c;
  // Only the change record is made; a pure move asks for no layout or display.
  if (old != frame()) detail::recordChange(this, AnimProp::Frame, frameValue(old), frameValue(frame()));
}

void View::setTransform(const Transform& t) {
  AnimValue from, to;
  from.transform = transform_;
  to.transform = t;
  transform_ = t;
  // The change is recorded on every call, including when t equals the old transform.
  detail::recordChange(this, AnimProp::Transform, from, to);
  setNeedsDisplay();
}



void View::setBackgroundColor(Color c) {
  AnimValue from, to;
  from.color = backgroundColor_;
  to.color = c;
  backgroundColor_ = c;
  detail::recordChange(this, AnimProp::Background, from, to);
  setNeedsDisplay();
}

void View::setAlpha(double a) {
  // Alpha is kept in [0,1]; 1.5 becomes 1. A change is recorded only when the clamped value
  // differs from the current one.
  a = std::clamp(a, 0.0, 1.0);
  AnimValue from, to;
  from.number = alpha_;
  to.number = a;
  alpha_ = a;
  if (from.number != to.number) detail::recordChange(this, AnimProp::Alpha, from, to);
}

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  // Hiding takes keyboard focus away from this view or from anything under it. This goes through
  // the normal resign, which the focused view may refuse.
  if (hidden && firstResponderSlot() && (firstResponderSlot() == this || firstResponderSlot()->isDescendantOf(this)))
    firstResponderSlot()->resignFirstResponder();
  if (superview_) superview_->setNeedsDisplay();
}

// ---- hierarchy ----

Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  // Only a tree whose root is a Window reports one. A detached subtree returns null even when its
  // root has a window_ field.
  if (v->isKindOf("Window")) return const_cast<Window*>(static_cast<const Window*>(v));
  return nullptr;
}

void View::noteWindowChange(Window* oldWindow, Window* newWindow) {
  // willMoveToWindow fires only on a real change. The list is copied so that a hook editing
  // subviews does not break the loop.
  if (oldWindow == newWindow) return;
  willMoveToWindow(newWindow);
  for (auto& s : std::vector<ViewPtr>(subviews_)) s->noteWindowChange(oldWindow, newWindow);
}

void View::moveToWindow(Window* w) {
  // The parent's hook fires before its children's hooks.
  didMoveToWindow();
  for (auto& s : std::vector<ViewPtr>(subviews_)) s->moveToWindow(w);
}

void View::insertSubview(const ViewPtr& view, size_t index) {
  // Refuses null, the view itself, and any ancestor of this view, since adding one of those would
  // make a cycle.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  ViewPtr keep = view;  // stays alive while it moves between parents
  Window* oldWindow = view->window();
  Window* newWindow = window();
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t oldIndex = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // `index` counts positions in the list before the view is taken out. Example: moving A in
    // [A,B,C] to index 2 gives oldIndex 0, index 1, and the result [B,A,C].
    if (index > oldIndex) --index;
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    setNeedsDisplay();
    return;
  }
  // The order is: will-hooks while the old tree is still intact, then unlink from the old parent,
  // then insert with the back-link set, then the did-hooks. Both windows were read before the
  // unlink.
  view->willMoveToSuperview(this);
  view->noteWindowChange(oldWindow, newWindow);
  if (view->superview_) view->superview_->detachSubview(view.get());
  subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
  view->superview_ = this;
  didAddSubview(view.get());
  view->didMoveToSuperview();
  // didMoveToWindow fires only when the window really changes.
  if (oldWindow != newWindow) view->moveToWindow(newWindow);
  view->setNeedsLayout();
  setNeedsDisplay();
}

void View::addSubview(const ViewPtr& view) { insertSubview(view, subviews_.size()); }

void View::insertSubviewBelow(const ViewPtr& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == sibling; });
  // An unknown sibling gives index size(), so the view is placed on top.
  insertSubview(view, static_cast<size_t>(it - subviews_.begin()));
}

void View::insertSubviewAbove(const ViewPtr& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == sibling; });
  // An unknown sibling also places the view on top.
  size_t i = it == subviews_.end() ? subviews_.size() : static_cast<size_t>(it - subviews_.begin()) + 1;
  insertSubview(view, i);
}

// Window hooks are left to the callers. Erasing the entry may drop the last owner, so callers hold
// their own reference first.
void View::detachSubview(View* child) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == child; });
  if (it == subviews_.end()) return;
  willRemoveSubview(child);
  subviews_.erase(it);
  child->superview_ = nullptr;
  setNeedsDisplay();
}

void View::removeFromSuperview() {
  if (!superview_) return;
  // Keeps this view alive past detachSubview. The lock yields null if the view was never owned by
  // a shared_ptr.
  auto keep = weak_from_this().lock();
  Window* oldWindow = window();
  willMoveToSuperview(nullptr);
  noteWindowChange(oldWindow, nullptr);
  // Focus is resigned while this view is still in its window.
  if (firstResponderSlot() && (firstResponderSlot() == this || firstResponderSlot()->isDescendantOf(this)))
    firstResponderSlot()->resignFirstResponder();
  superview_->detachSubview(this);
  detail::cutShort(this, false);
  // Any running or layer animation on a detached view is stopped and its completion is notified.
  detail::dropLayerAnimations(this, true);
  didMoveToSuperview();
  if (oldWindow) moveToWindow(nullptr);
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  ViewPtr v = *it;
  subviews_.erase(it);
  // The last subview is drawn last and is the first one hitTest tries.
  subviews_.push_back(v);
  setNeedsDisplay();
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewPtr& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  ViewPtr v = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), v);
  setNeedsDisplay();
}

void View::exchangeSubviews(size_t i, size_t j) {
  // Indexes out of range are ignored. This call asks for no redraw.
  if (i < subviews_.size() && j < subviews_.size()) std::swap(subviews_[i], subviews_[j]);
}

bool View::isDescendantOf(const View* view) const {
  // The loop starts at this view, so a view counts as a descendant of itself.
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

View* View::viewWithTag(int64_t tag) {
  // Tags default to 0, so viewWithTag(0) matches any untagged view, starting with this one.
  if (tag_ == tag) return this;
  for (auto& s : subviews_)
    if (View* v = s->viewWithTag(tag)) return v;
  return nullptr;
}

ViewPtr View::viewWithTagPtr(int64_t tag) {
  View* v = viewWithTag(tag);
  // Returns null for a view that is not held by a shared_ptr.
  return v ? v->weak_from_this().lock() : nullptr;
}

View* View::viewWithIdentifier(std::string_view identifier) {
  // Identifiers default to empty, so an empty query would match every view. It is rejected here.
  if (identifier.empty()) return nullptr;
  if (identifier_ == identifier) return this;
  for (auto& s : subviews_)
    if (View* v = s->viewWithIdentifier(identifier)) return v;
  return nullptr;
}

View* View::findKindOf(std::string_view className) {
  // A pre-order search: this view first, then each subtree in z-order from back to front.
  if (isKindOf(className)) return this;
  for (auto& s : subviews_)
    if (View* v = s->findKindOf(className)) return v;
  return nullptr;
}

// ---- layout ----

void View::setNeedsLayout() {
  needsLayout_ = true;
  scheduleUpdatePass();
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // The flag is cleared first, so layoutSubviews can ask again and get a new pass. Constraints
    // are solved before the subclass's own layout.
    needsLayout_ = false;
    solveConstraints();
    layoutSubviews();
  }
  // Children lay out after their parent, so they see the frames the parent set. The list is copied
  // so layout code may edit it.
  for (auto& s : std::vector<ViewPtr>(subviews_)) s->layoutIfNeeded();
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  // The origin is kept, so the view grows or shrinks to the right and downward.
  setFrame(Rect(f.origin, s));
}

void View::resizeSubviews(Size oldSize) {
  if (!autoresizesSubviews_) return;
  double dw = bounds_.width() - oldSize.width, dh = bounds_.height() - oldSize.height;
  for (auto& s : subviews_) {
    unsigned m = s->autoresizingMask_;
    if (m == 0) continue;
    Rect f = s->frame();
    // Splits delta among the flexible parts in proportion to their current lengths. If those
    // lengths sum to zero or less, it splits evenly.
    auto distribute = [](double delta, bool flexA, double a, bool flexB, double b, bool flexC, double c, double& da,
                         double& db, double& dc) {
      da = db = dc = 0;
      double total = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
      int count = flexA + flexB + flexC;
      if (count == 0) return;
      if (total <= 0) {
        if (flexA) da = delta / count;
        if (flexB) db = delta / count;
        if (flexC) dc = delta / count;
        return;
      }
      if (flexA) da = delta * a / total;
      if (flexB) db = delta * b / total;
      if (flexC) dc = delta * c / total;
    };
    double dl, dwid, dr, dt, dhei, db;
    // Example: the width goes from 100 to 150, and a child at x=10 with width 80 has
    // FlexibleWidth|FlexibleRightMargin. The right margin is 10 and the total is 90, so the width
    // gains 44.4 and the margin gains 5.6. The new frame is x 10, width 124.4.
    distribute(dw, m & autoresizing::FlexibleLeftMargin, f.x(), m & autoresizing::FlexibleWidth, f.width(),
               m & autoresizing::FlexibleRightMargin, oldSize.width - f.maxX(), dl, dwid, dr);
    distribute(dh, m & autoresizing::FlexibleTopMargin, f.y(), m & autoresizing::FlexibleHeight, f.height(),
               m & autoresizing::FlexibleBottomMargin, oldSize.height - f.maxY(), dt, dhei, db);
    s->setFrame(Rect(f.x() + dl, f.y() + dt, f.width() + dwid, f.height() + dhei));
  }
}

// ---- display ----

void View::setNeedsDisplay() {
  needsDisplay_ = true;
  scheduleUpdatePass();
}

void View::displayIfNeeded() {
  if (!needsDisplay_) return;
  needsDisplay_ = false;
  // A context with no target only records the draw operations. They are stored as lastDrawing_ and
  // cover this view's own content, not its subviews.
  GraphicsContext ctx(nullptr);
  drawRect(ctx, bounds_);
  lastDrawing_ = ctx.ops();
}

void View::displayIfNeededDeep() {
  // Hidden views still run a display that was asked for, as the platform does.
  displayIfNeeded();
  // Every subview is visited whatever its hidden state; the list is copied first.
  for (auto& s : std::vector<ViewPtr>(subviews_)) s->displayIfNeededDeep();
}

void View::drawRect(GraphicsContext&, const Rect&) {}

// ---- coordinates and hit testing ----

Point View::convertPointTo(Point p, const View* to) const {
  // Up to the root, then down to the target.
  const View* v = this;
  while (v && v != to) {
    if (!v->superview_) break;
    Rect f = v->frame();
    // Each step up adds the view's frame origin and subtracts its bounds origin. Example: a child
    // with frame origin (10,20) maps (5,5) to (15,25). Only the frame's origin is used, and
    // rotation is not applied.
    p = {p.x - v->bounds_.x() + f.x(), p.y - v->bounds_.y() + f.y()};
    v = v->superview_;
  }
  // The root's own frame is never applied, so a null `to` yields the root's coordinates. A target
  // that is not an ancestor is reached by going down from the root.
  if (v == to || !to) return p;
  return to->convertPointFrom(p, v);
}

Point View::convertPointFrom(Point p, const View* from) const {
  // p in `from` (or in the root) → root → this.
  Point root = from ? from->convertPointTo(p, nullptr) : p;
  std::vector<const View*> chain;
  // The chain leaves out the root. The offsets are then undone from the top down.
  for (const View* v = this; v && v->superview_; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Rect f = (*it)->frame();
    root = {root.x - f.x() + (*it)->bounds_.x(), root.y - f.y() + (*it)->bounds_.y()};
  }
  return root;
}

Rect View::convertRectTo(const Rect& r, const View* to) const {
  // Only the origin is converted; the size is never scaled.
  return Rect(convertPointTo(r.origin, to), r.size);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  return Rect(convertPointFrom(r.origin, from), r.size);
}

bool View::pointInside(Point p) const { return bounds_.contains(p); }

View* View::hitTest(Point p) {
  // A hidden or non-interactive view, or one nearly clear, hides its whole subtree from touches.
  // Because the point must first be inside this view's bounds, a subview sticking out of its
  // parent cannot be hit there.
  if (hidden_ || !userInteraction_ || alpha_ < 0.01) return nullptr;
  if (!pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* s = it->get();
    Rect f = s->frame();
    // The same step as convertPointFrom, from parent coordinates into the child's.
    Point q{p.x - f.x() + s->bounds_.x(), p.y - f.y() + s->bounds_.y()};
    if (View* hit = s->hitTest(q)) return hit;
  }
  return this;
}

// ---- touches ----

void View::touchesBegan(const Touches& t) {
  // The controller takes a touch in place of the superview. At a root with no controller the touch
  // stops.
  if (controller_) controller_->touchesBegan(t);
  else if (superview_) superview_->touchesBegan(t);
}
void View::touchesMoved(const Touches& t) {
  if (controller_) controller_->touchesMoved(t);
  else if (superview_) superview_->touchesMoved(t);
}
void View::touchesEnded(const Touches& t) {
  if (controller_) controller_->touchesEnded(t);
  else if (superview_) superview_->touchesEnded(t);
}
void View::touchesCancelled(const Touches& t) {
  if (controller_) controller_->touchesCancelled(t);
  else if (superview_) superview_->touchesCancelled(t);
}

ViewController* View::owningViewController() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->controller_) return v->controller_;
  return nullptr;
}

// Only a view with a controller can take the cancel action, and it returns whatever its controller
// answers.
bool View::takeCancelAction() { return controller_ && controller_->takeCancelAction(); }

// ---- first responder ----

View* View::currentFirstResponder() { return firstResponderSlot(); }
bool View::isFirstResponder() const { return firstResponderSlot() == this; }

bool View::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  View* previous = firstResponderSlot();
  // Read before the quiet resign, so the keyboard gets exactly one notice: shown for the new view,
  // or hidden when the old view had it up and the new one does not want it.
  bool hadKeyboard = previous && previous->showsKeyboard();
  // If the current holder refuses to resign, the focus stays where it was.
  if (previous && !previous->resignFirstResponderQuietly()) return false;
  firstResponderSlot() = this;
  didBecomeFirstResponder();
  bool wantsKeyboard = showsKeyboard();
  if (wantsKeyboard) Keyboard::shared().focusChanged(true, this);
  else if (hadKeyboard) Keyboard::shared().focusChanged(false, this);
  return true;
}

bool View::resignFirstResponderQuietly() {
  // Resigns with no keyboard notice; callers decide whether to send one.
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  firstResponderSlot() = nullptr;
  didResignFirstResponder();
  return true;
}

bool View::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  // Read while this view still holds the focus, since a subclass's answer may depend on it.
  bool hadKeyboard = showsKeyboard();
  if (!resignFirstResponderQuietly()) return false;
  if (hadKeyboard) Keyboard::shared().focusChanged(false, this);
  return true;
}

void View::reloadInputViews() { Keyboard::shared().reloadInputViews(this); }

bool View::endEditing(bool force) {
  View* fr = firstResponderSlot();
  if (!fr || !fr->isDescendantOf(this)) return true;
  // Forcing skips canResignFirstResponder and clears the slot directly. It always reports success.
  if (force) {
    bool hadKeyboard = fr->showsKeyboard();
    firstResponderSlot() = nullptr;
    fr->didResignFirstResponder();
    if (hadKeyboard) Keyboard::shared().focusChanged(false, fr);
    return true;
  }
  return fr->resignFirstResponder();
}

// ---- gestures ----

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  // A recognizer lives on one view at a time, so it is first moved off the other view. Adding one
  // already present changes nothing.
  if (g->view() && g->view() != this) g->view()->removeGestureRecognizer(g.get());
  if (std::find(gestures_.begin(), gestures_.end(), g) != gestures_.end()) return;
  gestures_.push_back(g);
  g->attach(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  auto it = std::find_if(gestures_.begin(), gestures_.end(), [&](auto& p) { return p.get() == g; });
  if (it == gestures_.end()) return;
  (*it)->attach(nullptr);
  gestures_.erase(it);
}

// ---- animation ----

Rect View::presentationFrame() const {
  AnimValue v;
  // Uses the animated frame when one is recorded. Layer animations may then move the centre and
  // scale the size around it. Example: 100×40 at scale 1.5 becomes 150×60 with the same centre.
  Rect f = detail::presentationValue(this, AnimProp::Frame, v) ? v.rect : frame();
  Point c = f.center();
  double alpha = 0, scale = 1, rotation = 0;
  detail::applyLayerAnimations(this, c, alpha, scale, rotation);
  return Rect(c.x - f.width() * scale / 2, c.y - f.height() * scale / 2, f.width() * scale, f.height() * scale);
}

double View::presentationAlpha() const {
  AnimValue v;
  // Layer animations start from the recorded or model alpha and may replace it.
  double alpha = detail::presentationValue(this, AnimProp::Alpha, v) ? v.number : alpha_;
  Point c;
  double scale = 1, rotation = 0;
  detail::applyLayerAnimations(this, c, alpha, scale, rotation);
  return alpha;
}

Transform View::presentationTransform() const {
  AnimValue v;
  Transform t = detail::presentationValue(this, AnimProp::Transform, v) ? v.transform : transform_;
  Point c;
  double alpha = 0, scale = 1, rotation = 0;
  detail::applyLayerAnimations(this, c, alpha, scale, rotation);
  // A layer rotation is applied after the view's own transform.
  if (rotation != 0) t = t.concat(Transform::rotation(rotation));
  return t;
}

Color View::presentationBackgroundColor() const {
  AnimValue v;
  return detail::presentationValue(this, AnimProp::Background, v) ? v.color : backgroundColor_;
}

void View::removeAllAnimations() {
  detail::cutShort(this, false);
  detail::dropLayerAnimations(this, true);
}
// True when either an animation record or a layer animation exists for this view.
bool View::hasAnimations() const { return detail::animating(this) || detail::hasLayerAnimations(this); }

}  // namespace platform::ui
