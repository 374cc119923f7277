// The screen-broadcast screen on a window: wallpaper per orientation, the wallpaper menu, the
// picker, the share panel made once, no engine.

#include <gtest/gtest.h>

#include "account/share/recorder_share_view.h"
#include "foundation/ui/navigation_view_controller.h"
#include "foundation/ui/progress.h"
#include "foundation/ui/progress_hud.h"
#include "live/zv_screen_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;
namespace services = platform::services;
using testsupport::UiHarness;

namespace {

// Fixture that wraps a zvScreenViewController in a zvNavigationViewController and shows it on the
// harness window. SetUp selects synthetic devices before any screen is built.
class ScreenBroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override { livetest::useSyntheticDevices(); }
  // The navigation controller holds the screen, so it is released first; screen_ then drops the
  // test's own reference.
  void TearDown() override {
    nav_.reset();
    screen_.reset();
  }
  // Orientation is set before the screen is wrapped and shown, so the first layout already uses
  // the chosen wallpaper and interface orientation.
  void show(bool portrait) {
    screen_ = std::make_shared<zvScreenViewController>();
    screen_->setIsPortrait(portrait);
    nav_ = zvNavigationViewController::make(screen_);
    h.show(nav_);
  }
  // Locks the weak references to the three wallpaper-menu buttons. Each lock must succeed, so call
  // this only while the screen's view is loaded.
  std::vector<ui::Button*> menuButtons() {
    return {screen_->cameraBtn.lock().get(), screen_->photoBtn.lock().get(), screen_->cameraPhotoUpBtn.lock().get()};
  }
  // Checks the menu state in three places at once: every button's hidden flag, each button's
  // vertical constraint (5 when open, -36 when closed) and the cameraPhotoIsExpand flag. A failure
  // shows which of the three drifted.
  void expectMenu(bool open) {
    for (auto* b : menuButtons()) EXPECT_EQ(b->isHidden(), !open);
    for (const auto& c : {screen_->cameraBtnY, screen_->photoBtnY, screen_->cameraPhotoUpBtnY})
      EXPECT_EQ(c->constant(), open ? 5.0 : -36.0);
    EXPECT_EQ(screen_->cameraPhotoIsExpand, open);
  }

  UiHarness h;
  std::shared_ptr<zvScreenViewController> screen_;
  std::shared_ptr<zvNavigationViewController> nav_;
};

// The same checks run for landscape and portrait. Each row pairs an orientation with the wallpaper
// asset name and the status-bar orientation expected while the screen is shown.
TEST_F(ScreenBroadcastTest, WallpaperAndOrientationFollowTheScreensLayout) {
  struct Row {
    bool portrait;
    const char* wallpaper;
    ui::Orientation interface;
  } rows[] = {{false, "截屏直播底图-横667", ui::Orientation::LandscapeRight},
              {true, "截屏直播底图-竖667", ui::Orientation::Portrait}};
  for (const auto& r : rows) {
    show(r.portrait);
    EXPECT_EQ(screen_->wallpaperName(), r.wallpaper);
    EXPECT_EQ(screen_->bgv.lock()->image(), ui::Image::named(r.wallpaper));
    EXPECT_NE(ui::Image::named(r.wallpaper), nullptr) << "the picture exists";
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), r.interface);
    EXPECT_TRUE(screen_->allowBackgroundRun);
    EXPECT_EQ(screen_->zvRecorderManager, nullptr) << "no capture engine";
    EXPECT_TRUE(screen_->prefersStatusBarHidden());
    auto notice = screen_->tongbuLabel.lock();
    EXPECT_EQ(notice->cornerRadius(), 5);
    EXPECT_TRUE(notice->clipsToBounds());
    // Whichever way the screen was shown, the status bar returns to portrait on viewWillDisappear.
    screen_->viewWillDisappear(false);
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::Orientation::Portrait);
    // The screen is released and the harness settled inside the loop, so the portrait row starts
    // from a new controller rather than the landscape one.
    nav_.reset();
    screen_.reset();
    h.settle();
  }
}

TEST_F(ScreenBroadcastTest, TheMenuOpensAndClosesOnceEach) {
  show(false);
  expectMenu(false);
  ASSERT_TRUE(h.tapButton("换壁纸"));
  expectMenu(true);
  auto camera = screen_->cameraBtn.lock();
  auto menu = screen_->cameraPhotoBtn.lock();
  // Just after the tap the animation has only started. The presentation frame still sits at the
  // closed offset, 36 points above the menu button's bottom edge, matching the -36 constant.
  EXPECT_NEAR(camera->presentationFrame().y(), menu->frame().maxY() - 36, 1e-6) << "starts hidden behind the menu button";
  h.step(0.3);
  // After the 0.3 s animation the model frame rests at the open offset, 5 points below the menu
  // button's bottom edge.
  EXPECT_NEAR(camera->frame().y(), menu->frame().maxY() + 5, 1e-6);
  // Opening an open menu does nothing more.
  ASSERT_TRUE(h.tapButton("换壁纸"));
  EXPECT_FALSE(camera->hasAnimations());
  expectMenu(true);

  // Closing keeps the buttons visible while they slide back. They are hidden only after the 0.3 s
  // step below.
  ASSERT_TRUE(h.tapButton("收起"));
  for (auto* b : menuButtons()) EXPECT_FALSE(b->isHidden()) << "visible while sliding back";
  h.step(0.3);
  expectMenu(false);
  // Closing a closed menu does nothing.
  screen_->cameraPhotoUpBtnClick(nullptr);
  EXPECT_FALSE(camera->hasAnimations());
  expectMenu(false);
}

TEST_F(ScreenBroadcastTest, APickedPictureBecomesTheWallpaperAtItsSize) {
  show(false);
  const std::string picture = std::string(ZV_RESOURCES_DIR) + "/images/截屏直播底图-竖480@2x.png";
  h.tapButton("换壁纸");
  h.step(0.3);
  ASSERT_TRUE(h.tapButton("相册"));
  h.step(1);
  // The picker is the navigation controller's presented controller. A failed cast leaves a null
  // pointer, and the ASSERT stops the test.
  auto picker = std::dynamic_pointer_cast<services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, services::ImagePickerSource::PhotoLibrary);
  EXPECT_TRUE(picker->allowsEditing);
  picker->cancel();
  h.step(1);
  EXPECT_FALSE(nav_->presentedViewController());
  EXPECT_EQ(screen_->bgv.lock()->image(), ui::Image::named(screen_->wallpaperName())) << "a cancel keeps the wallpaper";

  ASSERT_TRUE(h.tapButton("拍照"));
  h.step(1);
  picker = std::dynamic_pointer_cast<services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, services::ImagePickerSource::Camera);
  // pickFile delivers the resource file through the picker as if it had been taken with the
  // camera. allowsEditing is set, so the wallpaper receives the edited result rather than the raw
  // file.
  ASSERT_TRUE(picker->pickFile(picture));
  h.step(1);
  EXPECT_FALSE(nav_->presentedViewController());
  auto wallpaper = screen_->bgv.lock();
  ASSERT_TRUE(wallpaper->image());
  EXPECT_EQ(wallpaper->image()->pixelWidth(), wallpaper->image()->pixelHeight()) << "the edited (square) picture";
  // The wallpaper view is sized to the picture's point size rather than stretched to fill the
  // screen.
  EXPECT_EQ(wallpaper->frame().size, wallpaper->image()->size());
}

TEST_F(ScreenBroadcastTest, WithoutACameraTheCameraButtonOpensTheAlbum) {
  show(false);
  // The settings patch limits the picker's sources to the photo library, so a camera request
  // cannot be served.
  platform::Settings::patchForTests({{"services", {{"image_picker", {{"sources", {"photo_library"}}}}}}});
  // Type 1 is the request this test treats as the camera button. With no camera source it must
  // open the picker on the photo library instead.
  screen_->pickerImageWithType(1);
  h.step(1);
  auto picker = std::dynamic_pointer_cast<services::ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType, services::ImagePickerSource::PhotoLibrary);
}

TEST_F(ScreenBroadcastTest, WithoutAnEngineTheLiveButtonIsRefusedAndTheBackButtonStillWorks) {
  // The screen is presented modally from a base controller, so the back button has a presenter to
  // return to.
  auto home = std::make_shared<ZVBaseViewController>();
  h.show(home);
  screen_ = std::make_shared<zvScreenViewController>();
  nav_ = zvNavigationViewController::make(screen_);
  home->presentViewController(nav_, false);
  h.settle();
  // Choosing the WeChat share target first means the refused live start must also leave that share
  // unsent.
  screen_->shareView->shareClick(screen_->shareView->btnWechat.get());
  ASSERT_TRUE(h.tap(screen_->btnLive.lock().get()));
  h.settle();
  EXPECT_FALSE(screen_->view()->viewWithTag(zv::kProgressSpinnerTag)) << "no progress that nothing would end";
  auto* hud = dynamic_cast<zv::ProgressHud*>(screen_->view()->viewWithTag(zv::kFailureHudTag));
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->detailsText(), "当前页面无法开启直播");
  EXPECT_FALSE(screen_->shareView->isSharing()) << "nothing shared for a start that cannot happen";
  // Three seconds pass before the back tap, so the failure overlay's timers run first.
  h.step(3);
  ASSERT_TRUE(h.tap(screen_->btnBack.lock().get()));
  h.step(1);
  EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(ScreenBroadcastTest, TheSharePanelIsMadeOnceAtTheFirstAppearanceUnderTheLiveButton) {
  show(false);
  // The share panel already exists right after show, before the first settle.
  auto share = screen_->shareView;
  ASSERT_TRUE(share);
  h.settle();
  auto live = screen_->btnLive.lock();
  const ui::Rect l = live->convertRectTo(live->bounds(), screen_->view());
  // The panel is 250×90, right-aligned with the live button and 20 points below it, in the screen
  // view's coordinates. For example, a live button ending at x=355, y=60 gives the rect (105, 80,
  // 250, 90).
  EXPECT_EQ(share->frame(), (ui::Rect{l.maxX() - 250, l.maxY() + 20, 250, 90}));
  // A full disappear/appear cycle must neither rebuild the panel nor add it a second time.
  screen_->viewWillDisappear(false);
  screen_->viewDidDisappear(false);
  screen_->viewWillAppear(false);
  screen_->viewDidAppear(false);
  EXPECT_EQ(screen_->shareView, share) << "built once";
  size_t panels = 0;
  // Counting subviews by class name catches a second panel even if it is a different object from
  // shareView.
  for (const auto& v : screen_->view()->subviews()) panels += v->isKindOf("RecorderShareView");
  EXPECT_EQ(panels, 1u);
}

}  // namespace
