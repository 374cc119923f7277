// The navigation controller's orientation rows again, with the real live screens on top.

#include <gtest/gtest.h>

#include <functional>

#include "foundation/ui/navigation_view_controller.h"
#include "live/zv_landscape_record_view_controller.h"
#include "live/zv_screen_view_controller.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;

namespace {

// A subclass that adds nothing; its row expects the landscape mask and LandscapeRight.
class ScreenBroadcastVariant : public zvScreenViewController {
  PLATFORM_CLASS(ScreenBroadcastVariant, zvScreenViewController)
};

// A camera screen other than the landscape one; its row expects portrait only.
class OtherCameraScreen : public zvRecordViewController {
  PLATFORM_CLASS(OtherCameraScreen, zvRecordViewController)
};

TEST(LiveNavigationRows, OrientationsFollowTheRealLiveScreens) {
  testsupport::UiHarness h;
  livetest::useSyntheticDevices();
  // Returns a factory, so each row builds a new screen live with its portrait setting made before
  // the navigation controller wraps it.
  auto screenLive = [](bool portrait) {
    return [portrait]() -> std::shared_ptr<ui::ViewController> {
      auto s = std::make_shared<zvScreenViewController>();
      s->setIsPortrait(portrait);
      return s;
    };
  };
  // Each row gives the system version and idiom to patch in, how to build the top screen, and the
  // mask and preferred orientation the navigation controller must report for it.
  struct Row {
    const char* what;
    std::function<std::shared_ptr<ui::ViewController>()> make;
    const char* version;
    const char* idiom;
    unsigned mask;
    ui::Orientation preferred;
  } rows[] = {
      {"landscape camera", [] { return std::make_shared<zvLandscapeRecordViewController>(); }, "9.3", "phone",
       ui::orientation_mask::Landscape, ui::Orientation::LandscapeRight},
      {"another camera screen", [] { return std::make_shared<OtherCameraScreen>(); }, "9.3", "phone",
       ui::orientation_mask::Portrait, ui::Orientation::Portrait},
      {"screen live portrait", screenLive(true), "9.3", "phone", ui::orientation_mask::Portrait,
       ui::Orientation::Portrait},
      {"screen live landscape, phone 7.1", screenLive(false), "7.1", "phone", ui::orientation_mask::Landscape,
       ui::Orientation::LandscapeRight},
      {"screen live landscape, iPad 7.1", screenLive(false), "7.1", "pad", ui::orientation_mask::Landscape,
       ui::Orientation::LandscapeLeft},
      {"screen live landscape, iPad 8.0", screenLive(false), "8.0", "pad", ui::orientation_mask::Landscape,
       ui::Orientation::LandscapeRight},
      {"subclass of the screen live", [] { return std::make_shared<ScreenBroadcastVariant>(); }, "9.3", "phone",
       ui::orientation_mask::Landscape, ui::Orientation::LandscapeRight},
  };
  for (const auto& r : rows) {
    // The settings are patched before the screen and controller are built; only the iPad 7.1 row
    // expects LandscapeLeft, while the iPad 8.0 row and the phone 7.1 row expect LandscapeRight.
    platform::Settings::patchForTests({{"app", {{"system_version", r.version}, {"idiom", r.idiom}}}});
    auto nav = zvNavigationViewController::make(r.make());
    EXPECT_EQ(nav->supportedInterfaceOrientations(), r.mask) << r.what;
    EXPECT_EQ(nav->preferredInterfaceOrientationForPresentation(), r.preferred) << r.what;
  }
}

}  // namespace
