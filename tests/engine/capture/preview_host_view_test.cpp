// The camera preview inside the view tree: every picture the preview draws asks for display,
// so a presenter that draws only when the display generation moved still shows new frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>

#include "engine/capture/ag_preview_host_view.h"
#include "platform/dispatch/run_loop.h"
#include "platform/gl/context.h"
#include "platform/gl/pixel_buffer_input.h"
#include "platform/ui/window.h"
#include "tests/platform/gl/gl_test_support.h"

namespace {

using namespace std::chrono_literals;
using platform::media::MediaTime;
namespace ui = platform::ui;

class PreviewHostViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui::Window::make();
    host = std::make_shared<AGPreviewHostView>();
    host->setFrame(ui::Rect(0, 0, 32, 32));
    window->addSubview(host);
    input->addTarget(host->glView());
    settle();
  }
  void TearDown() override {
    input->removeAllTargets();
    host->removeFromSuperview();
    settle();
  }
  // Runs what the main queue holds and the pending update pass.
  static void settle() {
    platform::dispatch::RunLoop::main().runFor(platform::dispatch::Nanos(0));
    ui::runUpdatePass();
    platform::dispatch::RunLoop::main().runFor(platform::dispatch::Nanos(0));
  }
  bool feed(int frame) { return input->processPixelBuffer(*picture, MediaTime::make(frame, 30)); }
  static bool generationMovesFrom(uint64_t before) {
    return platform::dispatch::RunLoop::main().runUntil([&] { return ui::displayGeneration() != before; }, 10s);
  }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<AGPreviewHostView> host;
  std::shared_ptr<platform::gl::PixelBufferInput> input = std::make_shared<platform::gl::PixelBufferInput>();
  std::shared_ptr<platform::media::PixelBuffer> picture = zvtest::quadrants(32, 32);
};

TEST_F(PreviewHostViewTest, EachDrawnFrameMovesTheDisplayGenerationAndTheDrawingShowsIt) {
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    const uint64_t before = ui::displayGeneration();
    const uint64_t drawn = host->glView()->framesDrawn();
    ASSERT_TRUE(feed(frame));
    ASSERT_EQ(host->glView()->framesDrawn(), drawn + 1);
    EXPECT_TRUE(generationMovesFrom(before));
    settle();
    // With the request served and no new picture, the generation stands still.
    const uint64_t served = ui::displayGeneration();
    settle();
    EXPECT_EQ(ui::displayGeneration(), served);
  }
  auto picture = host->lastPicture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(host->lastPicture(), picture);  // read back once per new picture
}

TEST_F(PreviewHostViewTest, FramesThePreviewDoesNotDrawLeaveTheGenerationAlone) {
  ASSERT_TRUE(feed(1));
  settle();

  // A second picture with the same time is within one display refresh: not drawn.
  uint64_t before = ui::displayGeneration();
  const uint64_t received = host->glView()->framesReceived();
  ASSERT_TRUE(feed(1));
  ASSERT_EQ(host->glView()->framesReceived(), received + 1);
  settle();
  EXPECT_EQ(ui::displayGeneration(), before);

  // Out of the window the preview is not shown, and its pictures are let go undrawn.
  host->removeFromSuperview();
  settle();
  before = ui::displayGeneration();
  const uint64_t drawn = host->glView()->framesDrawn();
  ASSERT_TRUE(feed(2));
  settle();
  EXPECT_EQ(host->glView()->framesDrawn(), drawn);
  EXPECT_EQ(ui::displayGeneration(), before);
}

TEST_F(PreviewHostViewTest, ARequestThatOutlivesTheViewTouchesNothing) {
  auto stage = host->glView();
  ASSERT_TRUE(feed(1));  // its request waits on the main queue
  host->removeFromSuperview();
  host.reset();
  stage->setShown(true);
  ASSERT_TRUE(feed(2));
  EXPECT_EQ(stage->framesDrawn(), 2u);
  settle();  // both requests find no view
  host = std::make_shared<AGPreviewHostView>();
}

// Showing the picture never waits on the GL context's queue, which a loaded machine may keep busy
// or unscheduled for seconds: the CPU chain's picture is a buffer of its own, and the GPU chain's
// is read back on its drawing thread and handed over.
TEST_F(PreviewHostViewTest, ThePictureIsShownWithoutWaitingOnTheContextQueue) {
  for (const bool gpu : {false, true}) {
    SCOPED_TRACE(gpu ? "GPU chain" : "CPU chain");
    if (gpu) {
      ASSERT_TRUE(feed(2));
    }
    struct Gate {
      std::mutex mutex;
      std::condition_variable cond;
      bool entered = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    platform::gl::Context::shared().runAsync([gate] {
      std::unique_lock lock(gate->mutex);
      gate->entered = true;
      gate->cond.notify_all();
      gate->cond.wait(lock, [&] { return gate->open; });
    });
    {
      std::unique_lock lock(gate->mutex);
      ASSERT_TRUE(gate->cond.wait_for(lock, 30s, [&] { return gate->entered; }));
    }
    // Should the drawing wait on the queue after all, this opens it, and the test says so.
    std::atomic<bool> forced{false};
    std::atomic<bool> drawn{false};
    std::thread watchdog([&] {
      std::unique_lock lock(gate->mutex);
      if (!gate->cond.wait_for(lock, 30s, [&] { return drawn.load() || gate->open; })) forced.store(true);
      gate->open = true;
      gate->cond.notify_all();
    });

    if (!gpu) host->glView()->presentPicture(picture, MediaTime::make(1, 30));
    auto shown = host->lastPicture();
    auto buffer = host->glView()->snapshot();
    {
      std::lock_guard lock(gate->mutex);
      drawn.store(true);
      gate->cond.notify_all();
    }
    watchdog.join();
    EXPECT_FALSE(forced.load()) << "the drawing waited on the context queue";
    ASSERT_TRUE(shown);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(shown->pixelWidth(), 32);
    const auto red = shown->pixel(0, 0), white = shown->pixel(31, 31);
    EXPECT_EQ(std::tuple(red.r, red.g, red.b), std::tuple(1.0, 0.0, 0.0));
    EXPECT_EQ(std::tuple(white.r, white.g, white.b), std::tuple(1.0, 1.0, 1.0));
  }
}

}  // namespace
