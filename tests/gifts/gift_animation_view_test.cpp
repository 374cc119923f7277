// Full-screen effects against the simulator's frame pictures, in virtual time: flight paths at
// their key times, the queue moving at the end of each flight, frames kept per set of
// addresses, banners by orientation, and a queue that never stalls on bad frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <unistd.h>

#include "foundation/api/session_store.h"
#include "gifts/gift_animation_view.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "sim/api/api_simulator.h"
#include "tests/gifts/gift_fixtures.h"
#include "tests/support/ui/ui_harness.h"

namespace {

using giftstest::gift;
using giftstest::panel;
using platform::ui::Application;
using platform::ui::Orientation;
using platform::ui::Point;
using platform::ui::Rect;

// Each test gets a fresh picture simulator, a full-screen view below the effects, and the effect
// container on top.
class GiftAnimationViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting the shared loader keeps images from earlier tests in this process out of the
    // download counts.
    platform::ui::RemoteImageLoader::resetSharedForTests();
    ASSERT_TRUE(sim.start());
    // Addresses unique to this run, so the loader's disk cache of an earlier run answers nothing.
    static std::atomic<int> counter{0};
    nonce = "?run=" + std::to_string(getpid()) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
            "-" + std::to_string(counter++);
    // The view below lets tests check that touches pass through the effect layer.
    below = std::make_shared<platform::ui::View>(Rect(0, 0, 375, 667));
    ui.window()->addSubview(below);
    container = std::make_shared<GiftEffectContainerView>(Rect(0, 0, 375, 667));
    ui.window()->addSubview(container);
    // Raw pointer owned by the container, valid as long as `container` lives.
    view = container->viewGiftAnimation().get();
  }
  void TearDown() override {
    // The status-bar orientation belongs to the shared application, so it is put back for the next
    // test.
    Application::shared().setStatusBarOrientation(Orientation::Portrait);
    sim.stop();
  }

  std::string frameURL(const std::string& id, int n) const {
    // The nonce goes after the picture path, so the simulator still counts downloads by path while
    // the loader sees new addresses.
    return sim.pictureURL("pic/effect/" + id + "_" + std::to_string(n) + ".png") + nonce;
  }
  // An effect gift whose frames are the simulator's pictures of `frames` (none: no addresses).
  std::shared_ptr<ZVGiftPanelModel> effect(const std::string& id, int ef, const std::string& frames) const {
    // Type 2 at 50000 with an 8 s stay; ef 1 is named a rocket, any other ef a plane.
    auto g = gift(id, 2, 50000, 8000, ef);
    g->name = zv::received::shown(ef == 1 ? "火箭" : "飞机", zv::received::Field::GiftName);
    if (!frames.empty()) {
      g->setMobile_big_effect_icon_1(frameURL(frames, 1));
      g->setMobile_big_effect_icon_2(frameURL(frames, 2));
      g->setMobile_big_effect_icon_3(frameURL(frames, 3));
    }
    // The sender id is "s" + id, so the banner shows 观众s<id>.
    return panel("s" + id, g);
  }
  int downloads(const std::string& id) const {
    int n = 0;
    // Three means each of the set's three frames was fetched once.
    for (int i = 1; i <= 3; ++i) n += sim.pictureDownloads("pic/effect/" + id + "_" + std::to_string(i) + ".png");
    return n;
  }
  // A flight counts only while its image view is a direct child of the animation view.
  bool flying(const std::shared_ptr<platform::ui::ImageView>& v) const { return v && v->superview() == view; }
  bool waitFlying(bool rocket) {
    // Frames arrive from the simulator in real time, so this waits up to 20 s on the main loop
    // rather than stepping virtual time.
    bool ok = platform::dispatch::RunLoop::main().runUntil(
        [&] { return flying(rocket ? view->rocketView() : view->planeView()); }, std::chrono::seconds(20));
    ui.settle();
    return ok;
  }
  // A rocket and then a plane fly, so both sets of frames are kept and later flights need no
  // download; the queue is empty after.
  void keepBothFrameSets() {
    view->fireGift(effect("3", 1, "3"));
    ASSERT_TRUE(waitFlying(true));
    view->fireGift(effect("2", 2, "2"));
    // 2.13 s takes the rocket just past its 2.12 s flight, so the plane becomes the head.
    ui.step(2.13);
    ASSERT_TRUE(waitFlying(false));
    // 2.3 s covers the 2.21 s portrait plane flight.
    ui.step(2.3);
    ASSERT_TRUE(view->arrayGift().empty());
  }
  static Point centre(const platform::ui::View& v) {
    // Presentation frame, so the centre is where the flight is drawn at this moment.
    Rect f = v.presentationFrame();
    return {f.midX(), f.midY()};
  }

  testsupport::UiHarness ui;
  zvsim::ApiSimulator sim{zvsim::ApiSimulatorOptions{}};
  std::string nonce;
  std::shared_ptr<platform::ui::View> below;
  std::shared_ptr<GiftEffectContainerView> container;
  GiftAnimationView* view = nullptr;
};

TEST_F(GiftAnimationViewTest, RocketRisesHangsAndLeavesThenTheQueuedRocketFliesWithoutADownload) {
  view->fireGift(effect("3", 1, "3"));
  ASSERT_TRUE(waitFlying(true));
  view->fireGift(effect("3", 1, "3"));  // arrives while the first flies: queued
  EXPECT_EQ(view->arrayGift().size(), 2u);
  auto rocket = view->rocketView();
  double W = 375, H = 667;
  // The rocket starts below the screen at 821/667 of the height, centred horizontally and
  // invisible.
  EXPECT_NEAR(centre(*rocket).y, 821.0 / 667 * H, 0.5);
  EXPECT_NEAR(centre(*rocket).x, W / 2, 0.01);
  EXPECT_NEAR(rocket->presentationAlpha(), 0, 0.01);
  EXPECT_EQ(rocket->animationDuration(), 0.15);
  EXPECT_TRUE(rocket->isAnimating());
  EXPECT_FALSE(rocket->isUserInteractionEnabled());
  // The rise takes 17/62 of the 2.12 s flight, about 0.581 s, ending at 535.5/667 of the height,
  // fully shown.
  ui.step(17.0 / 62 * 2.12);
  EXPECT_NEAR(centre(*rocket).y, 535.5 / 667 * H, 0.5);
  EXPECT_NEAR(rocket->presentationAlpha(), 1, 0.01);
  ui.step(1.0);  // hanging
  EXPECT_NEAR(centre(*rocket).y, 535.5 / 667 * H, 0.5);
  // The wide banner names the streamer, "主播" while the room has no nickname.
  ASSERT_TRUE(view->senderView());
  EXPECT_FALSE(view->senderView()->isHidden());
  EXPECT_EQ(view->senderView()->labelContent()->text(), "送给主播一个火箭");
  EXPECT_EQ(view->senderView()->labelSender()->text(), "观众s3");
  ui.step(2.12 - 17.0 / 62 * 2.12 - 1.0 - 0.01);
  // The flying gift stays at the queue's head until its flight ends, by which time it has left
  // above the top.
  EXPECT_EQ(view->arrayGift().size(), 2u);
  EXPECT_LT(centre(*rocket).y, 0);
  ui.step(0.02);  // 2.12 s: the second rocket starts at once with the kept frames
  EXPECT_EQ(view->arrayGift().size(), 1u);
  EXPECT_TRUE(flying(rocket));
  // 0.01 s into the second rise the centre has moved 0.01/0.581 of the 285.5-pt climb, about 4.9
  // pt, to about 816.1.
  EXPECT_NEAR(centre(*rocket).y, (821.0 - 0.01 / (17.0 / 62 * 2.12) * (821 - 535.5)) / 667 * H, 0.5);
  // Still three downloads: the queued rocket used the frames kept from the first.
  EXPECT_EQ(downloads("3"), 3);
  ui.step(2.2);
  EXPECT_TRUE(view->arrayGift().empty());
  EXPECT_FALSE(flying(rocket));
  EXPECT_TRUE(view->senderView()->isHidden());
  EXPECT_EQ(downloads("3"), 3);

  // With a room in the session its nickname names the streamer; a given owner name wins.
  auto room = std::make_shared<ZVRoomModel>();
  room->nickname = zv::received::shown("岚舟", zv::received::Field::Name);
  ZVSessionStore::sharedInstance().setZvRoomModel(room);
  // With the queue empty and the frames kept, the banner text is set as soon as the gift is fired.
  view->fireGift(effect("3", 1, "3"));
  EXPECT_EQ(view->senderView()->labelContent()->text(), "送给岚舟一个火箭");
  ui.step(2.2);
  auto owned = effect("3", 1, "3");
  owned->ownerName = "另一位主播";
  view->fireGift(owned);
  EXPECT_EQ(view->senderView()->labelContent()->text(), "送给另一位主播一个火箭");
  ui.step(2.2);
  // The session store is shared, so the room is cleared for later tests.
  ZVSessionStore::sharedInstance().setZvRoomModel(nullptr);
}

TEST_F(GiftAnimationViewTest, GiftsWaitingForTheFirstFramesPlayAfterItWithoutADownload) {
  view->fireGift(effect("3", 1, "3"));
  view->fireGift(effect("3", 1, "3"));
  // Only the head of the queue loads frames, so the plane fetches nothing while the rockets are
  // ahead of it.
  view->fireGift(effect("2", 2, "2"));  // the plane's frames load only at the head
  EXPECT_EQ(downloads("2"), 0);
  ASSERT_TRUE(waitFlying(true));
  // At 2.13 s the first rocket is done and the second flies with the kept frames.
  ui.step(2.13);
  EXPECT_TRUE(flying(view->rocketView()));
  EXPECT_EQ(downloads("2"), 0);
  ui.step(2.12);
  ASSERT_TRUE(waitFlying(false));
  EXPECT_EQ(downloads("3"), 3);
  EXPECT_EQ(downloads("2"), 3);
  // The plane's frames cycle every 0.45 s, against the rocket's 0.15 s.
  EXPECT_EQ(view->planeView()->animationDuration(), 0.45);
}

TEST_F(GiftAnimationViewTest, EachSetOfFrameAddressesFliesWithItsOwnFrames) {
  view->fireGift(effect("3", 1, "3"));
  ASSERT_TRUE(waitFlying(true));
  auto first = view->rocketView()->animationImages();
  // Same rocket type, but frames from set 4: they are downloaded and kept apart from set 3.
  view->fireGift(effect("3", 1, "4"));  // the same kind with other addresses
  ui.step(2.12);
  ASSERT_TRUE(waitFlying(true));
  EXPECT_EQ(downloads("4"), 3);
  EXPECT_NE(view->rocketView()->animationImages(), first);
  // Returning to set 3 reuses its kept images with no new download.
  view->fireGift(effect("3", 1, "3"));  // the first set is still kept
  ui.step(2.12);
  ASSERT_TRUE(waitFlying(true));
  EXPECT_EQ(view->rocketView()->animationImages(), first);
  EXPECT_EQ(downloads("3"), 3);
}

TEST_F(GiftAnimationViewTest, PlaneFlightsAtTheirKeyTimes) {
  // Portrait: across from the upper right, growing from half size.
  view->fireGift(effect("2", 2, "2"));
  ASSERT_TRUE(waitFlying(false));
  auto plane = view->planeView();
  double W = 375, H = 667;
  // The portrait plane enters at the upper right, centred at (361, 77.5) of 375×667, at half of
  // its 155-pt width.
  EXPECT_NEAR(centre(*plane).x, 361.0 / 375 * W, 0.5);
  EXPECT_NEAR(centre(*plane).y, 77.5 / 667 * H, 0.5);
  EXPECT_NEAR(plane->presentationFrame().width(), 155 * 0.5, 0.5);
  // It reaches full width after 1.12 s.
  ui.step(1.12);
  EXPECT_NEAR(plane->presentationFrame().width(), 155, 0.5);
  // At 58/77 of the 2.21 s flight, about 1.665 s, the centre is at (235, 166.5).
  ui.step(58.0 / 77 * 2.21 - 1.12);
  EXPECT_NEAR(centre(*plane).x, 235.0 / 375 * W, 0.5);
  ui.window()->setBackgroundColor(platform::ui::Color(0.25, 0.3, 0.35));
  ui.snapshot("gifts_plane_portrait");
  EXPECT_NEAR(centre(*plane).y, 166.5 / 667 * H, 0.5);
  ui.step(2.21 - 58.0 / 77 * 2.21 + 0.01);
  EXPECT_FALSE(flying(plane));

  // Landscape: 3.36 s, holding its end until the flight is over.
  Application::shared().setStatusBarOrientation(Orientation::LandscapeRight);
  // The landscape flight is checked in a 667×375 container, reusing the same plane view.
  container->setFrame(Rect(0, 0, 667, 375));
  view->fireGift(effect("2", 2, "2"));
  ui.settle();
  ASSERT_TRUE(flying(plane));
  W = 667, H = 375;
  // It starts off the right edge at 726.5 with 0.9 × 155 = 139.5 pt width.
  EXPECT_NEAR(centre(*plane).x, 726.5 / 667 * W, 0.5);
  EXPECT_NEAR(plane->presentationFrame().width(), 155 * 0.9, 0.5);
  // At 17/42 of 3.36 s, 1.36 s, it reaches (268.5, 120.5) at full width and holds there until the
  // flight ends.
  ui.step(17.0 / 42 * 3.36);
  EXPECT_NEAR(centre(*plane).x, 268.5 / 667 * W, 0.5);
  ui.snapshot("gifts_plane_landscape");
  EXPECT_NEAR(centre(*plane).y, 120.5 / 375 * H, 0.5);
  EXPECT_NEAR(plane->presentationFrame().width(), 155, 0.5);
  ui.step(3.36 - 17.0 / 42 * 3.36 - 0.01);
  EXPECT_TRUE(flying(plane));
  ui.step(0.02);
  EXPECT_FALSE(flying(plane));
  EXPECT_TRUE(view->arrayGift().empty());
}

TEST_F(GiftAnimationViewTest, BannerAndTextFollowTheOrientation) {
  struct Case { bool portraitScreen; Orientation bar; bool compact; };
  // A portrait screen or a landscape bar gives the compact banner; a landscape screen with a
  // portrait bar gives the wide one.
  for (const Case& c : {Case{true, Orientation::Portrait, true}, Case{false, Orientation::LandscapeLeft, true},
                        Case{false, Orientation::Portrait, false}}) {
    SCOPED_TRACE(std::to_string(c.portraitScreen) + "/" + std::to_string(static_cast<int>(c.bar)));
    Application::shared().setStatusBarOrientation(c.bar);
    view->setIsPortrait(c.portraitScreen);
    view->fireGift(effect("3", 1, "3"));
    ASSERT_TRUE(waitFlying(true));
    if (c.compact) {
      auto& banner = view->landscapeSenderView();
      EXPECT_FALSE(banner->isHidden());
      EXPECT_EQ(banner->labelContent()->text(), "送出火箭");
      // The compact banner starts invisible and fades in over 0.48 s.
      EXPECT_NEAR(banner->presentationAlpha(), 0, 0.01);
      EXPECT_TRUE(!view->senderView() || view->senderView()->isHidden());
      if (c.bar != Orientation::Portrait) {
        // The landscape rocket flies just below the compact banner.
        const auto& subs = view->subviews();
        auto at = [&](const platform::ui::View* v) { return std::find_if(subs.begin(), subs.end(), [&](auto& s) { return s.get() == v; }) - subs.begin(); };
        // In landscape the rocket sits directly below the compact banner in the subview order.
        EXPECT_EQ(at(view->rocketView().get()) + 1, at(banner.get()));
      }
      ui.step(0.48);
      EXPECT_NEAR(banner->presentationAlpha(), 1, 0.01);
      ui.window()->setBackgroundColor(platform::ui::Color(0.25, 0.3, 0.35));
      ui.snapshot(c.portraitScreen ? "gifts_rocket_portrait_screen" : "gifts_rocket_landscape");
      EXPECT_FALSE(banner->redDot()->isHidden());
      // The compact banner is hidden 2.56 s after the flight starts.
      ui.step(2.56 - 0.48 + 0.01);
      EXPECT_TRUE(banner->isHidden());
    } else {
      EXPECT_FALSE(view->senderView()->isHidden());
      EXPECT_EQ(view->senderView()->labelContent()->text(), "送给主播一个火箭");
      // The wide banner is a full-width, 40-pt strip whose bottom is 42 pt above the screen's
      // bottom: y 585 of 667.
      EXPECT_EQ(view->senderView()->frame(), Rect(0, 667 - 42 - 40, 375, 40));
      ui.step(0.6);
      ui.window()->setBackgroundColor(platform::ui::Color(0.25, 0.3, 0.35));
      ui.snapshot("gifts_rocket_portrait_wide_banner");
    }
    // 3 s lets the queue empty before the next case fires.
    ui.step(3.0);
    EXPECT_TRUE(view->arrayGift().empty());
  }
}

TEST_F(GiftAnimationViewTest, CompactBannerPlacementAndANewShowCuttingTheOld) {
  Application::shared().setStatusBarOrientation(Orientation::LandscapeLeft);
  container->setFrame(Rect(0, 0, 667, 375));
  view->fireGift(effect("3", 1, "3"));
  ASSERT_TRUE(waitFlying(true));
  auto& banner = view->landscapeSenderView();
  // In a 667×375 landscape container the compact banner's bottom is at 239 and its left edge at
  // 194.
  EXPECT_NEAR(banner->frame().maxY(), 239.0, 0.01);
  EXPECT_NEAR(banner->frame().x(), 194.0, 0.01);
  view->fireGift(effect("3", 1, "3"));
  // The second rocket took over at 2.12 s; the first banner's own hide would fall at 2.56 s.
  ui.step(2.55);  // the second rocket starts while the first banner still has 0.01 s to go
  EXPECT_EQ(view->arrayGift().size(), 1u);
  ui.step(0.02);
  EXPECT_FALSE(banner->isHidden());  // the old sequence's end hides nothing
  EXPECT_GT(banner->presentationAlpha(), 0);  // fading in again
  EXPECT_LT(banner->presentationAlpha(), 0.1);
  // The new sequence runs its full 2.56 s before hiding the banner.
  ui.step(2.56);
  EXPECT_TRUE(banner->isHidden());
}

TEST_F(GiftAnimationViewTest, QueueNeverStallsOnMissingFailedOrLateFrames) {
  // No frame addresses: left out at once.
  view->fireGift(effect("4", 1, ""));
  view->fireGift(effect("2", 2, "2"));
  ASSERT_TRUE(waitFlying(false));
  EXPECT_EQ(view->arrayGift().size(), 1u);
  ui.step(2.3);
  EXPECT_TRUE(view->arrayGift().empty());

  // A frame the simulator does not have.
  sim.setPictureFault("pic/effect/3_2.png", {zvsim::PictureFault::Kind::NotFound, 0, -1});
  view->fireGift(effect("3", 1, "3"));
  view->fireGift(effect("2", 2, "2"));
  ASSERT_TRUE(waitFlying(false));
  EXPECT_FALSE(flying(view->rocketView()));
  ui.step(2.3);
  EXPECT_TRUE(view->arrayGift().empty());
  sim.clearPictureFaults();

  // Slow frames within the bound: the head waits for them and plays.
  sim.setPictureFault("pic/effect/3_3.png", {zvsim::PictureFault::Kind::Slow, 300, -1});
  // New addresses make the loader fetch again, so the slow fault on frame 3 applies.
  nonce += "b";
  view->fireGift(effect("3", 1, "3"));
  view->fireGift(effect("2", 2, "2"));
  ASSERT_TRUE(waitFlying(true));
  // The rocket waited 300 ms for its slow frame and flies; the plane is still queued.
  EXPECT_EQ(view->arrayGift().size(), 2u);
  ui.step(2.13);
  ASSERT_TRUE(waitFlying(false));
  ui.step(2.3);
  EXPECT_TRUE(view->arrayGift().empty());
}

TEST_F(GiftAnimationViewTest, FramesLaterThanTheBoundAreLeftOut) {
  // The frame bound drops to 4 s, and the held completions below keep every download from
  // answering.
  platform::Settings::patchForTests(platform::Json{{"gifts", {{"effect_frames_timeout_seconds", 4}}}});
  std::vector<platform::ui::RemoteImageLoader::Completion> held;
  view->fetchImage = [&](const std::string&, platform::ui::RemoteImageLoader::Completion done) { held.push_back(done); };
  view->fireGift(effect("3", 1, "3"));
  view->fireGift(effect("3", 1, "3"));
  // The bound runs in virtual time: at 3.99 s both gifts are still queued.
  ui.step(3.99);
  EXPECT_EQ(view->arrayGift().size(), 2u);
  ui.step(0.02);  // the head is dropped; the next asks for its frames in turn
  EXPECT_EQ(view->arrayGift().size(), 1u);
  // Six held requests: three from the dropped head and three from the new head.
  EXPECT_EQ(held.size(), 6u);
  // The late answers of the dropped head change nothing.
  auto image = platform::ui::Image::filled({10, 10}, platform::ui::Color::white());
  // The first three answers belong to the dropped head and start no flight.
  for (size_t i = 0; i < 3; ++i) held[i](image, platform::ui::RemoteImageSource::Network, "");
  ui.settle();
  EXPECT_FALSE(flying(view->rocketView()));
  for (size_t i = 3; i < 6; ++i) held[i](image, platform::ui::RemoteImageSource::Network, "");
  ui.settle();
  EXPECT_TRUE(flying(view->rocketView()));
  platform::Settings::resetForTests();
}

TEST_F(GiftAnimationViewTest, AFloodOfEffectsKeepsTheFlyingOneAndTheNewestUpToTheBound) {
  // At most five gifts may wait behind the one in flight.
  platform::Settings::patchForTests(platform::Json{{"gifts", {{"effect_queue_limit", 5}}}});
  ASSERT_NO_FATAL_FAILURE(keepBothFrameSets());
  view->fireGift(effect("3", 1, "3"));
  ASSERT_TRUE(flying(view->rocketView()));
  // The rocket in flight stays at the head however many gifts arrive.
  auto head = view->arrayGift().front();
  std::vector<std::shared_ptr<ZVGiftPanelModel>> fired;
  for (int i = 0; i < 10000; ++i) {
    fired.push_back(effect("2", 2, "2"));
    view->fireGift(fired.back());
  }
  ASSERT_EQ(view->arrayGift().size(), 6u);
  EXPECT_EQ(view->arrayGift().front(), head);
  EXPECT_EQ(view->arrayGift().back(), fired.back());
  // Only the newest five of the 10000 planes are kept: fired[9995] to fired[9999], so 9995 are
  // dropped.
  EXPECT_EQ(view->arrayGift()[1], fired[fired.size() - 5]);
  EXPECT_EQ(view->droppedCount(), 10000u - 5u);
  // Six flights of at most 3.36 s each, not hours of them.
  for (int i = 0; i < 40 && !view->arrayGift().empty(); ++i) ui.step(1.0);
  EXPECT_TRUE(view->arrayGift().empty());
  platform::Settings::resetForTests();
}

TEST_F(GiftAnimationViewTest, TwoHundredEffectsMakeNoViewAfterTheFirstAndTouchesPassThrough) {
  ASSERT_NO_FATAL_FAILURE(keepBothFrameSets());
  auto rocket = view->rocketView().get();
  auto plane = view->planeView().get();
  auto banner = view->senderView().get();
  for (int i = 0; i < 200; ++i) view->fireGift(i % 2 ? effect("3", 1, "3") : effect("2", 2, "2"));
  size_t most = 0;
  // Up to 600 steps of 1.1 s, recording the most subviews seen at any step.
  for (int i = 0; i < 600 && !view->arrayGift().empty(); ++i) {
    most = std::max(most, view->subviews().size());
    ui.step(1.1);
  }
  ui.step(3);
  EXPECT_TRUE(view->arrayGift().empty());
  EXPECT_LE(most, 2u);  // the wide banner and one flight
  EXPECT_EQ(view->rocketView().get(), rocket);
  EXPECT_EQ(view->planeView().get(), plane);
  EXPECT_EQ(view->senderView().get(), banner);
  // All six downloads came from keepBothFrameSets; the 200 flights fetched nothing more.
  EXPECT_EQ(downloads("3") + downloads("2"), 6);
  // The screen centre between flights reaches the view below.
  EXPECT_EQ(ui.window()->hitTest({187, 333}), below.get());
}

}  // namespace
