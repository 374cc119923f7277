// What the camera screens keep over repeated openings in a quiet room (no chat flowing): the
// landscape screen with the set-up screen's own picture size goes live and ends with its
// summary, the portrait one shows its start panel and is closed from it; the allocator's live
// bytes are read once nothing holds the screen and the engine has let go of its buffers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/explore/memory.h"
#include "engine/capture/ag_simple_session.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/screen_registry.h"
#include "live/live_screens.h"
#include "live/zv_portrait_record_view_controller.h"
#include "setup/portrait/portrait_camera_live_set_view.h"
#include "tests/live/live_fixture.h"

namespace livetest {
namespace {

class LiveScreenMemoryTest : public LiveFixture {
 protected:
  // One opening of the screen registered as `name`, closed as a streamer closes it; what the
  // process holds once the screen is gone.
  int64_t openAndClose(const std::string& name) {
    std::weak_ptr<BaseRecordViewController> gone;
    if (name == "zvLandscapeRecordViewController") {
      auto screen = presentLandscape(ZVVideoParam::initWithDefault());
      if (!screen) return -1;
      gone = screen;
      EXPECT_TRUE(waitForPicture(*screen));
      EXPECT_TRUE(h.tap(screen->btnLive.lock().get()));
      EXPECT_TRUE(waitFor([&] { return screen->streamState == KRStreamStateConnected && screen->timeStartRecorder != 0; }));
      // The success toast covers the screen for its moment.
      waitFor([&] { return toastText(*screen->view()).empty(); });
      EXPECT_TRUE(h.tap(screen->btnLive.lock().get()));
      EXPECT_TRUE(h.pressAlertButton("关闭"));
      EXPECT_TRUE(waitFor([&] { return summaries(*screen) == 1; }));
      EXPECT_TRUE(h.tapButton("确定"));
    } else {
      registerLiveScreens();
      ZVPreferences::setBool(true, zvPortraitRecordViewController::kTipShownKey);
      auto screen = std::dynamic_pointer_cast<zvPortraitRecordViewController>(ZVScreenRegistry::shared().make(name));
      if (!screen) return -1;
      gone = screen;
      screen->mZvVideoParam = ZVVideoParam::make(300, 240, 320, 15, 1.0f);
      showInNavigation(screen);
      auto& panel = *screen->portraitCameraLiveSetView;
      EXPECT_TRUE(waitFor([&] { return panel.requestedCoverStatus != PortraitCameraLiveSetView::kCoverRequesting; }));
      EXPECT_TRUE(h.tap(panel.closeButton.get()));
    }
    h.step(1.0);
    EXPECT_EQ(root->presentedViewController(), nullptr) << name;
    nav.reset();
    EXPECT_TRUE(waitFor([&] { return gone.expired(); }, std::chrono::seconds(10))) << name << " is still held once closed";
    // The engine lets go of its pictures and buffers on its own queue once the screen is gone.
    EXPECT_TRUE(AGSimpleSession::waitForTeardowns(std::chrono::seconds(10))) << name;
    return explore::heldBytes();
  }
};

TEST_F(LiveScreenMemoryTest, ReopeningACameraScreenKeepsNoMemory) {
  // The first openings fill what is made once (pictures of the bundle, fonts, the engine's
  // shaders); what the later ones keep may not come near a screen-sized picture (4 MB).
  constexpr int kOpenings = 20, kWarmUp = 5;
  constexpr double kBoundMBPerOpening = 1.0;
  for (const char* name : {"zvLandscapeRecordViewController", "zvPortraitRecordViewController"}) {
    SCOPED_TRACE(name);
    std::vector<int64_t> held;
    std::string figures;
    for (int i = 0; i < kOpenings; ++i) {
      held.push_back(openAndClose(name));
      ASSERT_GT(held.back(), 0);
      figures += " " + std::to_string(held.back() / 1024) + " KB";
    }
    const double perOpening = double(held.back() - held[kWarmUp - 1]) / (kOpenings - kWarmUp) / 1048576.0;
    EXPECT_LT(perOpening, kBoundMBPerOpening) << "held after each opening:" << figures;
  }
}

}  // namespace
}  // namespace livetest
