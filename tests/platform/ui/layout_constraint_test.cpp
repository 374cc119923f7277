/*
 * Tests constraint layout on a root with two subviews. Constraints apply in the order added, so
 * later ones read frames set by earlier ones. Priorities and activity settle conflicting sizes,
 * and inequalities clamp. Unset sizes come from intrinsic content. A constant changed in an
 * animation block animates. A constraint may outlive its owner and items.
 */
#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/ui/layout_constraint.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;
using A = LayoutAttribute;
using R = LayoutRelation;

// A 320 × 480 root with two subviews at distinct starting frames, so any field no constraint sets
// keeps a recognisable value.
struct Boxes {
  std::shared_ptr<View> root = std::make_shared<View>(Rect(0, 0, 320, 480));
  std::shared_ptr<View> a = std::make_shared<View>(Rect(1, 2, 30, 40));
  std::shared_ptr<View> b = std::make_shared<View>(Rect(5, 6, 70, 80));
  Boxes() {
    root->addSubview(a);
    root->addSubview(b);
  }
};

TEST(LayoutConstraints, PlaceEdgesCentresAndSizesInTheOrderAdded) {
  Boxes x;
  // a: 10 from the left and right, 20 from the top, 50 high.
  x.root->addConstraints({LayoutConstraint::equal(x.a, A::Left, x.root, 10),
                          LayoutConstraint::equal(x.a, A::Right, x.root, -10),
                          LayoutConstraint::equal(x.a, A::Top, x.root, 20),
                          LayoutConstraint::fixed(x.a, A::Height, 50)});
  // b: under a (reading a's new frame), centred, half the root's width, its height kept.
  x.root->addConstraints({LayoutConstraint::make(x.b, A::Top, R::Equal, x.a, A::Bottom, 1, 8),
                          LayoutConstraint::equal(x.b, A::CenterX, x.root),
                          LayoutConstraint::make(x.b, A::Width, R::Equal, x.root, A::Width, 0.5, 0)});
  x.root->layoutIfNeeded();
  // Left 10 and right 320 − 10 = 310 give a width of 300.
  EXPECT_EQ(x.a->frame(), Rect(10, 20, 300, 50));
  // b's top is a's bottom 70 plus 8, giving 78. Its width is 320 × 0.5 = 160, and centring at 160
  // puts x at 80. Its height of 80 is untouched.
  EXPECT_EQ(x.b->frame(), Rect(80, 78, 160, 80));

  // A new root size moves both at the next pass; so does a new constant.
  x.root->setFrame(Rect(0, 0, 480, 320));
  // The fourth constraint added is a's fixed height, changed from 50 to 30.
  x.root->constraints()[3]->setConstant(30);
  x.root->layoutIfNeeded();
  // a's width becomes 480 − 20 = 460. b's top is 20 + 30 + 8 = 58 and its width is 240, so
  // centring at 240 puts x at 120.
  EXPECT_EQ(x.a->frame(), Rect(10, 20, 460, 30));
  EXPECT_EQ(x.b->frame(), Rect(120, 58, 240, 80));
}

TEST(LayoutConstraints, HigherPriorityWinsAndSwappingPrioritiesSwapsThePlacement) {
  Boxes x;
  auto low = LayoutConstraint::fixed(x.a, A::Height, 250);
  auto high = LayoutConstraint::fixed(x.a, A::Height, 100);
  low->setPriority(layout_priority::kDefaultLow);
  high->setPriority(layout_priority::kDefaultHigh);
  x.root->addConstraints({low, high, LayoutConstraint::equal(x.a, A::Bottom, x.root)});
  x.root->layoutIfNeeded();
  // The high-priority 100 wins over 250. Bottom equal to the root's bottom gives y = 480 − 100 =
  // 380. x and width stay at the starting 1 and 30.
  EXPECT_EQ(x.a->frame(), Rect(1, 380, 30, 100));
  low->setPriority(layout_priority::kDefaultHigh);
  high->setPriority(layout_priority::kDefaultLow);
  // A priority change alone marks the root as needing layout.
  EXPECT_TRUE(x.root->needsLayout());
  x.root->layoutIfNeeded();
  // Now 250 wins: 480 − 250 = 230.
  EXPECT_EQ(x.a->frame(), Rect(1, 230, 30, 250));
  // An inactive constraint counts for nothing: the 100 wins again.
  low->setActive(false);
  x.root->layoutIfNeeded();
  // With 250 inactive, only the 100 remains, even though it now has the low priority.
  EXPECT_EQ(x.a->frame().height(), 100);
}

TEST(LayoutConstraints, InequalitiesClampAndIntrinsicSizesFillTheGaps) {
  Boxes x;
  auto label = std::make_shared<Label>(Rect(0, 0, 1, 1));
  label->setText("intrinsic");
  x.root->addSubview(label);
  x.root->addConstraints({LayoutConstraint::equal(label, A::Left, x.root, 4),
                          LayoutConstraint::equal(label, A::Top, x.root, 4),
                          LayoutConstraint::make(x.a, A::Width, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, 1, 60),
                          LayoutConstraint::make(x.b, A::Width, R::LessThanOrEqual, nullptr, A::NotAnAttribute, 1, 50)});
  // The label has only left and top pinned, so its size comes from its intrinsic content. A
  // constraint with no second item and NotAnAttribute compares against the constant alone: a's
  // width of 30 is raised to 60, b's width of 70 is cut to 50.
  x.root->layoutIfNeeded();
  Size fit = label->intrinsicContentSize();
  ASSERT_GT(fit.width, 0);
  EXPECT_EQ(label->frame(), Rect(4, 4, fit.width, fit.height));
  EXPECT_EQ(x.a->frame(), Rect(1, 2, 60, 40));  // raised to the floor, position kept
  EXPECT_EQ(x.b->frame(), Rect(5, 6, 50, 80));  // cut to the ceiling
}

TEST(LayoutConstraints, ConstantChangedInAnAnimationBlockAnimatesTheFrame) {
  testsupport::UiHarness h;
  Boxes x;
  h.window()->addSubview(x.root);
  auto bottom = LayoutConstraint::equal(x.a, A::Bottom, x.root, 0);
  bottom->setIdentifier("pickerBottom");
  x.root->addConstraints({bottom, LayoutConstraint::fixed(x.a, A::Height, 100)});
  x.root->layoutIfNeeded();
  // Bottom 480 less height 100 gives 380.
  EXPECT_EQ(x.a->frame().y(), 380);
  View::animate(0.3, 0, View::CurveLinear, [&] {
    x.root->constraintWithIdentifier("pickerBottom")->setConstant(100);
    x.root->layoutIfNeeded();
  }, nullptr);
  // The model frame jumps to the end at once. A bottom constant of 100 puts the bottom at 580 and
  // y at 480, while only the presentation moves over 0.3 s.
  EXPECT_EQ(x.a->frame().y(), 480);
  h.step(0.15);
  // Linear curve, half the duration: halfway from 380 to 480.
  EXPECT_NEAR(x.a->presentationFrame().y(), 430, 1e-6);
  h.step(0.15);
  EXPECT_EQ(x.a->presentationFrame().y(), 480);
}

TEST(LayoutConstraints, OwnerAndItemsMayGoFirst) {
  // Made outside the block so the constraint outlives the views and the root that owns it.
  auto c = LayoutConstraint::fixed(nullptr, A::Width, 10);
  {
    Boxes x;
    c = LayoutConstraint::equal(x.a, A::Width, x.b);
    x.root->addConstraint(c);
    // The owner is the view the constraint was added to, not either item.
    EXPECT_EQ(c->owner(), x.root.get());
    x.b->removeFromSuperview();
    x.b.reset();
    // Width equal to b's width times 1 plus 0 falls back to the constant, 0.
    x.root->layoutIfNeeded();  // the second item is gone: the constant alone
    EXPECT_EQ(x.a->frame().width(), 0);
  }
  // The constraint does not keep its owner alive: once the root is destroyed, the owner reads
  // null.
  EXPECT_EQ(c->owner(), nullptr);
  c->setConstant(5);  // no owner left to ask
}

}  // namespace
