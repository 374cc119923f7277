/*
 * Drives views, image frame animation and gesture recognizers through a UI harness whose step and
 * settle calls move time forward, so timing checks are exact. The animation tests check that the
 * model value jumps to its end at once while the presentation value follows the clock, when
 * completions run and with which flag, and when the screen counts as settled. The gesture tests
 * feed touches through the window and check the states and counts each recognizer reports.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/settling.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using namespace platform::ui;

TEST(Animation, EndStateAtOnceCompletionOnTheClock) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
  h.window()->addSubview(v);
  std::vector<bool> done;
  // Lasts 0.3 s with no delay and a linear curve.
  View::animate(0.3, 0, View::CurveLinear, [&] {
    v->setAlpha(0);
    v->setFrame(Rect(100, 0, 100, 100));
  }, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(v->alpha(), 0);  // the model value is the end value
  h.step(0.15);
  // Linear halfway: 0.15 of 0.3 s takes alpha from 1 to 0.5 and x from 0 to 50.
  EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-6);
  EXPECT_NEAR(v->presentationFrame().x(), 50, 1e-6);
  EXPECT_TRUE(done.empty());
  h.step(0.15);
  // The completion runs only once the full 0.3 s has passed, and only once, with true.
  EXPECT_EQ(done, std::vector<bool>{true});
  EXPECT_EQ(v->presentationAlpha(), 0);
  EXPECT_FALSE(v->hasAnimations());
}

TEST(Animation, TheScreenSettlesWhenAnimationsEndAndNoPassWaits) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
  h.window()->addSubview(v);
  h.settle();
  EXPECT_TRUE(screenHasSettled());
  v->setNeedsLayout();
  // A pending layout pass alone is enough to keep the screen unsettled.
  EXPECT_FALSE(screenHasSettled());
  h.settle();
  EXPECT_TRUE(screenHasSettled());
  View::animate(0.3, [&] { v->setAlpha(0); });
  h.step(0.2);
  // At 0.2 of 0.3 s the animation still runs; after 0.4 s it has ended.
  EXPECT_FALSE(screenHasSettled());
  h.step(0.2);
  EXPECT_TRUE(screenHasSettled());
}

TEST(Animation, CutShortAnimationsReportUnfinished) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  h.window()->addSubview(v);
  std::vector<std::string> log;
  View::animate(1.0, [&] { v->setAlpha(0.5); }, [&](bool f) { log.push_back(f ? "first done" : "first cut"); });
  h.step(0.2);
  // Animating the same property again replaces the running animation.
  View::animate(1.0, [&] { v->setAlpha(0); }, [&](bool f) { log.push_back(f ? "second done" : "second cut"); });
  // The replaced first animation reports false; the second stays pending because it is still
  // running.
  h.settle();
  EXPECT_EQ(log, std::vector<std::string>{"first cut"});
  // Leaving the tree ends it too.
  v->removeFromSuperview();
  // Removing the view cuts the second animation, which reports false.
  h.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"first cut", "second cut"}));
  // Stepping past the 1 s duration adds nothing, so each completion is reported exactly once.
  h.step(2);
  EXPECT_EQ(log.size(), 2u);
}

TEST(Animation, NoChangesStillCompleteOnTheNextTurn) {
  testsupport::UiHarness h;
  int calls = 0;
  // calls grows only on a finished == true report.
  View::animate(0.5, [] {}, [&](bool f) { calls += f; });
  EXPECT_EQ(calls, 0);
  h.settle();
  EXPECT_EQ(calls, 1);
}

// A view kept only by the completion of an animation still running at exit (a closing screen
// holding itself) is freed as the process ends; its destructor cuts its animations short while
// the records of running animations are ending too. The process must end cleanly (a read of
// freed memory aborts it under ASan).
TEST(AnimationDeathTest, AViewKeptByAPendingCompletionIsFreedCleanlyAtExit) {
  // The threadsafe style starts the child by re-running the test binary instead of forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testsupport::UiHarness h;
        auto closing = std::make_shared<View>(Rect(0, 0, 100, 100));
        View::animate(0.3, [&] { closing->setAlpha(0); }, [closing](bool) { closing->removeFromSuperview(); });
        h.step(0.1);
        closing.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Animation, FrameAnimationOfAnImageViewCyclesOnTheClock) {
  testsupport::UiHarness h;
  auto a = Image::filled({2, 2}, Color::red()), b = Image::filled({4, 4}, Color::black());
  ImageView iv;
  iv.setAnimationImages({a, b});
  iv.setAnimationDuration(0.3);
  iv.startAnimating();
  // Two images over 0.3 s show for 0.15 s each: a at 0, b at 0.15, and a again at 0.3.
  EXPECT_EQ(iv.displayedImage(), a);
  h.step(0.15);
  EXPECT_EQ(iv.displayedImage(), b);
  h.step(0.15);
  EXPECT_EQ(iv.displayedImage(), a);
  iv.stopAnimating();
  EXPECT_FALSE(iv.isAnimating());
  iv.animationRepeatCount = 1;
  iv.startAnimating();
  // With a repeat count of 1, a single 0.3 s cycle ends it by 0.31 s without a stop call.
  h.step(0.31);
  EXPECT_FALSE(iv.isAnimating());
}

TEST(Gestures, TapRecognizerCancelsTheViewsTouches) {
  testsupport::UiHarness h;
  struct Tracker : View {
    using View::View;
    int ended = 0, cancelled = 0;
    void touchesEnded(const Touches&) override { ++ended; }
    void touchesCancelled(const Touches&) override { ++cancelled; }
  };
  auto v = std::make_shared<Tracker>(Rect(0, 0, 100, 100));
  h.window()->addSubview(v);
  int taps = 0;
  auto tap = std::make_shared<TapGesture>([&](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended) ++taps;
  });
  v->addGestureRecognizer(tap);
  h.window()->tap({50, 50});
  EXPECT_EQ(taps, 1);
  // When the tap is recognized, the view gets touchesCancelled instead of touchesEnded.
  EXPECT_EQ(v->cancelled, 1);
  EXPECT_EQ(v->ended, 0);
  tap->setCancelsTouchesInView(false);
  h.window()->tap({50, 50});
  EXPECT_EQ(v->ended, 1);
  // A delegate may keep touches away from the recognizer.
  struct Refuse : GestureDelegate {
    bool gestureShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return false; }
  };
  auto refuse = std::make_shared<Refuse>();
  tap->setDelegate(refuse);
  h.window()->tap({50, 50});
  // After the refusal the tap is not counted, so taps stays at the 2 from the two earlier taps.
  EXPECT_EQ(taps, 2);
}

TEST(Gestures, PanLongPressAndPinchDriveTheirStates) {
  testsupport::UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 200, 200));
  h.window()->addSubview(v);
  std::vector<GestureState> panStates;
  Point lastTranslation;
  auto pan = std::make_shared<PanGesture>([&](GestureRecognizer& g) {
    panStates.push_back(g.state());
    lastTranslation = static_cast<PanGesture&>(g).translationInView(nullptr);
  });
  v->addGestureRecognizer(pan);
  h.window()->touchDown({10, 10});
  // A move of 2 points each way is expected not to start the pan.
  h.window()->touchMove({12, 12});  // under the threshold
  h.window()->touchMove({40, 10});
  h.window()->touchMove({60, 20});
  h.window()->touchUp({60, 20});
  EXPECT_EQ(panStates, (std::vector<GestureState>{GestureState::Began, GestureState::Changed, GestureState::Ended}));
  // Translation is measured from the touch-down point: (60 − 10, 20 − 10).
  EXPECT_EQ(lastTranslation, (Point{50, 10}));

  // Removed so the pan takes none of the long-press touches below.
  v->removeGestureRecognizer(pan.get());
  int began = 0;
  auto press = std::make_shared<LongPressGesture>([&](GestureRecognizer& g) {
    if (g.state() == GestureState::Began) ++began;
  });
  v->addGestureRecognizer(press);
  h.window()->touchDown({50, 50});
  h.step(0.4);
  EXPECT_EQ(began, 0);
  h.step(0.1);
  // The press begins after more than 0.4 s and by 0.5 s of holding.
  EXPECT_EQ(began, 1);
  h.window()->touchUp({50, 50});
  h.window()->touchDown({50, 50});
  h.step(0.2);
  h.window()->touchUp({50, 50});
  h.step(1);
  // A touch lifted after 0.2 s never begins a press, even with time passing afterwards.
  EXPECT_EQ(began, 1);

  std::vector<double> scales;
  auto pinch = std::make_shared<PinchGesture>([&](GestureRecognizer& g) {
    scales.push_back(static_cast<PinchGesture&>(g).scale);
  });
  v->addGestureRecognizer(pinch);
  pinch->simulatePinch({1.0, 1.5, 2.0});
  EXPECT_EQ(scales, (std::vector<double>{1.0, 1.5, 2.0}));
}

}  // namespace
