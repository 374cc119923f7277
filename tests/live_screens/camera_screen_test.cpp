// The camera screen base on a window: the capture set-up of both variants, camera access, the
// focus layer over the real preview, flash and camera switch, spacing on narrow screens and the
// beauty button's round trip.

#include <gtest/gtest.h>

#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/navigation_view_controller.h"
#include "gifts/gift_animation_view.h"
#include "live/focus_point_mapping.h"
#include "live/zv_landscape_record_view_controller.h"
#include "platform/dispatch/run_loop.h"
#include "platform/gl/image_chain.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "tests/engine/gpu/held_camera_queue.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;
using testsupport::UiHarness;

namespace {

// A camera screen that is not the landscape one takes the portrait variant; this one has the
// least layout: the preview under a control layer.
class PortraitCameraScreen : public zvRecordViewController {
  PLATFORM_CLASS(PortraitCameraScreen, zvRecordViewController)
 public:
  // Builds only the two views the base class needs: a preview, and a transparent control layer
  // added after it so that it lies on top; both resize with the root.
  void loadView() override {
    ViewController::loadView();
    auto root = viewPtr();
    auto preview = std::make_shared<ui::View>(root->bounds());
    preview->setAutoresizingMask(ui::autoresizing::FlexibleWidth | ui::autoresizing::FlexibleHeight);
    root->addSubview(preview);
    previewView = preview;
    auto controls = std::make_shared<ui::View>(root->bounds());
    controls->setAutoresizingMask(ui::autoresizing::FlexibleWidth | ui::autoresizing::FlexibleHeight);
    controls->setBackgroundColor(ui::Color::clear());
    root->addSubview(controls);
    controlView = controls;
  }
};

class CameraScreenTest : public ::testing::Test {
 protected:
  // Patched after the harness member has been built, because the harness resets the settings.
  void SetUp() override { livetest::useSyntheticDevices(); }
  void TearDown() override {
    nav_.reset();
    screen_.reset();
  }
  // Called with no completion; the status must already read 1 on return, the value that goes with
  // a granted camera in these tests (2 goes with a refusal).
  void grantAccess() {
    KRCaptureManager::requestCaptureDeviceAccessWithCompletionHandler(nullptr);
    ASSERT_EQ(KRCaptureManager::captureDeviceAuthorizedStatus(), 1);
  }
  // Shows the screen inside a navigation controller, as the set-up screen does, and keeps it in
  // screen_ so that session() can reach it.
  template <class Screen>
  std::shared_ptr<Screen> show(ZVVideoParamPtr param = nullptr) {
    auto screen = std::make_shared<Screen>();
    screen->mZvVideoParam = std::move(param);
    screen_ = screen;
    nav_ = zvNavigationViewController::make(screen);
    h.show(nav_);
    return screen;
  }
  // Requires the screen to have built its capture manager.
  const std::shared_ptr<AGSimpleSession>& session() { return screen_->zvRecorderManager->session(); }
  // The preview counts as attached once any descendant of previewView is of the kind named
  // AGPreviewHostView.
  bool previewAttached() {
    auto preview = screen_->previewView.lock();
    return preview && preview->findKindOf("AGPreviewHostView") != nullptr;
  }
  long cameraPosition() {
    std::shared_ptr<avgraph::iOS::GlazeSource> source;
    // The lambda stores the source so that it can be used after the wait; -1 means no camera
    // appeared within 15 s.
    livetest::waitReal([&] { return (source = session()->glazeSource()) && source->camera(); });
    return source && source->camera() ? source->camera()->cameraPosition() : -1;
  }

  UiHarness h;
  std::shared_ptr<zvRecordViewController> screen_;
  std::shared_ptr<zvNavigationViewController> nav_;
};

TEST_F(CameraScreenTest, EachVariantMakesItsEngine) {
  struct Row {
    const char* what;
    bool landscape;
    ZVVideoParamPtr param;
    double width, height;
    int fps, bitrate;
    long camera;
    int fillMode;
    const char* panel;
  } rows[] = {
      {"landscape without parameters", true, nullptr, 1280, 720, 20, 1048576, GlazeVideoCamera::kPositionBack, 1,
       "BeautySetView"},
      {"portrait without parameters", false, nullptr, 368, 640, 25, 768000, GlazeVideoCamera::kPositionFront, 2,
       "VerticalBeautySetView"},
      {"portrait given wider than tall", false, ZVVideoParam::make(750, 640, 368, 25, 1.0f), 368, 640, 25, 768000,
       GlazeVideoCamera::kPositionFront, 2, "VerticalBeautySetView"},
      {"landscape given taller than wide", true, ZVVideoParam::make(512, 360, 640, 25, 1.0f), 360, 640, 25, 524288,
       GlazeVideoCamera::kPositionBack, 1, "BeautySetView"},
  };
  // Granted once: the status carries over to every row.
  grantAccess();
  for (const auto& r : rows) {
    if (r.landscape) {
      show<zvLandscapeRecordViewController>(r.param);
    } else {
      show<PortraitCameraScreen>(r.param);
    }
    ASSERT_TRUE(screen_->zvRecorderManager) << r.what;
    EXPECT_EQ(session()->videoSize().width, r.width) << r.what;
    EXPECT_EQ(session()->videoSize().height, r.height) << r.what;
    EXPECT_EQ(session()->fps(), r.fps) << r.what;
    EXPECT_EQ(session()->bitrate(), r.bitrate) << r.what;
    EXPECT_EQ(cameraPosition(), r.camera) << r.what;
    EXPECT_EQ(session()->imageFillMode(), r.fillMode) << r.what;
    // The panel's class differs by variant, and in both it starts hidden on the root view, over
    // the whole screen.
    ASSERT_TRUE(screen_->viewBeauty);
    EXPECT_TRUE(screen_->viewBeauty->isMemberOf(r.panel)) << r.what;
    EXPECT_TRUE(screen_->viewBeauty->isHidden());
    EXPECT_EQ(screen_->viewBeauty->superview(), screen_->view()) << "over the whole screen, not in the controls";
    auto controls = screen_->controlView.lock();
    // The focus layer is the first subview of the controls, so every control added later lies
    // above it and gets touches first.
    EXPECT_EQ(controls->subviews().front(), screen_->mEventview) << "the focus layer is under every control";
    EXPECT_EQ(screen_->mEventview->frame(), controls->bounds());
    EXPECT_TRUE(previewAttached()) << r.what;
    // Dropping the screen and settling before the next row means that row's session starts on its
    // own.
    nav_.reset();
    screen_.reset();
    h.settle();
  }
}

TEST_F(CameraScreenTest, CameraAccessByItsStatus) {
  // Not asked yet: the request's answer attaches the preview later, on the main queue.
  show<zvLandscapeRecordViewController>();
  EXPECT_EQ(KRCaptureManager::captureDeviceAuthorizedStatus(), 1);
  EXPECT_TRUE(previewAttached());
  EXPECT_FALSE(h.alert());
  nav_.reset();
  screen_.reset();

  // Refused during this screen's own request: nothing at all.
  livetest::useSyntheticDevices({{"camera", {{"permission", "denied"}}}});
  show<zvLandscapeRecordViewController>();
  EXPECT_EQ(KRCaptureManager::captureDeviceAuthorizedStatus(), 2);
  EXPECT_FALSE(previewAttached());
  EXPECT_FALSE(h.alert()) << "a refusal in this screen's own request shows nothing";
  nav_.reset();
  screen_.reset();

  // Refused earlier in this run: the alert.
  show<zvLandscapeRecordViewController>();
  EXPECT_FALSE(previewAttached());
  auto alert = h.alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "提示");
  EXPECT_EQ(alert->message(), "您没有授权开启摄像头");
  EXPECT_TRUE(h.pressAlertButton("确定"));
}

TEST_F(CameraScreenTest, TheLandscapeScreenTurnsTheInterfaceAndBackWhenItGoes) {
  grantAccess();
  show<zvLandscapeRecordViewController>();
  EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::Orientation::LandscapeRight);
  EXPECT_EQ(ui::Device::current().orientation(), ui::Orientation::LandscapeRight);
  EXPECT_GT(screen_->view()->bounds().width(), screen_->view()->bounds().height());
  // Leaving the screen returns both the status bar and the device to portrait.
  screen_->viewWillDisappear(false);
  EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::Orientation::Portrait);
  EXPECT_EQ(ui::Device::current().orientation(), ui::Orientation::Portrait);
}

TEST_F(CameraScreenTest, FlashFollowsTheTorchAndTheCamera) {
  grantAccess();
  show<zvLandscapeRecordViewController>();
  auto flash = screen_->btnFlash.lock();
  auto& manager = *screen_->zvRecorderManager;
  ASSERT_TRUE(livetest::waitReal([&] { return manager.isSupportTorchOn(); }));
  // Disabled by hand so that the check shows the screen re-enabling the flash one second after it
  // appears.
  flash->setEnabled(false);
  h.step(0.99);
  EXPECT_FALSE(flash->isEnabled());
  h.step(0.02);
  EXPECT_TRUE(flash->isEnabled()) << "1 s after appearing: the back camera has a torch";

  flash->sendActions(ui::TouchUpInside);
  EXPECT_TRUE(manager.isTorchOn());
  // With the torch on, the flash's normal image is the one named "闪光灯".
  EXPECT_EQ(flash->backgroundImageForState(ui::control_state::Normal), ui::Image::named("闪光灯"));

  // The camera's queue is busy (a frame in a slow chain): the tap does not wait for it, and the
  // flash follows once the switch is complete.
  ASSERT_EQ(cameraPosition(), GlazeVideoCamera::kPositionBack);
  // Holds the camera's queue busy, as a slow frame would, so the switch cannot complete yet.
  zvtest::HeldCameraQueue busy(*session()->glazeSource()->camera());
  screen_->btnSwitchCamera.lock()->sendActions(ui::TouchUpInside);
  EXPECT_TRUE(busy.held()) << "the tap waited for the camera's queue";
  h.settle();
  // While the switch is pending, the flash still reflects the back camera.
  EXPECT_TRUE(flash->isEnabled()) << "not before the switch is complete";
  busy.release();
  const auto switched = [&](bool enabled) {
    // Waits on the main loop, not with waitReal, because the flash is updated there once the
    // switch completes.
    return livetest::waitOnMainLoop([&] { return flash->isEnabled() == enabled; }, std::chrono::seconds(10));
  };
  ASSERT_TRUE(switched(false)) << "the front camera has no torch";
  EXPECT_FALSE(manager.isTorchOn());
  EXPECT_EQ(flash->backgroundImageForState(ui::control_state::Normal), ui::Image::named("关闭闪光灯"));
  EXPECT_EQ(cameraPosition(), GlazeVideoCamera::kPositionFront);

  screen_->btnSwitchCamera.lock()->sendActions(ui::TouchUpInside);
  ASSERT_TRUE(switched(true));
  // Switching back enables the flash again but leaves the torch off.
  EXPECT_FALSE(manager.isTorchOn()) << "switching back does not switch the torch on";
  EXPECT_EQ(cameraPosition(), GlazeVideoCamera::kPositionBack);
}

TEST_F(CameraScreenTest, ATorchThatStaysOffIsNotShownAsOn) {
  grantAccess();
  show<zvLandscapeRecordViewController>();
  auto flash = screen_->btnFlash.lock();
  ASSERT_EQ(cameraPosition(), GlazeVideoCamera::kPositionBack);
  // On the front camera the engine cannot switch the torch on.
  screen_->btnSwitchCamera.lock()->sendActions(ui::TouchUpInside);
  ASSERT_TRUE(livetest::waitReal([&] { return cameraPosition() == GlazeVideoCamera::kPositionFront; }));
  // On the front camera a tap on the flash leaves the torch off, and the button keeps its off
  // image.
  flash->sendActions(ui::TouchUpInside);
  EXPECT_FALSE(screen_->zvRecorderManager->isTorchOn());
  EXPECT_EQ(flash->backgroundImageForState(ui::control_state::Normal), ui::Image::named("关闭闪光灯"));
}

TEST_F(CameraScreenTest, NarrowScreensGetTightButtonSpacing) {
  struct Row {
    double width, height, margin;
  } rows[] = {{320, 568, 7}, {320, 480, 7}, {375, 667, 15}, {414, 736, 15}};
  grantAccess();
  for (const auto& r : rows) {
    platform::Settings::patchForTests({{"ui", {{"screen_width", r.width}, {"screen_height", r.height}}}});
    show<zvLandscapeRecordViewController>();
    ASSERT_FALSE(screen_->btnMarginLayoutConstraintCollection.empty());
    for (const auto& m : screen_->btnMarginLayoutConstraintCollection) EXPECT_EQ(m->constant(), r.margin) << r.width;
    nav_.reset();
    screen_.reset();
    h.settle();
  }
}

TEST_F(CameraScreenTest, TheBeautyButtonSwapsTheControlsForThePanelAndBack) {
  grantAccess();
  show<zvLandscapeRecordViewController>();
  auto controls = screen_->controlView.lock();
  auto panel = screen_->viewBeauty;
  screen_->btnBeauty.lock()->sendActions(ui::TouchUpInside);
  // The panel shows at once, and the controls are hidden only when the 0.3 s swap ends, with alpha
  // 0.
  EXPECT_FALSE(panel->isHidden());
  h.step(0.3);
  EXPECT_TRUE(controls->isHidden());
  EXPECT_EQ(controls->alpha(), 0);
  panel->hideBeautyButtonClicked(nullptr);
  EXPECT_FALSE(controls->isHidden());
  // Closing the panel unhides the controls straight away at a presented alpha of 0, and they fade
  // to 1 over 0.3 s.
  EXPECT_EQ(controls->presentationAlpha(), 0);
  h.step(0.3);
  EXPECT_EQ(controls->presentationAlpha(), 1);
  EXPECT_TRUE(panel->isHidden());
}

// The focus table on the real preview: a 480 x 320 landscape screen shows 1280 x 720 whole
// with bars of 25 points; the portrait screen fills 320 x 480 with 368 x 640.
TEST_F(CameraScreenTest, FocusFollowsTheTapOnBothPreviews) {
  platform::Settings::patchForTests({{"ui", {{"screen_width", 320}, {"screen_height", 480}}}});
  // Marks the tip as already shown, so that no tip covers the focus layer.
  ZVPreferences::setBool(true, ZVPreferenceKeys::kLandscapeRecordTipShow);  // no tips over the layer
  grantAccess();
  struct Tap {
    const char* what;
    ui::Point at;
    ui::Point expected;
  };
  show<zvLandscapeRecordViewController>();
  ASSERT_EQ(screen_->view()->bounds().size, (ui::Size{480, 320}));
  // 1280 x 720 at a width of 480 is 270 high, which leaves bars of (320 - 270) / 2 = 25. So (1,
  // 26) maps to (1/480, 1/270), taps in the bars clamp y to 0 or 1, and (60, 315) gives x = 60/480
  // = 0.125.
  const Tap landscape[] = {
      {"centre", {240, 160}, {0.5, 0.5}},
      {"picture's top-left", {1, 26}, {1 / 480.0, 1 / 270.0}},
      {"picture's bottom-right", {479, 294}, {479 / 480.0, 269 / 270.0}},
      {"bar above", {240, 10}, {0.5, 0}},
      {"bar below, left", {60, 315}, {0.125, 1}},
  };
  auto& s = *session();
  for (const auto& t : landscape) {
    h.window()->tap(t.at);
    h.settle();
    EXPECT_NEAR(s.focusPointOfInterest().first, t.expected.x, 1e-3) << t.what;
    EXPECT_NEAR(s.focusPointOfInterest().second, t.expected.y, 1e-3) << t.what;
    // The focus square's centre is the tap point, even when the tap falls in a bar.
    EXPECT_EQ(screen_->mEventview->mFocusPointCenter, t.at) << "the square stays at the tap";
    h.step(2);
  }
  nav_.reset();
  screen_.reset();
  h.settle();

  show<PortraitCameraScreen>();
  ASSERT_EQ(screen_->view()->bounds().size, (ui::Size{320, 480}));
  FocusGeometry g;
  // The camera turns its picture once it runs.
  ASSERT_TRUE(livetest::waitReal(
      [&] { return currentFocusGeometry(*screen_->zvRecorderManager, &g) && g.rotation != 0; }));
  EXPECT_EQ(g.fillMode, 2);
  EXPECT_EQ(g.rotation, platform::gl::kRotateRightFlipVertical);
  // 368 x 640 fills 320 x 480 by overflowing 38 points above and below; it was cut from the
  // front camera's 640 x 480 picture turned to 480 x 640 (368 of 480 columns kept) and mirrored,
  // which together make the transpose: the view's rows run along the camera's columns.
  const double v0 = (1 - 480 / (640 * 320 / 368.0)) / 2;  // 0.0687: the view's top edge
  const double u0 = (1 - 368 / 480.0) / 2;                 // 0.1167: the view's left edge
  const Tap portrait[] = {
      {"centre", {160, 240}, {0.5, 0.5}},
      {"top-left", {0, 0}, {v0, u0}},
      {"bottom-right", {319.999, 479.999}, {1 - v0, 1 - u0}},
      {"top edge, right", {319.999, 0}, {v0, 1 - u0}},
  };
  auto& p = *session();
  for (const auto& t : portrait) {
    h.window()->tap(t.at);
    h.settle();
    EXPECT_NEAR(p.focusPointOfInterest().first, t.expected.x, 1e-3) << t.what;
    EXPECT_NEAR(p.focusPointOfInterest().second, t.expected.y, 1e-3) << t.what;
    h.step(2);
  }
}

}  // namespace

namespace {

// A gift with a fixed pc of 1000 and a display name made from the id; ef is set only when one is
// given, so the no-ef case stays unset.
std::shared_ptr<ZVGiftModel> giftOf(const char* id, std::optional<int> ef) {
  auto gift = std::make_shared<ZVGiftModel>();
  gift->id = id;
  gift->name = zv::received::shown(std::string("礼物") + id, zv::received::Field::GiftName);
  gift->pc = ZVNumber(int64_t{1000});
  if (ef) gift->ef = ZVNumber(*ef);
  return gift;
}

TEST_F(CameraScreenTest, GiftsReachTheBannersAndOnlyThoseWithAnEffectKindTheEffects) {
  grantAccess();
  ZVPreferences::setBool(true, ZVPreferenceKeys::kLandscapeRecordTipShow);
  show<zvLandscapeRecordViewController>();
  auto controls = screen_->controlView.lock();
  ZVGiftPanelModel g;
  g.senderName = "听风的鱼";
  g.senderId = "2001";
  g.hits = 1;
  // Neither a missing ef nor an ef of 0 creates the effects container, though the banner list is
  // still made.
  for (auto ef : {std::optional<int>{}, std::optional<int>{0}}) {
    g.giftModel = giftOf("1", ef);
    screen_->userSendGift(g);
    EXPECT_EQ(controls->findKindOf("GiftEffectContainerView"), nullptr) << "no effect for ef 0 or none";
  }
  auto combo = controls->findKindOf("zvComboListView");
  ASSERT_NE(combo, nullptr);
  h.settle();
  const ui::Rect c = controls->bounds();
  // The combo list is 240 x 202, pinned to the right edge with its bottom 39 points above the
  // controls' bottom.
  EXPECT_EQ(combo->frame(), (ui::Rect{c.width() - 240, c.height() - 39 - 202, 240, 202}));
  EXPECT_EQ(combo->superview(), controls.get());

  // A gift with ef 1 creates the effects container, which takes no touches and holds this one
  // gift.
  g.giftModel = giftOf("3", 1);
  g.senderId = "2003";
  screen_->userSendGift(g);
  auto* effects = dynamic_cast<GiftEffectContainerView*>(controls->findKindOf("GiftEffectContainerView"));
  ASSERT_NE(effects, nullptr);
  EXPECT_FALSE(effects->isUserInteractionEnabled()) << "touches pass through";
  EXPECT_EQ(effects->viewGiftAnimation()->arrayGift().size(), 1u);
  EXPECT_EQ(controls->findKindOf("zvComboListView"), combo) << "made once and kept";
}

}  // namespace
