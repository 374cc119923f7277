// An axis fixed by both edges and the size: the optional constraint of the lowest priority
// gives way, so swapping two priorities moves the item.

#include <gtest/gtest.h>

#include "platform/ui/layout_constraint.h"
#include "platform/ui/view.h"

namespace {

using namespace platform::ui;
using A = LayoutAttribute;

TEST(LayoutConstraintPriorities, TheLowestOfThreeOnOneAxisGivesWay) {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 480));
  auto area = std::make_shared<View>(Rect(0, 0, 100, 100));
  root->addSubview(area);
  auto top = LayoutConstraint::equal(area, A::Top, root, 100);
  auto height = LayoutConstraint::fixed(area, A::Height, 200);
  top->setPriority(layout_priority::kDefaultHigh);
  height->setPriority(layout_priority::kDefaultLow);
  root->addConstraints({top, height, LayoutConstraint::equal(area, A::Bottom, root, -60)});
  root->layoutIfNeeded();
  EXPECT_EQ(area->frame(), Rect(0, 100, 100, 320));

  top->setPriority(layout_priority::kDefaultLow);
  height->setPriority(layout_priority::kDefaultHigh);
  root->layoutIfNeeded();
  EXPECT_EQ(area->frame(), Rect(0, 220, 100, 200));

  // All three required: the size and the top edge place it, as before.
  top->setPriority(layout_priority::kRequired);
  height->setPriority(layout_priority::kRequired);
  root->layoutIfNeeded();
  EXPECT_EQ(area->frame(), Rect(0, 100, 100, 200));
}

}  // namespace
