// The camera preview inside the view tree: every picture the preview draws asks for display,
// so a presenter that draws only when the display generation moved still shows new frames.
#include <gtest/gtest.h>

#include <chrono>

#include "engine/capture/ag_preview_host_view.h"
#include "platform/dispatch/run_loop.h"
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

}  // namespace
