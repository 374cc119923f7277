#pragma once
// Layout constraints: small records that place a view's edge, centre or size relative to
// another view (or to a constant), solved by the view that owns them when it lays out.
//
// The solver is deliberately simple and predictable: the owner walks its active constraints in
// the order they were added, grouped by first item (in the order each first item first
// appears), and gives each item a frame in one pass. Items placed earlier are read with their new
// frames by later ones. Per item and attribute the active constraint of the highest priority
// wins (the first added among equals); "at least"/"at most" constraints then clamp. Horizontal
// placement uses left, right, centre x and width (a missing size comes from two positions, from
// the view's intrinsic size, or stays as it is); vertical the same with top, bottom, centre y and
// height. Changing a constant, priority or activity asks the owner for layout, so a change made
// inside an animation block followed by layoutIfNeeded() animates the frames.
#include <memory>
#include <string>

namespace platform::ui {

class View;

enum class LayoutAttribute {
  NotAnAttribute,
  Left,
  Right,
  Top,
  Bottom,
  Leading,   // same as Left (left-to-right only)
  Trailing,  // same as Right
  Width,
  Height,
  CenterX,
  CenterY,
};

enum class LayoutRelation { LessThanOrEqual, Equal, GreaterThanOrEqual };

namespace layout_priority {
inline constexpr float kRequired = 1000;
inline constexpr float kDefaultHigh = 750;
inline constexpr float kDefaultLow = 250;
}  // namespace layout_priority

class LayoutConstraint {
 public:
  // first.attr (relation) second.secondAttr × multiplier + constant. Without a second item (or
  // with NotAnAttribute) the value is the constant alone.
  static std::shared_ptr<LayoutConstraint> make(const std::shared_ptr<View>& first, LayoutAttribute attr,
                                                LayoutRelation relation, const std::shared_ptr<View>& second,
                                                LayoutAttribute secondAttr, double multiplier, double constant);
  // first.attr == constant (a fixed size or position).
  static std::shared_ptr<LayoutConstraint> fixed(const std::shared_ptr<View>& first, LayoutAttribute attr,
                                                 double constant);
  // first.attr == second.attr + constant.
  static std::shared_ptr<LayoutConstraint> equal(const std::shared_ptr<View>& first, LayoutAttribute attr,
                                                 const std::shared_ptr<View>& second, double constant = 0);

  std::shared_ptr<View> firstItem() const { return first_.lock(); }
  std::shared_ptr<View> secondItem() const { return second_.lock(); }
  LayoutAttribute firstAttribute() const { return firstAttr_; }
  LayoutAttribute secondAttribute() const { return secondAttr_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }

  double constant() const { return constant_; }
  void setConstant(double c);
  float priority() const { return priority_; }
  void setPriority(float p);
  bool isActive() const { return active_; }
  void setActive(bool a);
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id) { identifier_ = std::move(id); }

  // The view that solves this constraint (set by View::addConstraint).
  View* owner() const { return owner_; }

 private:
  friend class View;
  void ownerNeedsLayout();

  std::weak_ptr<View> first_, second_;
  LayoutAttribute firstAttr_ = LayoutAttribute::NotAnAttribute, secondAttr_ = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation_ = LayoutRelation::Equal;
  double multiplier_ = 1, constant_ = 0;
  float priority_ = layout_priority::kRequired;
  bool active_ = true;
  std::string identifier_;
  View* owner_ = nullptr;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}  // namespace platform::ui
