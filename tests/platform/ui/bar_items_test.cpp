/*
 * Checks how a navigation bar places the custom views of right bar items. A list stands from the
 * right edge inward with 8-point gaps. An item's set width reserves that space with its view
 * centred in it, and width 0 uses the view's own width. A lone item stands 8 points from the right
 * edge.
 */
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

TEST(BarItems, SeveralRightItemsStandFromTheRightEdgeInwardEachInItsWidth) {
  testsupport::UiHarness h;
  auto page = std::make_shared<ViewController>();
  auto clock = std::make_shared<Label>(Rect(0, 0, 40, 20));
  auto settings = Button::make(Rect(0, 0, 70, 30));
  int pressed = 0;
  settings->addAction(TouchUpInside, [&](Control&) { ++pressed; });
  auto alert = Button::make(Rect(0, 0, 90, 30));
  auto clockItem = BarButtonItem::withCustomView(clock);
  clockItem->width = 60;
  page->navigationItem().rightBarButtonItems = {clockItem, BarButtonItem::withCustomView(settings),
                                                BarButtonItem::withCustomView(alert)};
  // The single item is not shown beside a list.
  page->navigationItem().rightBarButtonItem = BarButtonItem::withTitle("x", [] {});
  auto nav = NavigationController::make(page);
  h.show(nav);
  NavigationBar* bar = nav->navigationBar();
  double w = bar->bounds().width();
  ASSERT_EQ(bar->rightViews(), (std::vector<View*>{clock.get(), settings.get(), alert.get()}));
  EXPECT_EQ(bar->rightView(), clock.get());
  // The clock's 40 points sit centred in its 60.
  EXPECT_DOUBLE_EQ(clock->frame().x(), w - 8 - 60 + 10);
  EXPECT_DOUBLE_EQ(settings->frame().maxX(), w - 8 - 60 - 8);
  // Each further item ends 8 points left of the one before it.
  EXPECT_DOUBLE_EQ(alert->frame().maxX(), settings->frame().x() - 8);
  EXPECT_DOUBLE_EQ(settings->frame().midY(), bar->bounds().height() / 2);
  EXPECT_TRUE(h.tap(settings.get()));
  EXPECT_EQ(pressed, 1);

  // A changed width moves the items left of it at the next layout pass.
  clockItem->width = 0;
  // With width 0 the slot takes the view's own 50 points.
  clock->setFrame(Rect(0, 0, 50, 20));
  bar->setNeedsLayout();
  h.settle();
  EXPECT_DOUBLE_EQ(clock->frame().x(), w - 8 - 50);
  EXPECT_DOUBLE_EQ(settings->frame().maxX(), w - 8 - 50 - 8);
}

TEST(BarItems, OneRightItemStandsAtTheRightEdgeAsBefore) {
  testsupport::UiHarness h;
  auto page = std::make_shared<ViewController>();
  auto b = Button::make(Rect(0, 0, 60, 32));
  page->navigationItem().rightBarButtonItem = BarButtonItem::withCustomView(b);
  auto nav = NavigationController::make(page);
  h.show(nav);
  EXPECT_EQ(nav->navigationBar()->rightViews(), (std::vector<View*>{b.get()}));
  EXPECT_DOUBLE_EQ(b->frame().maxX(), nav->navigationBar()->bounds().width() - 8);
}

}  // namespace
