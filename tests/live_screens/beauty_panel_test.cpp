// The beauty panels: the stored choice applied at start, the switch, the levels, the reset,
// the styles, the slide and the portrait close button, against the engine's real filter.

#include <gtest/gtest.h>

#include <array>

#include "engine/gpu/glaze_source.h"
#include "foundation/app/zv_preferences.h"
#include "foundation/ui/zv_color.h"
#include "live/beauty_set_view.h"
#include "platform/ui/view_controller.h"
#include "tests/live_screens/camera_fixture.h"

namespace ui = platform::ui;
using testsupport::UiHarness;

namespace {

// The four level keys in the panel's R, G, B, A order; the rows test indexes them in step with its
// stored values, so reordering them would put levels under the wrong keys.
const char* const kLevelKeys[4] = {kBeautyRKey, kBeautyGKey, kBeautyBKey, kBeautyAKey};

// A plain screen that only hosts the panel, which is added to its view at full size.
class PanelScreen : public ui::ViewController {
  PLATFORM_CLASS(PanelScreen, ViewController)
};

class BeautyPanelTest : public ::testing::Test {
 protected:
  // The synthetic devices are set here, after the harness member has been built, because the
  // harness resets the settings; removing the four levels and the disabled flag makes every test
  // start as a first use.
  void SetUp() override {
    livetest::useSyntheticDevices();
    for (const char* key : kLevelKeys) ZVPreferences::removeObjectForKey(key);
    ZVPreferences::removeObjectForKey(kBeautyDisabledKey);
    screen_ = std::make_shared<PanelScreen>();
    h.show(screen_);
  }
  // The panel goes first, then the screen, with the capture manager released last.
  void TearDown() override {
    panel_.reset();
    screen_.reset();
    manager_.reset();
  }
  // The glaze source appears on the engine's threads, so this polls in real time (up to 15 s)
  // before any test reads the filter through it.
  void makeManager() {
    manager_ = KRCaptureManager::initWithVideoSize(640, 360, 20, 1 << 19, 0);
    ASSERT_TRUE(livetest::waitReal([&] { return manager_->session()->glazeSource() != nullptr; }));
  }
  template <class Panel = BeautySetView>
  std::shared_ptr<Panel> makePanel() {
    // The style block logs every flag it is given into styles_ and the hide block counts into
    // hides_, which the tests compare with exact sequences; manager_ is still null when
    // makeManager was not called.
    auto panel = Panel::initWithZvRecorderManager(
        manager_, [this](bool enabled) { styles_.push_back(enabled); }, [this] { ++hides_; });
    panel->setFrame(screen_->view()->bounds());
    panel->setHidden(true);
    screen_->view()->addSubview(panel);
    panel_ = panel;
    // Lets layout run and the panel's one-second timer be scheduled before the test steps the
    // clock.
    h.settle();
    return panel;
  }
  // Slider values truncated to int, in R, G, B, A order, so they compare directly with levels().
  std::array<int, 4> sliders() {
    auto v = [](const std::weak_ptr<ui::Slider>& s) { return int(s.lock()->value()); };
    return {v(panel_->sliderR), v(panel_->sliderG), v(panel_->sliderB), v(panel_->sliderA)};
  }
  // The panel's in-memory levels, which need not match what is stored.
  std::array<int, 4> levels() {
    return {panel_->curRvalue, panel_->curGvalue, panel_->curBvalue, panel_->curAvalue};
  }
  // Null when the key was never written or has been removed.
  static platform::Value stored(const char* key) { return ZVPreferences::objectForKey(key); }
  // Whether the chain smooths (whichever chain runs).
  bool smoothing() { return manager_->session()->glazeSource()->smoothingOn(); }
  // The smoothing's parameters for levels: (1 - r, 1 - g, 1 - b, a) / 100.
  bool filterHas(std::array<int, 4> l) {
    // Polls because the filter is updated off the main thread; it fails while smoothing is off.
    // For {45, 36, 81, 18} it waits for 0.55, 0.64, 0.19, 0.18, each within 1e-4.
    return livetest::waitReal([&] {
      if (!smoothing()) return false;
      auto p = manager_->session()->glazeSource()->beautyParams();
      auto near = [](float a, double b) { return std::abs(a - b) < 1e-4; };
      return near(p[0], 1 - l[0] / 100.0) && near(p[1], 1 - l[1] / 100.0) && near(p[2], 1 - l[2] / 100.0) &&
             near(p[3], l[3] / 100.0);
    });
  }
  // Compares the packed 32-bit RGBA, so equal colours built in different ways still match.
  static bool sameColour(ui::Color a, ui::Color b) { return a.rgba32() == b.rgba32(); }

  UiHarness h;
  std::shared_ptr<PanelScreen> screen_;
  std::shared_ptr<KRCaptureManager> manager_;
  std::shared_ptr<BeautySetView> panel_;
  std::vector<bool> styles_;
  int hides_ = 0;
};

TEST_F(BeautyPanelTest, FirstUseTurnsBeautyOnWithTheEngineDefaultsOneSecondAfterCreation) {
  makeManager();
  makePanel();
  // 0.99 then 0.02 straddles the one-second delay: the style block fires once, with true, only
  // after the second step.
  h.step(0.99);
  EXPECT_TRUE(styles_.empty()) << "nothing is applied before 1 s";
  h.step(0.02);
  EXPECT_EQ(styles_, std::vector<bool>{true});
  EXPECT_TRUE(panel_->switchBeauty.lock()->isOn());
  // With nothing stored, the panel shows the engine defaults 31, 36, 81, 18.
  EXPECT_EQ(sliders(), (std::array<int, 4>{31, 36, 81, 18}));
  EXPECT_TRUE(filterHas({31, 36, 81, 18})) << "the levels handed over with the insertion reach the new filter";
  EXPECT_TRUE(manager_->session()->beautyEnabled());
  auto reset = panel_->resetBeautyButton.lock();
  EXPECT_TRUE(sameColour(reset->borderColor(), ui::Color::white()));
  EXPECT_EQ(reset->cornerRadius(), 6);
  EXPECT_TRUE(sameColour(reset->titleColorForState(ui::control_state::Normal), ui::Color::white()));
  EXPECT_TRUE(sameColour(panel_->sliderR.lock()->minimumTrackTintColor, zv::colorWithHexString("#DA5851")));
  // Applying the defaults at start leaves the level keys unset.
  EXPECT_TRUE(stored(kBeautyRKey).is_null()) << "starting writes no levels";
}

TEST_F(BeautyPanelTest, StoredDisabledLeavesTheFilterOutAndTheSlidersGrey) {
  // Set before the panel exists so that its start-up step reads it.
  ZVPreferences::setBool(true, kBeautyDisabledKey);
  makeManager();
  makePanel();
  h.step(1.0);
  EXPECT_EQ(styles_, std::vector<bool>{false});
  EXPECT_FALSE(panel_->switchBeauty.lock()->isOn());
  EXPECT_FALSE(manager_->session()->beautyEnabled());
  EXPECT_FALSE(smoothing());
  const ui::Color grey = zv::colorWithHexString("#999999");
  auto sliders = panel_->viewSliders.lock();
  // The container of the sliders refuses touches, so no slider inside it can move while beauty is
  // off.
  EXPECT_FALSE(sliders->isUserInteractionEnabled());
  int labels = 0;
  for (const auto& sub : sliders->subviews()) {
    if (auto s = std::dynamic_pointer_cast<ui::Slider>(sub)) {
      EXPECT_TRUE(sameColour(s->minimumTrackTintColor, grey));
    }
    if (auto l = std::dynamic_pointer_cast<ui::Label>(sub)) {
      EXPECT_TRUE(sameColour(l->textColor(), grey));
      ++labels;
    }
  }
  // Exactly four labels among the container's subviews, all of them grey.
  EXPECT_EQ(labels, 4);
  EXPECT_TRUE(sameColour(panel_->resetBeautyButton.lock()->borderColor(), grey));
  // The panel is on screen, yet a slider does not react.
  panel_->setHidden(false);
  h.settle();
  const int before = panel_->curRvalue;
  // A tap on a visible slider still leaves R unchanged, because the container blocks the touch.
  h.tap(panel_->sliderR.lock().get());
  EXPECT_EQ(panel_->curRvalue, before);
}

TEST_F(BeautyPanelTest, StoredLevelsAreUsedOnlyWhenAllFourArePresent) {
  makeManager();
  struct Row {
    std::vector<int> stored;  // r, g, b, a; fewer: the rest missing
    std::array<int, 4> expected;
  } rows[] = {{{10, 20, 30, 40}, {10, 20, 30, 40}}, {{10, 20, 30}, {31, 36, 81, 18}}};
  for (const auto& r : rows) {
    for (size_t i = 0; i < 4; ++i) {
      if (i < r.stored.size()) {
        ZVPreferences::setObject(platform::Value(r.stored[i]), kLevelKeys[i]);
      } else {
        ZVPreferences::removeObjectForKey(kLevelKeys[i]);
      }
    }
    makePanel();
    h.step(1.0);
    EXPECT_EQ(levels(), r.expected) << r.stored.size() << " keys";
    EXPECT_EQ(sliders(), r.expected);
    // Each pass builds a fresh panel on the same manager and screen; the old one is detached so
    // that panels do not pile up.
    panel_->removeFromSuperview();
  }
}

TEST_F(BeautyPanelTest, LevelsAreWholeNumbersStoredAndSentToTheFilter) {
  makeManager();
  makePanel();
  h.step(1.0);
  panel_->setHidden(false);
  // 45.9 becomes 45 by truncation. Moving one slider writes all four keys, so A is stored as its
  // default 18, and the filter receives 1 - 0.45 = 0.55.
  panel_->sliderR.lock()->slideTo(45.9);
  EXPECT_EQ(panel_->curRvalue, 45);
  EXPECT_EQ(platform::intValue(stored(kBeautyRKey)), 45);
  EXPECT_EQ(platform::intValue(stored(kBeautyAKey)), 18) << "all four are written";
  EXPECT_TRUE(filterHas({45, 36, 81, 18}));
}

TEST_F(BeautyPanelTest, OffAndOnKeepTheLevelsInMemoryWithoutWritingThem) {
  makeManager();
  makePanel();
  h.step(1.0);
  panel_->sliderG.lock()->slideTo(50);
  // G was just written as 50; removing it means a write by the switch would make it reappear.
  ZVPreferences::removeObjectForKey(kBeautyGKey);  // so any later write shows
  auto onOff = panel_->switchBeauty.lock();
  onOff->setOn(false);
  onOff->sendActions(ui::ValueChanged);
  EXPECT_TRUE(ZVPreferences::boolForKey(kBeautyDisabledKey));
  EXPECT_TRUE(livetest::waitReal([&] { return !smoothing(); }));
  EXPECT_FALSE(panel_->viewSliders.lock()->isUserInteractionEnabled());
  onOff->setOn(true);
  onOff->sendActions(ui::ValueChanged);
  EXPECT_FALSE(ZVPreferences::boolForKey(kBeautyDisabledKey));
  // Turning beauty off and on again keeps the G of 50 in memory instead of going back to the
  // defaults.
  EXPECT_EQ(levels(), (std::array<int, 4>{31, 50, 81, 18})) << "the levels set before, not the defaults";
  EXPECT_TRUE(filterHas({31, 50, 81, 18}));
  EXPECT_TRUE(stored(kBeautyGKey).is_null()) << "the switch writes no levels";
  // One true from start-up, then one call per switch change.
  EXPECT_EQ(styles_, (std::vector<bool>{true, false, true}));
}

TEST_F(BeautyPanelTest, ResetGoesBackToTheEngineDefaultsAndStoresThem) {
  makeManager();
  makePanel();
  h.step(1.0);
  panel_->sliderB.lock()->slideTo(12);
  // After B was moved to 12, reset puts back 31, 36, 81, 18 and stores them, so B reads 81.
  panel_->resetBeautyButton.lock()->sendActions(ui::TouchUpInside);
  EXPECT_EQ(levels(), (std::array<int, 4>{31, 36, 81, 18}));
  EXPECT_EQ(sliders(), levels());
  EXPECT_EQ(platform::intValue(stored(kBeautyBKey)), 81);
  EXPECT_TRUE(filterHas({31, 36, 81, 18}));
}

TEST_F(BeautyPanelTest, WithoutACaptureManagerOnlyTheSwitchIsRemembered) {
  makePanel();
  h.step(1.0);
  // With no manager, the one-second start-up leaves every level at 0.
  EXPECT_EQ(levels(), (std::array<int, 4>{0, 0, 0, 0}));
  panel_->sliderR.lock()->slideTo(60);
  EXPECT_EQ(panel_->curRvalue, 60) << "changed in memory";
  EXPECT_TRUE(stored(kBeautyRKey).is_null()) << "not stored";
  panel_->resetBeautyButton.lock()->sendActions(ui::TouchUpInside);
  // Reset changes nothing when there is no manager.
  EXPECT_EQ(panel_->curRvalue, 60) << "reset does nothing";
  auto onOff = panel_->switchBeauty.lock();
  onOff->setOn(false);
  onOff->sendActions(ui::ValueChanged);
  EXPECT_TRUE(ZVPreferences::boolForKey(kBeautyDisabledKey));
  // The disabled flag is still stored and the style block still receives false.
  EXPECT_EQ(styles_.back(), false);
}

TEST_F(BeautyPanelTest, ThePanelSlidesInFromTheRightAndOutAgain) {
  makePanel();
  auto sub = panel_->beautySetSubView.lock();
  const double width = screen_->view()->bounds().width();
  panel_->setHiddenWithAnimation(false);
  EXPECT_FALSE(panel_->isHidden());
  // The sub-view begins at x = screen width, off the right edge, and ends with its right edge on
  // the screen edge after 0.3 s.
  EXPECT_NEAR(sub->presentationFrame().x(), width, 1e-6) << "starts out of sight";
  h.step(0.3);
  EXPECT_NEAR(sub->frame().maxX(), width, 1e-6);
  EXPECT_NEAR(sub->presentationFrame().maxX(), width, 1e-6);
  // The clear area beside the panel runs the hide block; the screen then slides it out.
  h.window()->tap({30, 300});
  h.settle();
  EXPECT_EQ(hides_, 1);
  panel_->setHiddenWithAnimation(true);
  // Hiding is animated: the panel stays visible until the 0.3 s slide-out ends, and only then is
  // it hidden with the sub-view back at x = width.
  EXPECT_FALSE(panel_->isHidden());
  h.step(0.3);
  EXPECT_TRUE(panel_->isHidden());
  EXPECT_NEAR(sub->frame().x(), width, 1e-6);
}

TEST_F(BeautyPanelTest, ThePortraitCloseButtonTurnsBlueAfterALevelChangeUntilTheNextOpening) {
  makeManager();
  auto panel = makePanel<VerticalBeautySetView>();
  h.step(1.0);
  auto close = panel->closeButton.lock();
  ASSERT_TRUE(close);
  // Before any change, the close button has no normal background, only a highlighted one.
  EXPECT_EQ(close->backgroundImageForState(ui::control_state::Normal), nullptr);
  auto highlighted = close->backgroundImageForState(ui::control_state::Highlighted);
  ASSERT_TRUE(highlighted);
  EXPECT_TRUE(sameColour(highlighted->pixel(1, 1), zv::colorWithHexString("#208CF1")));
  EXPECT_TRUE(sameColour(close->borderColor(), ui::Color::white()));
  EXPECT_EQ(close->titleLabel()->font().size, 14);
  panel->setHiddenWithAnimation(false);
  h.step(0.3);
  auto sub = panel->beautySetSubView.lock();
  // The portrait panel slides up from below, ending with its bottom edge on the screen's bottom
  // edge.
  EXPECT_NEAR(sub->frame().maxY(), screen_->view()->bounds().height(), 1e-6) << "slides up from below";
  panel->sliderA.lock()->slideTo(40);
  // A level change gives the close button a normal background of #1A70CE.
  auto blue = close->backgroundImageForState(ui::control_state::Normal);
  ASSERT_TRUE(blue);
  EXPECT_TRUE(sameColour(blue->pixel(1, 1), zv::colorWithHexString("#1A70CE")));
  EXPECT_EQ(panel->curAvalue, 40);
  close->sendActions(ui::TouchUpInside);
  EXPECT_EQ(hides_, 1);
  panel->setHiddenWithAnimation(true);
  h.step(0.3);
  panel->setHiddenWithAnimation(false);
  // Hiding the panel and opening it again clears the normal background.
  EXPECT_EQ(close->backgroundImageForState(ui::control_state::Normal), nullptr) << "cleared on opening";
}

}  // namespace
