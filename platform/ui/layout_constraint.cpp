/*
 * Stores layout constraints on the view that owns them and solves them in one pass per layout. A
 * constraint's setters ask its owner for layout when a value actually changes, and addConstraint
 * takes a constraint away from any previous owner. solveConstraints collects each constrained
 * first item, picks per attribute slot the highest-priority equality, clamps with the
 * inequalities, and turns the four horizontal and four vertical slots into a frame through
 * solveAxis. Second items are measured in the first item's superview coordinates, except sizes,
 * which are read from their own bounds.
 */
#include "platform/ui/layout_constraint.h"

#include <algorithm>
#include <optional>

#include "platform/ui/view.h"

namespace platform::ui {

namespace {

// Leading and Trailing are treated as Left and Right everywhere below.
LayoutAttribute canonical(LayoutAttribute a) {
  if (a == LayoutAttribute::Leading) return LayoutAttribute::Left;
  if (a == LayoutAttribute::Trailing) return LayoutAttribute::Right;
  return a;
}

double attributeOf(const Rect& r, LayoutAttribute a) {
  switch (canonical(a)) {
    case LayoutAttribute::Left: return r.minX();
    case LayoutAttribute::Right: return r.maxX();
    case LayoutAttribute::Top: return r.minY();
    case LayoutAttribute::Bottom: return r.maxY();
    case LayoutAttribute::Width: return r.width();
    case LayoutAttribute::Height: return r.height();
    case LayoutAttribute::CenterX: return r.midX();
    case LayoutAttribute::CenterY: return r.midY();
    // NotAnAttribute reads as 0.
    default: return 0;
  }
}

// Index of an attribute in the per-item table.
constexpr int kSlots = 8;
// Slots 0–3 are the horizontal axis (left, right, centre x, width) and 4–7 the vertical one, in
// the order solveAxis takes them.
int slotOf(LayoutAttribute a) {
  switch (canonical(a)) {
    case LayoutAttribute::Left: return 0;
    case LayoutAttribute::Right: return 1;
    case LayoutAttribute::CenterX: return 2;
    case LayoutAttribute::Width: return 3;
    case LayoutAttribute::Top: return 4;
    case LayoutAttribute::Bottom: return 5;
    case LayoutAttribute::CenterY: return 6;
    case LayoutAttribute::Height: return 7;
    default: return -1;
  }
}

struct Axis {
  std::optional<double> lo, hi, mid, size;
};

// Origin and size along one axis from what the constraints fixed; `cur*` are the current ones.
std::pair<double, double> solveAxis(const Axis& a, double curOrigin, double curSize, double intrinsic) {
  // The size comes from the first source that applies: a fixed size, two edges, an edge and the
  // centre, the intrinsic size (negative means none), then the current size; e.g. left 10 and
  // centre 60 give 100.
  double size;
  if (a.size) size = *a.size;
  else if (a.lo && a.hi) size = *a.hi - *a.lo;
  else if (a.lo && a.mid) size = 2 * (*a.mid - *a.lo);
  else if (a.hi && a.mid) size = 2 * (*a.hi - *a.mid);
  else if (intrinsic >= 0) size = intrinsic;
  else size = curSize;
  // A negative size, such as a right edge left of the left edge, becomes 0.
  size = std::max(0.0, size);
  double origin;
  // The origin prefers the low edge, then the high edge, then the centre; e.g. right 200 with size
  // 50 gives 150.
  if (a.lo) origin = *a.lo;
  else if (a.hi) origin = *a.hi - size;
  else if (a.mid) origin = *a.mid - size / 2;
  else origin = curOrigin;
  return {origin, size};
}

}  // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::make(const std::shared_ptr<View>& first, LayoutAttribute attr,
                                                         LayoutRelation relation, const std::shared_ptr<View>& second,
                                                         LayoutAttribute secondAttr, double multiplier,
                                                         double constant) {
  auto c = std::make_shared<LayoutConstraint>();
  c->first_ = first;
  c->firstAttr_ = attr;
  c->relation_ = relation;
  c->second_ = second;
  // Without a second item the second attribute is forced to NotAnAttribute, so the constraint
  // reads as its constant alone.
  c->secondAttr_ = second ? secondAttr : LayoutAttribute::NotAnAttribute;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::fixed(const std::shared_ptr<View>& first, LayoutAttribute attr,
                                                          double constant) {
  return make(first, attr, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::equal(const std::shared_ptr<View>& first, LayoutAttribute attr,
                                                          const std::shared_ptr<View>& second, double constant) {
  return make(first, attr, LayoutRelation::Equal, second, attr, 1, constant);
}

void LayoutConstraint::ownerNeedsLayout() {
  if (owner_) owner_->setNeedsLayout();
}

void LayoutConstraint::setConstant(double c) {
  // Each setter leaves the value alone and requests no layout when the new value equals the old
  // one.
  if (c == constant_) return;
  constant_ = c;
  ownerNeedsLayout();
}

void LayoutConstraint::setPriority(float p) {
  if (p == priority_) return;
  priority_ = p;
  ownerNeedsLayout();
}

void LayoutConstraint::setActive(bool a) {
  if (a == active_) return;
  active_ = a;
  ownerNeedsLayout();
}

// ---- View side ----

void View::addConstraint(const LayoutConstraintPtr& c) {
  if (!c) return;
  // A constraint has one owner: adding it elsewhere takes it from the old owner first, and adding
  // it again to the same owner does nothing.
  if (c->owner_ && c->owner_ != this) c->owner_->removeConstraint(c.get());
  if (c->owner_ == this) return;
  c->owner_ = this;
  constraints_.push_back(c);
  setNeedsLayout();
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& cs) {
  for (auto& c : cs) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraint* c) {
  auto it = std::find_if(constraints_.begin(), constraints_.end(), [&](auto& p) { return p.get() == c; });
  // Only an exact pointer match is removed; a constraint not held here changes nothing.
  if (it == constraints_.end()) return;
  (*it)->owner_ = nullptr;
  constraints_.erase(it);
  setNeedsLayout();
}

LayoutConstraintPtr View::constraintWithIdentifier(std::string_view identifier) const {
  // The first constraint with a matching identifier wins.
  for (auto& c : constraints_)
    if (c->identifier() == identifier) return c;
  return nullptr;
}

void View::solveConstraints() {
  if (constraints_.empty()) return;
  // Items in the order they first appear.
  std::vector<View*> items;
  // Constraints that are inactive, whose first item is gone, or whose attribute has no slot bring
  // no item.
  for (auto& c : constraints_) {
    auto f = c->firstItem();
    if (!c->isActive() || !f || slotOf(c->firstAttribute()) < 0) continue;
    if (std::find(items.begin(), items.end(), f.get()) == items.end()) items.push_back(f.get());
  }
  for (View* item : items) {
    View* space = item->superview();  // frames are in the superview's coordinates
    // The winning equality per attribute, then the inequalities as clamps.
    const LayoutConstraint* win[kSlots] = {};
    // Ties keep the one added first, since only a strictly higher priority replaces the winner.
    for (auto& c : constraints_) {
      if (!c->isActive() || c->firstItem().get() != item || c->relation() != LayoutRelation::Equal) continue;
      int s = slotOf(c->firstAttribute());
      if (s >= 0 && (!win[s] || c->priority() > win[s]->priority())) win[s] = c.get();
    }
    // Turns a constraint's right side into a number in the item's superview coordinates, using the
    // second item's bounds converted into that space, or its bounds unchanged when it is that
    // space or there is no superview.
    auto valueOf = [&](const LayoutConstraint& c) {
      auto second = c.secondItem();
      if (!second || c.secondAttribute() == LayoutAttribute::NotAnAttribute) return c.constant();
      Rect r;
      if (second.get() == space || !space) r = second->bounds();
      else r = second->convertRectTo(second->bounds(), space);
      double v = attributeOf(r, c.secondAttribute());
      // A size relates sizes, whatever the spaces.
      int s = slotOf(c.secondAttribute());
      // A width or height is read from the second item's own bounds, so converting between spaces
      // cannot change the size it relates.
      if (s == 3 || s == 7) v = attributeOf(second->bounds(), c.secondAttribute());
      return v * c.multiplier() + c.constant();
    };
    std::optional<double> val[kSlots];
    for (int s = 0; s < kSlots; ++s)
      if (win[s]) val[s] = valueOf(*win[s]);
    for (auto& c : constraints_) {
      if (!c->isActive() || c->firstItem().get() != item || c->relation() == LayoutRelation::Equal) continue;
      int s = slotOf(c->firstAttribute());
      if (s < 0) continue;
      double bound = valueOf(*c);
      // Without an equality the inequality clamps the current frame value; e.g. width ≥ 100 on an
      // 80-wide view gives 100.
      double cur = val[s] ? *val[s] : attributeOf(item->frame(), c->firstAttribute());
      double v = c->relation() == LayoutRelation::GreaterThanOrEqual ? std::max(cur, bound) : std::min(cur, bound);
      // The clamp is recorded only when an equality set the slot or the clamp moved the value, so
      // a satisfied inequality leaves the slot open for solveAxis to fill.
      if (val[s] || v != cur) val[s] = v;
    }
    Rect f = item->frame();
    // The intrinsic size only counts on an axis where the constraints fix no size.
    Size intrinsic = item->intrinsicContentSize();
    auto [x, w] = solveAxis({val[0], val[1], val[2], val[3]}, f.minX(), f.width(), intrinsic.width);
    auto [y, h] = solveAxis({val[4], val[5], val[6], val[7]}, f.minY(), f.height(), intrinsic.height);
    Rect nf(x, y, w, h);
    // Frames are set only when they change; later items read the new frame through valueOf in this
    // same pass.
    if (nf != f) item->setFrame(nf);
  }
}

}  // namespace platform::ui
