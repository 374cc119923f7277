// A broadcast never outlives every way of stopping it: a live screen taken off the window for good
// (dismissed, popped, its stack or the window's root replaced) ends its broadcast as its stop
// button would, and its engine goes with it; one merely covered by what it presented goes on.

#include <functional>

#include "engine/capture/ag_simple_session.h"
#include "tests/live/live_fixture.h"

namespace livetest {
namespace {

using namespace std::chrono_literals;

class LiveLeftWindowTest : public LiveFixture {
 protected:
  // A plain screen to stand below or in place of the live one.
  static std::shared_ptr<ZVBaseViewController> plain() { return std::make_shared<ZVBaseViewController>(); }
};

TEST_F(LiveLeftWindowTest, ABroadcastWhoseScreenLeavesTheWindowEndsAndLetsGoOfTheEngine) {
  struct Way {
    const char* name;
    std::function<void(LiveTestScreen&)> takeOff;
  } ways[] = {
      {"its stack dismissed", [this](LiveTestScreen&) { root->dismissViewController(false); }},
      {"popped off its stack",
       [this](LiveTestScreen& s) {
         nav->setViewControllers({plain(), s.selfAs<ui::ViewController>()}, false);
         nav->popViewController(false);
       }},
      {"its stack replaced", [this](LiveTestScreen&) { nav->setViewControllers({plain()}, false); }},
      // As at sign-out: the root under the live screen's stack is replaced, and what it
      // presented leaves the window with it.
      {"the window's root replaced", [this](LiveTestScreen&) {
         h.window()->setRootViewController(plain());
         root.reset();
       }}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    if (!root) {
      root = plain();
      h.show(root);
    }
    auto screen = present();
    ASSERT_TRUE(goLive(*screen)) << pushLog();
    EXPECT_EQ(BaseRecordViewController::broadcastInProgress(), screen);
    std::weak_ptr<AGSimpleSession> session = screen->zvRecorderManager->session();
    std::weak_ptr<LiveTestScreen> gone = screen;
    const size_t closes = count("zhubo_closeroom");
    way.takeOff(*screen);
    screen.reset();
    nav.reset();
    ASSERT_TRUE(waitFor([&] { return !BaseRecordViewController::broadcastInProgress(); }, 20s)) << pushLog();
    EXPECT_EQ(count("zhubo_closeroom"), closes + 1);
    EXPECT_TRUE(peers.logged("[live] stopping the broadcast of LiveTestScreen: its screen left the window while live"));
    // Nothing else holds the screen: it goes, and its engine ends on its own queue.
    EXPECT_TRUE(waitFor([&] { return gone.expired(); }, 10s));
    EXPECT_TRUE(AGSimpleSession::waitForTeardowns(10s));
    EXPECT_TRUE(session.expired());
  }
}

TEST_F(LiveLeftWindowTest, ABroadcastWhoseScreenIsCoveredByWhatItPresentedGoesOn) {
  auto screen = present();
  ASSERT_TRUE(goLive(*screen)) << pushLog();
  auto cover = plain();
  screen->presentViewController(cover, false);
  h.step(3.0);
  EXPECT_FALSE(screen->isVisible());
  EXPECT_TRUE(isLive(*screen));
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
  EXPECT_EQ(BaseRecordViewController::broadcastInProgress(), screen);
  // Uncovered, it is still the one broadcast under way.
  cover->dismissViewController(false);
  h.step(3.0);
  EXPECT_TRUE(isLive(*screen));
  EXPECT_EQ(count("zhubo_closeroom"), 0u);
  EXPECT_EQ(BaseRecordViewController::broadcastInProgress(), screen);
}

}  // namespace
}  // namespace livetest
