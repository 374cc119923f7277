/*
 * Tests keyframe animations on views, stepped by the harness clock. Presentation values follow the
 * keyframes while the model values stay put. Stop callbacks report finished or cut. The tests also
 * cover an animation held at its end, replacement under the same key, removal with the view, and
 * teardown of running animations at process exit.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/view.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

TEST(LayerAnimation, KeyframesFollowKeyTimesAndReportTheirEnd) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
  h.window()->addSubview(v);
  KeyframeAnimation rise;
  rise.property = AnimatedProperty::Position;
  // Points are centres. The view starts at y 800, rises to 500 by the second key time, hangs there
  // until the third, then leaves at -60.
  rise.points = {{100, 800}, {100, 500}, {100, 500}, {100, -60}};
  rise.keyTimes = {0, 17.0 / 62, 50.0 / 62, 1};
  rise.duration = 2.12;
  std::vector<bool> stops;
  rise.didStop = [&](bool finished) { stops.push_back(finished); };
  v->addAnimation(rise, "rocket");
  KeyframeAnimation fade;
  fade.property = AnimatedProperty::Opacity;
  fade.values = {0, 1, 1, 0};
  fade.keyTimes = rise.keyTimes;
  fade.duration = 2.12;
  v->addAnimation(fade, "opacity");
  EXPECT_EQ(v->animationKeys(), (std::vector<std::string>{"rocket", "opacity"}));
  EXPECT_EQ(v->presentationFrame().center(), (Point{100, 800}));
  EXPECT_EQ(v->presentationAlpha(), 0);
  // 2.12 × 17/62 ≈ 0.581 s lands exactly on the second key time, so both animations are at their
  // second values.
  h.step(2.12 * 17 / 62);
  EXPECT_NEAR(v->presentationFrame().center().y, 500, 1e-6);
  EXPECT_NEAR(v->presentationAlpha(), 1, 1e-6);
  // Now about 1.081 s in, still before the third key time (2.12 × 50/62 ≈ 1.710 s), so the hang
  // holds.
  h.step(0.5);
  EXPECT_NEAR(v->presentationFrame().center().y, 500, 1e-6);  // hanging
  EXPECT_EQ(v->center(), (Point{10, 10}));                    // the model never moves
  // Stepping past 2.12 s ends both animations. The rocket's callback runs once with true, both
  // keys are removed, and the presentation frame falls back to the model frame.
  h.step(2.12);
  EXPECT_EQ(stops, std::vector<bool>{true});
  EXPECT_TRUE(v->animationKeys().empty());
  EXPECT_EQ(v->presentationFrame(), v->frame());
}

TEST(LayerAnimation, RemovalReplacementHoldingAndEndlessLoops) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
  h.window()->addSubview(v);
  std::vector<std::string> log;
  auto scale = KeyframeAnimation::basic(AnimatedProperty::Scale, 0.5, 1.0, 1.12);
  scale.timingFunctions = {TimingFunction::EaseInEaseOut};
  scale.holdsEnd = true;
  scale.didStop = [&](bool f) { log.push_back(f ? "scale done" : "scale cut"); };
  v->addAnimation(scale, "scale");
  // 0.56 s is half of 1.12 s. Ease-in-ease-out is symmetric, so the scale is halfway from 0.5 to
  // 1.0, 0.75, and the 20-point width shows as 15.
  h.step(0.56);
  EXPECT_NEAR(v->presentationFrame().width(), 15, 1e-6);
  h.step(1.0);
  EXPECT_EQ(log, std::vector<std::string>{"scale done"});
  // holdsEnd keeps the animation listed after it reports done, showing its final scale of 1.
  EXPECT_EQ(v->animationKeys(), std::vector<std::string>{"scale"});  // held at its end
  EXPECT_EQ(v->presentationFrame().width(), 20);

  auto spin = KeyframeAnimation::basic(AnimatedProperty::Rotation, 0, 2 * M_PI, 1.0);
  spin.repeatCount = KeyframeAnimation::kForever;
  spin.didStop = [&](bool f) { log.push_back(f ? "spin done" : "spin cut"); };
  v->addAnimation(spin, "spin");
  // 100.25 turns of a one-second loop leave a quarter turn. A rotation of π/2 puts sin = 1 in the
  // transform's b.
  h.step(100.25);
  EXPECT_NEAR(v->presentationTransform().b, 1.0, 1e-6);  // a quarter turn
  // A new animation under the key stops the old one.
  v->addAnimation(KeyframeAnimation::basic(AnimatedProperty::Opacity, 1, 0, 1), "spin");
  // settle lets the replaced spin's callback run; it reports false.
  h.settle();
  EXPECT_EQ(log.back(), "spin cut");
  // Leaving the view tree ends the remaining animations.
  v->removeFromSuperview();
  h.settle();
  EXPECT_TRUE(v->animationKeys().empty());
  EXPECT_FALSE(v->hasAnimations());
}

// A view kept only by its own animation's stop callback is freed when the running animations
// are torn down at exit; its destructor looks for its animations again and must find a whole list.
TEST(LayerAnimationDeathTest, AViewKeptByItsOwnStopCallbackIsFreedCleanlyAtExit) {
  // The threadsafe style re-runs the test binary for the child. The child must reach exit(0)
  // without a crash. The callback's capture, not the local pointer, is what keeps the view alive
  // until exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testsupport::UiHarness h;
        auto closing = std::make_shared<View>(Rect(0, 0, 100, 100));
        {
          auto fade = KeyframeAnimation::basic(AnimatedProperty::Opacity, 1, 0, 0.3);
          fade.didStop = [closing](bool) { closing->removeFromSuperview(); };
          closing->addAnimation(fade, "fade");
        }
        h.step(0.1);
        closing.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
