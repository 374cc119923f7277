// The landscape screen's first-use tips: beauty tip, then the chat-area tip, then never again,
// also in later screens; the flag is stored only when the second tip goes.

#include <gtest/gtest.h>

#include "foundation/app/zv_preferences.h"
#include "foundation/ui/navigation_view_controller.h"
#include "live/zv_landscape_record_view_controller.h"
#include "platform/ui/image.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;
using testsupport::UiHarness;

namespace {

// The tips fixture starts every test as a first use on synthetic devices, and each test opens the
// landscape screen inside a navigation controller.
class LandscapeTipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    livetest::useSyntheticDevices();
    // Removing the stored flag makes the screen show its tips again, whatever an earlier test
    // stored.
    ZVPreferences::removeObjectForKey(ZVPreferenceKeys::kLandscapeRecordTipShow);
  }
  // Closing here releases the screen even when a test failed with it still open.
  void TearDown() override { close(); }
  void open() {
    screen_ = std::make_shared<zvLandscapeRecordViewController>();
    nav_ = zvNavigationViewController::make(screen_);
    h.show(nav_);
  }
  // The navigation controller and the screen are dropped, then the queues are settled, so the next
  // open starts a new screen with no work left over from this one.
  void close() {
    nav_.reset();
    screen_.reset();
    h.settle();
  }
  // Gives a view's bounds in the control layer's coordinates, where the tip views are laid out, so
  // their frames can be compared directly.
  static ui::Rect inControls(ui::View& v, ui::View& controls) { return v.convertRectTo(v.bounds(), &controls); }

  UiHarness h;
  std::shared_ptr<zvLandscapeRecordViewController> screen_;
  std::shared_ptr<zvNavigationViewController> nav_;
};

TEST_F(LandscapeTipsTest, TheTwoTipsComeOnceInOrderAndNeverAgain) {
  open();
  auto controls = screen_->controlView.lock();
  ASSERT_TRUE(screen_->beautyTipView);
  EXPECT_EQ(screen_->beautyTipView->frame(), controls->bounds()) << "dims the whole control layer";
  EXPECT_EQ(screen_->beautyTipView->backgroundColor().a, 0.5);
  auto image = screen_->beautyTipImageView;
  ASSERT_TRUE(image);
  EXPECT_EQ(image->image(), ui::Image::named("美颜提醒"));
  auto beauty = screen_->btnBeauty.lock();
  const ui::Rect b = inControls(*beauty, *controls);
  // The tip picture starts 8 points right of the beauty button's left edge, at the button's bottom
  // edge, and is 270 x 95.
  EXPECT_EQ(image->frame(), (ui::Rect{b.x() + 8, b.maxY(), 270, 95}));
  EXPECT_EQ(controls->subviews().back(), image) << "above the dimming, above every control";
  EXPECT_FALSE(screen_->danmuManageTipView);

  // A tap on the picture itself closes the tip too: the picture takes no touches.
  h.window()->tap(image->convertPointTo({135, 50}, nullptr));
  h.settle();
  EXPECT_FALSE(screen_->beautyTipView);
  EXPECT_FALSE(screen_->beautyTipImageView);
  ASSERT_TRUE(screen_->danmuManageTipView);
  EXPECT_FALSE(ZVPreferences::boolForKey(ZVPreferenceKeys::kLandscapeRecordTipShow)) << "not yet";
  auto chat = screen_->chatView.lock();
  const ui::Rect c = inControls(*chat, *controls);
  // The guide picture is the tip view's topmost subview.
  auto* guide = screen_->danmuManageTipView->subviews().back().get();
  // The guide's left edge sits at the chat view's horizontal middle, 30 points below the chat
  // view's top.
  EXPECT_NEAR(guide->frame().x(), c.midX(), 1e-9);
  EXPECT_NEAR(guide->frame().y(), c.y() + 30, 1e-9);
  EXPECT_EQ(guide->frame().size, (ui::Size{296, 76}));
  EXPECT_EQ(static_cast<ui::ImageView*>(guide)->image(), ui::Image::named("弹幕区引导"));

  // A tap on the dimming closes the second tip, and only this stores the flag.
  h.window()->tap({20, 200});
  h.settle();
  EXPECT_FALSE(screen_->danmuManageTipView);
  EXPECT_TRUE(ZVPreferences::boolForKey(ZVPreferenceKeys::kLandscapeRecordTipShow));

  // A later screen shows none.
  close();
  open();
  EXPECT_FALSE(screen_->beautyTipView);
  EXPECT_FALSE(screen_->danmuManageTipView);
}

TEST_F(LandscapeTipsTest, LeavingBeforeTheSecondTipShowsTheFirstAgain) {
  open();
  // Tapping the dimming view closes the beauty tip and brings up the chat-area tip, but no flag is
  // stored yet.
  h.tap(screen_->beautyTipView.get());
  ASSERT_TRUE(screen_->danmuManageTipView);
  close();
  open();
  EXPECT_TRUE(screen_->beautyTipView) << "the flag is stored only when the second tip goes";
}

}  // namespace
