/*
 * Checks the view tree's core behaviour: class-name queries along the chain declared by
 * PLATFORM_CLASS, how frame, bounds, center and transform stay in step, subview order, tags and
 * reparenting, autoresizing, hit testing, and point conversion through a scrolled parent. The last
 * test uses UiHarness to show that layout and drawing requests are only marked and then run once
 * when the run loop settles.
 */
#include <gtest/gtest.h>

#include "platform/ui/ui.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

// Card and GoldCard build a two-level chain above View, so isKindOf can be checked at every level.
class Card : public View {
  PLATFORM_CLASS(Card, View)
 public:
  using View::View;
};
class GoldCard : public Card {
  PLATFORM_CLASS(GoldCard, Card)
 public:
  using Card::Card;
};

TEST(ViewTree, ClassTestsByNameFollowTheClassChain) {
  GoldCard g;
  EXPECT_TRUE(g.isKindOf("GoldCard"));
  EXPECT_TRUE(g.isKindOf("Card"));
  EXPECT_TRUE(g.isKindOf("View"));
  EXPECT_FALSE(g.isKindOf("Button"));
  // isMemberOf matches only the exact class, unlike isKindOf, which also accepts ancestors.
  EXPECT_TRUE(g.isMemberOf("GoldCard"));
  EXPECT_FALSE(g.isMemberOf("Card"));
}

TEST(ViewTree, FrameBoundsAndCenterStayConsistent) {
  View v(Rect(10, 20, 100, 50));
  // The center is the origin plus half the size: (10 + 50, 20 + 25) = (60, 45).
  EXPECT_EQ(v.center(), (Point{60, 45}));
  EXPECT_EQ(v.bounds(), Rect(0, 0, 100, 50));
  v.setCenter({0, 0});
  // setCenter keeps the size, so the origin becomes the center minus half the size, (-50, -25).
  EXPECT_EQ(v.frame(), Rect(-50, -25, 100, 50));
  v.setBounds(Rect(0, 0, 20, 10));
  // New bounds keep the center at (0, 0), so a 20x10 size puts the origin at (-10, -5).
  EXPECT_EQ(v.frame(), Rect(-10, -5, 20, 10));
  v.setTransform(Transform::scale(2, 2));
  // A 2x scale doubles the frame's size around the same center, while the bounds stay 20x10.
  EXPECT_EQ(v.frame(), Rect(-20, -10, 40, 20));
}

TEST(ViewTree, SubviewOrderTagsAndMoves) {
  auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  auto deep = std::make_shared<View>();
  deep->setTag(7);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview(c, 0);
  b->addSubview(deep);
  // insertSubview at index 0 puts c ahead of the views added earlier.
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{c, a, b}));
  // viewWithTag searches below direct children too, because deep sits under b.
  EXPECT_EQ(root->viewWithTag(7), deep.get());
  EXPECT_EQ(root->viewWithTag(8), nullptr);
  root->bringSubviewToFront(c.get());
  // The last subview is the frontmost, so bringing c to the front moves it to the end.
  EXPECT_EQ(root->subviews().back(), c);
  root->sendSubviewToBack(b.get());
  EXPECT_EQ(root->subviews().front(), b);
  // Moving a view to another parent takes it out of the first.
  a->addSubview(deep);
  EXPECT_EQ(deep->superview(), a.get());
  EXPECT_TRUE(b->subviews().empty());
  // A view never becomes its own ancestor.
  deep->addSubview(root);
  EXPECT_EQ(root->superview(), nullptr);
  deep->removeFromSuperview();
  EXPECT_EQ(root->viewWithTag(7), nullptr);
}

TEST(ViewTree, AutoresizingSharesTheChangeAmongFlexibleParts) {
  View parent(Rect(0, 0, 200, 100));
  auto fill = std::make_shared<View>(Rect(10, 10, 180, 80));
  fill->setAutoresizingMask(autoresizing::FlexibleWidth | autoresizing::FlexibleHeight);
  auto centred = std::make_shared<View>(Rect(50, 0, 100, 20));
  centred->setAutoresizingMask(autoresizing::FlexibleLeftMargin | autoresizing::FlexibleRightMargin);
  auto fixed = std::make_shared<View>(Rect(5, 5, 10, 10));
  parent.addSubview(fill);
  parent.addSubview(centred);
  parent.addSubview(fixed);
  // The parent grows 100 wide and shrinks 50 high. fill flexes both sizes: 180 + 100 = 280 and 80
  // - 50 = 30. centred's two flexible margins split the extra 100, so x goes from 50 to 100. fixed
  // has no mask and does not move.
  parent.setFrame(Rect(0, 0, 300, 50));
  EXPECT_EQ(fill->frame(), Rect(10, 10, 280, 30));
  EXPECT_EQ(centred->frame(), Rect(100, 0, 100, 20));
  EXPECT_EQ(fixed->frame(), Rect(5, 5, 10, 10));
}

class PassThrough : public View {
  PLATFORM_CLASS(PassThrough, View)
 public:
  using View::View;
  View* hitTest(Point p) override {
    View* v = View::hitTest(p);
    // A hit on the overlay itself returns nullptr, so the search moves on to views behind it,
    // while its subviews can still be hit.
    return v == this ? nullptr : v;
  }
};

TEST(ViewTree, HitTestingSkipsHiddenAndInactiveViewsAndHonoursOverrides) {
  testsupport::UiHarness h;
  auto& w = h.window();
  auto below = Button::make(Rect(0, 0, 100, 100));
  auto overlay = std::make_shared<PassThrough>(Rect(0, 0, 100, 100));
  auto inner = Button::make(Rect(10, 10, 20, 20));
  overlay->addSubview(inner);
  w->addSubview(below);
  w->addSubview(overlay);
  EXPECT_EQ(w->hitTest({15, 15}), inner.get());
  // overlay is added last, so it is tested before below.
  EXPECT_EQ(w->hitTest({60, 60}), below.get());  // the overlay's empty area lets it through
  inner->setHidden(true);
  // A hidden view is skipped, and the overlay passes the point through, so the Button behind it
  // gets the hit.
  EXPECT_EQ(w->hitTest({15, 15}), below.get());
  below->setUserInteractionEnabled(false);
  // With interaction off, below is skipped and the window itself is the hit.
  EXPECT_EQ(w->hitTest({15, 15}), w.get());
  below->setUserInteractionEnabled(true);
  below->setEnabled(false);
  // A disabled Button is skipped as well.
  EXPECT_EQ(w->hitTest({15, 15}), w.get());
}

TEST(ViewTree, CoordinatesConvertThroughScrolledAncestors) {
  auto root = std::make_shared<View>(Rect(0, 0, 300, 300));
  auto scrolled = std::make_shared<View>(Rect(10, 20, 100, 100));
  // A bounds origin of (0, 50) scrolls the content up by 50. child's (5, 60) therefore shows at
  // (5, 10) in scrolled, which is (15, 30) in root.
  scrolled->setBounds(Rect(0, 50, 100, 100));
  auto child = std::make_shared<View>(Rect(5, 60, 10, 10));
  root->addSubview(scrolled);
  scrolled->addSubview(child);
  EXPECT_EQ(child->convertPointTo({0, 0}, root.get()), (Point{15, 30}));
  EXPECT_EQ(child->convertPointFrom({15, 30}, root.get()), (Point{0, 0}));
  EXPECT_EQ(root->convertPointTo({1, 2}, child.get()), (Point{1 - 15, 2 - 30}));
}

class CountingView : public View {
  PLATFORM_CLASS(CountingView, View)
 public:
  using View::View;
  int layouts = 0, draws = 0;
  void layoutSubviews() override { ++layouts; }
  void drawRect(GraphicsContext&, const Rect&) override { ++draws; }
};

TEST(ViewTree, LayoutAndDisplayRunOncePerPassOnTheRunLoop) {
  testsupport::UiHarness h;
  auto v = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
  h.window()->addSubview(v);
  // settle runs the first layout and draw, so the counts taken next are the baseline.
  h.settle();
  int layouts = v->layouts, draws = v->draws;
  v->setNeedsLayout();
  v->setNeedsLayout();
  v->setNeedsDisplay();
  v->setNeedsDisplay();
  // setNeedsLayout only marks the view. The work waits for the run loop.
  EXPECT_EQ(v->layouts, layouts);  // nothing inside the call
  h.settle();
  // Two requests of each kind merge into a single pass.
  EXPECT_EQ(v->layouts, layouts + 1);
  EXPECT_EQ(v->draws, draws + 1);
}

}  // namespace
