// The compact sender banner's sequence in virtual time, as a reader of the window sees it.
#include <gtest/gtest.h>

#include "gifts/rocket_sender_view.h"
#include "platform/ui/finders.h"
#include "tests/support/ui/ui_harness.h"

namespace {

// Whatever reads whether the banner shows (the finders, the explorer) sees it for as long as
// any of it is on screen: through the fade-in, the hold and the fade-out, and hidden once the
// sequence is over.
TEST(RocketSenderViewTest, ReadsAsShownWhileAnyOfItIsOnScreen) {
  testsupport::UiHarness ui;
  auto banner = RocketSenderView::loadLandscapeFromXib();
  banner->setHidden(true);
  ui.window()->addSubview(banner);
  banner->show();
  ui.settle();
  constexpr double fadeOutStart = RocketSenderView::kShowSeconds + RocketSenderView::kHoldSeconds;
  constexpr double end = fadeOutStart + RocketSenderView::kHideSeconds;
  const struct {
    double at;  // seconds after the show
    double onScreen;  // the banner's alpha on screen (the fades ease in and out)
  } moments[] = {
      {RocketSenderView::kShowSeconds / 2, 0.5},
      {RocketSenderView::kShowSeconds + 0.01, 1},
      {fadeOutStart - 0.01, 1},
      {fadeOutStart + RocketSenderView::kHideSeconds / 2, 0.5},
      {end - RocketSenderView::kHideSeconds / 4, 0.125},  // easing out
      {end + 0.01, 0},
  };
  double now = 0;
  for (const auto& m : moments) {
    SCOPED_TRACE(m.at);
    ui.step(m.at - now);
    now = m.at;
    EXPECT_NEAR(banner->presentationAlpha(), m.onScreen, 0.02);
    EXPECT_EQ(platform::ui::isVisibleInTree(banner.get()), m.onScreen > 0);
  }
  EXPECT_TRUE(banner->isHidden());
}

}  // namespace
