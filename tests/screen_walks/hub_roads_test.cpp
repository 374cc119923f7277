// From the set-up screen through the assistant hub into the screens it opens, every one real.

#include <gtest/gtest.h>

#include "danmaku/assistant/danmaku_screens.h"
#include "foundation/app/zv_preferences.h"
#include "gifts/gifts_screens.h"
#include "lottery/lottery_screens.h"
#include "setup/setup_screens.h"
#include "setup/zv_live_assistant_view_controller.h"
#include "setup/zv_set_view_controller.h"
#include "tests/support/ui/sim_screen_test.h"

namespace {

class HubRoadsTest : public testsupport::SimScreenTest {
 protected:
  HubRoadsTest() : SimScreenTest(true) {}
  void registerScreens() override {
    registerSetupScreens();
    registerLotteryScreens();
    registerDanmakuScreens();
    registerGiftsScreens();
  }
  std::string front() const { return nav_->topViewController() ? nav_->topViewController()->className() : "none"; }
};

// "本场排行" asks the hub below for the presents page; the hub pushes while the assistant walks
// the stack, so the walk must not read the stack it changes.
TEST_F(HubRoadsTest, RankOfTheAssistantOpensThePresentsPageOnce) {
  sim_->setRoomField("anchor", "show_status", 1);
  ZVPreferences::setObject(platform::Json("in"), "SetViewControllerIn");  // no first-use guide over the screen
  auto set = push<zvSetViewController>("zvSetViewController");
  ASSERT_TRUE(waitIdle(*set->view()));
  ASSERT_TRUE(h.tap(set->liveAssistantButton.get()));
  h.step(1);
  ASSERT_EQ(front(), "zvLiveAssistantViewController");
  auto hub = std::dynamic_pointer_cast<zvLiveAssistantViewController>(nav_->viewControllers().back());
  ASSERT_TRUE(waitIdle(*hub->view()));
  ASSERT_TRUE(h.tap(hub->danmuAssistBtn.get()));
  h.step(1);
  ASSERT_EQ(front(), "zvDanmakuAssistantViewController");
  const size_t depth = nav_->viewControllers().size();
  ASSERT_TRUE(h.tapButton("本场排行"));
  h.step(1);
  EXPECT_EQ(front(), "zvMyPresentViewController");
  EXPECT_EQ(nav_->viewControllers().size(), depth + 1);
}

}  // namespace
