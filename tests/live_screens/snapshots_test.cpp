// Pictures of the camera and screen-broadcast screens for a person to look at
// (build/snapshots/live_*.png): the landscape screen with the camera picture and each tip, the
// beauty panel, the focus square; the screen-broadcast screen with its menu open.

#include <gtest/gtest.h>

#include "engine/capture/ag_preview_host_view.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/navigation_view_controller.h"
#include "live/zv_landscape_record_view_controller.h"
#include "live/zv_screen_view_controller.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;
using testsupport::UiHarness;

namespace {

class LiveSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    livetest::useSyntheticDevices({{"services", {{"installed_apps", {"wxsession", "qq", "sina"}}}}});
  }
  void TearDown() override {
    nav_.reset();
    screen_.reset();
  }
  template <class Screen>
  std::shared_ptr<Screen> open() {
    auto screen = std::make_shared<Screen>();
    screen_ = screen;
    nav_ = zvNavigationViewController::make(screen);
    h.show(nav_);
    return screen;
  }
  // Waits until the preview has drawn a few camera pictures.
  bool cameraShows(zvRecordViewController& screen) {
    auto preview = screen.previewView.lock();
    auto* host = preview ? dynamic_cast<AGPreviewHostView*>(preview->findKindOf("AGPreviewHostView")) : nullptr;
    return host && livetest::waitReal([&] { return host->glView()->framesDrawn() >= 3; });
  }

  UiHarness h;
  std::shared_ptr<ui::ViewController> screen_;
  std::shared_ptr<zvNavigationViewController> nav_;
};

TEST_F(LiveSnapshots, LandscapeCameraScreen) {
  ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLandscapeRecordTipShow);
  auto screen = open<zvLandscapeRecordViewController>();
  ASSERT_TRUE(cameraShows(*screen));
  h.step(1.1);  // the beauty choice and the flash check
  ASSERT_TRUE(screen->beautyTipView);
  h.snapshot("live_landscape_beauty_tip");
  screen->removeBeautyTipView();
  h.settle();
  h.snapshot("live_landscape_danmu_tip");
  screen->removeDanmuManageTipView();
  h.settle();

  h.window()->tap({520, 260});  // on the white quarter, where the green square shows
  h.settle();
  h.step(0.3);
  h.snapshot("live_landscape_focus");
  h.step(1.1);

  screen->btnBeauty.lock()->sendActions(ui::TouchUpInside);
  h.step(0.3);
  h.snapshot("live_landscape_beauty_panel");
  EXPECT_FALSE(screen->viewBeauty->isHidden());
}

TEST_F(LiveSnapshots, ScreenBroadcastScreen) {
  auto screen = open<zvScreenViewController>();
  h.snapshot("live_screen_broadcast");
  screen->cameraPhotoBtnClick(nullptr);
  h.step(0.3);
  h.snapshot("live_screen_broadcast_menu");
  EXPECT_TRUE(screen->cameraPhotoIsExpand);
}

}  // namespace
