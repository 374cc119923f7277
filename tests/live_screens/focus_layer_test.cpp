// The focus layer: where a tap focuses the camera, the green square's life, the keyboard, the
// two-finger tap and the controls above the layer.

#include <gtest/gtest.h>

#include <cmath>

#include "live/focus_point_mapping.h"
#include "live/x_ui_event_view.h"
#include "platform/gl/image_chain.h"
#include "platform/ui/button.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;
using testsupport::UiHarness;

namespace {

TEST(FocusMapping, TapsBecomePointsOfTheCameraPicture) {
  // Landscape: a 480 x 320 view shows 1280 x 720 whole (fit), bars of 25 points above and below;
  // the back camera's picture is not turned.
  const FocusGeometry landscape{{480, 320}, {1280, 720}, platform::gl::kFillFit, {1280, 720}, platform::gl::kNoRotation};
  // Portrait: a 375 x 667 view filled by 368 x 640 (cut left and right); the front camera's
  // 640 x 480 picture is turned a quarter and mirrored (the transpose), then cut to 368 wide.
  const FocusGeometry portrait{{375, 667}, {368, 640}, platform::gl::kFillFill, {640, 480},
                               platform::gl::kRotateRightFlipVertical};
  struct Row {
    const char* what;
    const FocusGeometry* g;
    ui::Point tap;
    ui::Point expected;
  } rows[] = {
      {"landscape centre", &landscape, {240, 160}, {0.5, 0.5}},
      {"landscape picture's top-left", &landscape, {0, 25}, {0, 0}},
      {"landscape picture's bottom-right", &landscape, {480, 295}, {1, 1}},
      {"landscape quarter", &landscape, {120, 92.5}, {0.25, 0.25}},
      {"landscape bar above: nearest picture point", &landscape, {360, 4}, {0.75, 0}},
      {"landscape bar below", &landscape, {120, 319}, {0.25, 1}},
      {"portrait centre", &portrait, {187.5, 333.5}, {0.5, 0.5}},
      // Left edge of the view: the shown picture starts 4.26 points further left, and the
      // camera picture is cut to 368 of 480 columns; the transpose makes columns rows.
      {"portrait top-left corner", &portrait, {0, 0}, {0, 0.12516}},
      {"portrait bottom-right corner", &portrait, {375, 667}, {1, 0.87484}},
      {"portrait top edge middle", &portrait, {187.5, 0}, {0, 0.5}},
  };
  for (const auto& r : rows) {
    const ui::Point p = focusPointForPreviewPoint(*r.g, r.tap);
    EXPECT_NEAR(p.x, r.expected.x, 1e-3) << r.what;
    EXPECT_NEAR(p.y, r.expected.y, 1e-3) << r.what;
  }
  // Mirroring alone flips the horizontal axis.
  FocusGeometry mirrored = landscape;
  mirrored.rotation = platform::gl::kFlipHorizontal;
  const ui::Point p = focusPointForPreviewPoint(mirrored, {120, 92.5});
  EXPECT_NEAR(p.x, 0.75, 1e-3);
  EXPECT_NEAR(p.y, 0.25, 1e-3);
}

// A screen with a preview container and a control layer holding the focus layer at the
// bottom, a button and a text field above it.
class LayerScreen : public ui::ViewController {
  PLATFORM_CLASS(LayerScreen, ViewController)
 public:
  std::shared_ptr<ui::View> preview, controls;
  std::shared_ptr<XUIEventView> layer;
  std::shared_ptr<ui::Button> button;
  std::shared_ptr<ui::TextField> field;
  int buttonTaps = 0;
  void viewDidLoad() override {
    ViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    preview = std::make_shared<ui::View>(b);
    view()->addSubview(preview);
    controls = std::make_shared<ui::View>(b);
    controls->setBackgroundColor(ui::Color::clear());
    view()->addSubview(controls);
    layer = std::make_shared<XUIEventView>(ui::Rect{});
    layer->setFrame(controls->bounds());
    controls->insertSubview(layer, 0);
    button = std::make_shared<ui::Button>(ui::Rect{20, 500, 80, 40});
    button->setTitle("控件");
    button->addAction(ui::TouchUpInside, [this](ui::Control&) { ++buttonTaps; });
    controls->addSubview(button);
    field = std::make_shared<ui::TextField>(ui::Rect{20, 600, 200, 30});
    controls->addSubview(field);
  }
};

class FocusLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    livetest::useSyntheticDevices();
    screen_ = std::make_shared<LayerScreen>();
    h.show(screen_);
  }
  void TearDown() override {
    screen_.reset();
    manager_.reset();
  }
  void attachCamera() {
    manager_ = KRCaptureManager::initWithVideoSize(1280, 720, 20, 1 << 20, 0);
    manager_->setPreviewView(screen_->preview);
    manager_->setImageFillMode(1);
    screen_->layer->mManager = manager_;
    h.settle();
    // The mapping reads the running camera.
    FocusGeometry g;
    ASSERT_TRUE(livetest::waitReal([&] { return currentFocusGeometry(*manager_, &g) && g.camera.width > 0; }));
  }
  std::pair<double, double> focus() { return manager_->session()->focusPointOfInterest(); }
  ui::Rect square() { return screen_->layer->mFocusPointView->presentationFrame(); }
  bool squareShown() { return !screen_->layer->mFocusPointView->isHidden(); }

  UiHarness h;
  std::shared_ptr<LayerScreen> screen_;
  std::shared_ptr<KRCaptureManager> manager_;
};

TEST_F(FocusLayerTest, ATapFocusesWhereItLandsAndTheSquareShrinksThenGoes) {
  attachCamera();
  const ui::Point tap{40, 150};
  h.window()->tap(tap);
  const ui::Point expected = focusPointForTap(*manager_, *screen_->layer, tap);
  EXPECT_NEAR(focus().first, expected.x, 1e-9);
  EXPECT_NEAR(focus().second, expected.y, 1e-9);
  EXPECT_GT(std::hypot(focus().first - 0.5, focus().second - 0.5), 0.3) << "not the centre of the picture";
  EXPECT_FALSE(squareShown()) << "showing waits for the main queue";
  h.settle();
  ASSERT_TRUE(squareShown());
  EXPECT_EQ(square(), (ui::Rect{tap.x - 50, tap.y - 50, 100, 100}));
  h.step(0.3);
  EXPECT_EQ(square(), (ui::Rect{tap.x - 32, tap.y - 32, 64, 64}));
  h.step(0.99);
  EXPECT_TRUE(squareShown());
  h.step(0.02);
  EXPECT_FALSE(squareShown());
}

TEST_F(FocusLayerTest, ASecondTapMovesTheSquareAndPutsOffItsEnd) {
  attachCamera();
  h.window()->tap({100, 100});
  h.settle();
  h.step(0.5);
  h.window()->tap({250, 400});
  h.settle();
  EXPECT_TRUE(squareShown());
  EXPECT_EQ(square(), (ui::Rect{200, 350, 100, 100})) << "starts again at 100 points at the new place";
  h.step(1.29);
  EXPECT_TRUE(squareShown()) << "the first tap's hide was cancelled";
  h.step(0.02);
  EXPECT_FALSE(squareShown()) << "gone 1.3 s after the second tap";
}

TEST_F(FocusLayerTest, WithTheKeyboardUpATapOnlyClosesIt) {
  attachCamera();
  h.window()->tap({300, 100});
  h.settle();
  h.step(2);
  const auto before = focus();
  screen_->field->becomeFirstResponder();
  ASSERT_TRUE(screen_->layer->isKeyboardShow);
  h.window()->tap({30, 30});
  h.settle();
  EXPECT_FALSE(screen_->field->isFirstResponder());
  EXPECT_FALSE(screen_->layer->isKeyboardShow);
  EXPECT_EQ(focus(), before) << "no focus while the keyboard was up";
  EXPECT_FALSE(squareShown());
  h.window()->tap({30, 30});
  h.settle();
  EXPECT_NE(focus(), before);
  EXPECT_TRUE(squareShown());
}

TEST_F(FocusLayerTest, ControlsAboveTheLayerKeepTheirTaps) {
  attachCamera();
  const auto before = focus();
  EXPECT_TRUE(h.tap(screen_->button.get()));
  EXPECT_EQ(screen_->buttonTaps, 1);
  EXPECT_EQ(focus(), before);
  EXPECT_FALSE(squareShown());
}

TEST_F(FocusLayerTest, TwoFingersOnlyLogTheZoomAndNothingWithoutACamera) {
  livetest::LogLines log;
  h.window()->tap({100, 100}, 2);
  h.settle();
  EXPECT_FALSE(log.contains("[doubleTop]")) << "no camera: nothing to log";
  h.window()->tap({100, 100});
  h.settle();
  EXPECT_TRUE(squareShown()) << "without a camera the square still shows";
  h.step(2);
  attachCamera();
  const auto before = focus();
  h.window()->tap({100, 100}, 2);
  h.settle();
  EXPECT_TRUE(log.contains("[doubleTop](zoom:"));
  EXPECT_EQ(focus(), before);
  EXPECT_FALSE(squareShown());
}

}  // namespace
