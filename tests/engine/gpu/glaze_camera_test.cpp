/*
 * Tests GlazeVideoCamera against synthetic camera devices described in Settings JSON. It covers
 * session presets, device choice, frame-rate limits, zoom, torch, focus, rotation codes, following
 * the interface orientation, YCbCr conversion, pausing, frame queueing and capture timestamps. The
 * fixture resets the settings and the camera device list before and after each test, and on
 * teardown it clears the log sink and interface sources, which are shared by the whole process.
 * Many tests call runSync with an empty block as a barrier, so that work already queued for the
 * camera has run before the check. BusyContextQueue and HeldCameraQueue block a queue to show
 * which calls wait for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "engine/gpu/glaze_transforms_filter.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/run_loop.h"
#include "platform/gl/context.h"
#include "platform/gl/preview_view.h"
#include "platform/media/camera_pattern.h"
#include "platform/ui/application.h"
#include "tests/engine/gpu/gpu_test_support.h"
#include "tests/engine/gpu/held_camera_queue.h"

namespace {

using namespace zvtest;
using platform::Json;
using platform::Settings;
using platform::gl::Context;
using platform::gl::Size;
using platform::media::CameraPosition;
using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;
using platform::media::YCbCrMatrix;

// The synthetic back camera most tests use; a test copies it and changes one key. Position 1 is
// the position initWithSessionSize(…, 1) asks for.
Json backCamera() {
  return {{"name", "Back Camera"}, {"position", 1}, {"max_zoom", 16.0}, {"torch", true},
          {"focus_point", true}, {"auto_focus", true}, {"active_frame_duration", true},
          {"full_range", true}, {"matrix", "601"}, {"frame_rate_ranges", Json::array({Json::array({2, 30})})}};
}
class GlazeCameraTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    platform::setLogSink(nullptr);
    GlazeVideoCamera::setInterfaceSources(nullptr, nullptr);
    reset();
  }
  // Run on both ends so that neither a previous test's patch nor this test's patch outlives the
  // test.
  static void reset() {
    Settings::resetForTests();
    platform::media::resetCameraDevicesForTests();
  }
  // The device list is reset after the patch so the new cameras are read; only cameras created
  // afterwards see them.
  static void useCameras(const Json& cameras) {
    Settings::patchForTests({{"camera", {{"backend", "synthetic"}, {"synthetic", cameras}}}});
    platform::media::resetCameraDevicesForTests();
  }
  // The sink may be called from camera or queue threads, so each line is appended under the mutex.
  void captureLog() {
    platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard guard(logMutex_);
      lines_.emplace_back(line);
    });
  }
  // Matches whole lines only, so the expected text must be the exact log line.
  bool logged(const std::string& text) {
    std::lock_guard guard(logMutex_);
    for (const auto& l : lines_)
      if (l == text) return true;
    return false;
  }
  std::mutex logMutex_;
  std::vector<std::string> lines_;
};

// The orientation does not count: 720x1280 gets the same preset as 1280x720. Sizes below a preset
// get the next larger one, e.g. 960x540 → "1280x720" and 640x360 → "640x480"; 480x270 is the only
// case that gets "Medium".
TEST_F(GlazeCameraTest, PresetFollowsTheStreamSize) {
  struct Case {
    double w, h;
    const char* preset;
  } cases[] = {{1920, 1080, "High"},     {1280, 720, "1280x720"}, {720, 1280, "1280x720"},
               {960, 540, "1280x720"},   {640, 480, "640x480"},   {640, 360, "640x480"},
               {480, 270, "Medium"}};
  for (const auto& c : cases) {
    auto camera = GlazeVideoCamera::initWithSessionSize({c.w, c.h}, 1);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->captureSessionPreset(), c.preset) << c.w << "x" << c.h;
    EXPECT_EQ(camera->captureSession().preset(), c.preset);
  }
  // A camera made without a size takes "High".
  EXPECT_EQ(GlazeVideoCamera::init()->captureSessionPreset(), "High");
}

TEST_F(GlazeCameraTest, NoCameraAtThePositionAndNoFrontCameraToToggleTo) {
  // With only a back camera, asking for position 2 gives no camera, and a toggle leaves the back
  // camera in place.
  useCameras(Json::array({backCamera()}));
  EXPECT_EQ(GlazeVideoCamera::initWithSessionSize({640, 480}, 2), nullptr);
  auto camera = GlazeVideoCamera::initWithSessionSize({640, 480}, 1);
  ASSERT_TRUE(camera);
  EXPECT_FALSE(GlazeVideoCamera::isFrontFacingCameraPresent());
  camera->toggleCamera();
  EXPECT_EQ(camera->cameraPosition(), 1);
  EXPECT_EQ(camera->inputCamera()->name(), "Back Camera");
}

// As the cases show, the rate is clamped into the overlap of all ranges: {1,60} with {5,24} gives
// 5..24, so 100 → 24 and 3 → 5. A fractional maximum of 24.5 gives 24, and an empty list acts as
// 2..30.
TEST_F(GlazeCameraTest, FrameRateIsClampedToTheDeviceRange) {
  struct Case {
    Json ranges;
    int asked, applied;
  } cases[] = {{Json::array({Json::array({2, 30})}), 60, 30},
               {Json::array({Json::array({2, 30})}), 1, 2},
               {Json::array({Json::array({1, 60}), Json::array({5, 24})}), 100, 24},
               {Json::array({Json::array({1, 60}), Json::array({5, 24})}), 3, 5},
               {Json::array({Json::array({5, 24.5})}), 25, 24},
               {Json::array(), 45, 30},
               {Json::array(), 0, 2},
               {Json::array({Json::array({2, 30})}), 15, 15}};
  for (const auto& c : cases) {
    Json back = backCamera();
    back["frame_rate_ranges"] = c.ranges;
    useCameras(Json::array({back}));
    auto camera = GlazeVideoCamera::initWithSessionSize({640, 480}, 1);
    camera->setFrameRate(c.asked);
    EXPECT_EQ(camera->frameRate(), c.applied) << c.ranges.dump() << " asked " << c.asked;
    EXPECT_EQ(camera->inputCamera()->activeFrameRate(), c.applied);
  }
  // A device that cannot take a rate itself gets it on the output connection.
  Json back = backCamera();
  back["active_frame_duration"] = false;
  useCameras(Json::array({back}));
  auto camera = GlazeVideoCamera::initWithSessionSize({640, 480}, 1);
  camera->setFrameRate(20);
  EXPECT_EQ(camera->captureSession().connectionFrameRate(), 20);
  EXPECT_EQ(camera->inputCamera()->activeFrameRate(), 0);
}

// Zoom is clamped into 1..max_zoom: 0.5 becomes 1.0, and the applied value is logged. The back
// camera's maximum comes from backCamera's max_zoom of 16.
TEST_F(GlazeCameraTest, ZoomStaysWithinOneAndTheDeviceMaximum) {
  captureLog();
  auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  EXPECT_FLOAT_EQ(camera->getVideoZoomMax(), 16.0f);
  EXPECT_TRUE(camera->setVideoZoom(0.5f));
  EXPECT_FLOAT_EQ(camera->getVideoZoom(), 1.0f);
  EXPECT_TRUE(logged("Zoom ret:1.000000"));
  EXPECT_TRUE(camera->setVideoZoom(40.0f));
  EXPECT_FLOAT_EQ(camera->getVideoZoom(), 16.0f);
  EXPECT_TRUE(camera->setVideoZoom(3.5f));
  EXPECT_FLOAT_EQ(camera->getVideoZoom(), 3.5f);
  // After a switch the front camera's own maximum applies.
  camera->toggleCamera();
  EXPECT_TRUE(camera->setVideoZoom(40.0f));
  EXPECT_FLOAT_EQ(camera->getVideoZoom(), 4.0f);

  // When the device lock fails, setVideoZoom reports failure and the zoom stays at 1.
  Json busy = backCamera();
  busy["lock_fails"] = true;
  useCameras(Json::array({busy}));
  auto locked = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  EXPECT_FALSE(locked->setVideoZoom(2.0f));
  EXPECT_FLOAT_EQ(locked->getVideoZoom(), 1.0f);
}

TEST_F(GlazeCameraTest, TorchOnlyOnTheBackCameraAndItsFlagSurvivesASwitch) {
  captureLog();
  auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  EXPECT_TRUE(camera->isSupportTorch());
  EXPECT_TRUE(camera->setTorch(1));
  // The back device is kept so its torch can be changed and checked while the front camera is in
  // use.
  auto back = camera->inputCamera();
  EXPECT_EQ(back->torchMode(), platform::media::TorchMode::On);

  camera->toggleCamera();
  EXPECT_EQ(camera->cameraPosition(), 2);
  EXPECT_FALSE(camera->isSupportTorch());
  // The back camera's torch goes off meanwhile; returning must switch it on again.
  ASSERT_TRUE(back->lockForConfiguration(nullptr));
  back->setTorchMode(platform::media::TorchMode::Off);
  back->unlockForConfiguration();
  camera->toggleCamera();
  EXPECT_EQ(camera->cameraPosition(), 1);
  EXPECT_EQ(back->torchMode(), platform::media::TorchMode::On);

  // The third toggle lands on the front camera again, where both switching the torch on and
  // switching it off fail.
  camera->toggleCamera();
  EXPECT_FALSE(camera->setTorch(1));
  EXPECT_TRUE(logged("Torch not available in current camera input"));
  EXPECT_FALSE(camera->setTorch(0));
}

TEST_F(GlazeCameraTest, FocusPointWhereSupported) {
  captureLog();
  auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  EXPECT_TRUE(camera->setFocusPointOfInterest(0.25, 0.75));
  EXPECT_EQ(camera->inputCamera()->focusPointOfInterest(), std::make_pair(0.25, 0.75));
  EXPECT_EQ(camera->inputCamera()->focusMode(), platform::media::FocusMode::AutoFocus);
  camera->toggleCamera();
  EXPECT_FALSE(camera->setFocusPointOfInterest(0.5, 0.5));
  EXPECT_TRUE(logged("Focus POI not supported"));

  // When the lock fails, no configuration change reaches the device.
  Json busy = backCamera();
  busy["lock_fails"] = true;
  useCameras(Json::array({busy}));
  auto locked = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  EXPECT_FALSE(locked->setFocusPointOfInterest(0.1, 0.1));
  EXPECT_EQ(locked->inputCamera()->configurationChanges(), 0);
}

// codes[o-1] holds orientation o for o = 1..4, and o % 5 makes the fifth entry orientation 0,
// which gives 0 in every case. E.g. the unmirrored back camera in orientation 1 gives 2.
TEST_F(GlazeCameraTest, RotationsFollowCameraMirrorAndOrientation) {
  struct Case {
    long position;
    bool mirrored;
    int codes[5];  // orientations 1 to 4, then 0
  } cases[] = {{1, false, {2, 1, 0, 7, 0}}, {1, true, {5, 7, 3, 4, 0}},
               {2, false, {2, 1, 7, 0, 0}}, {2, true, {5, 6, 3, 4, 0}}};
  for (const auto& c : cases)
    for (int o = 1; o <= 5; ++o)
      EXPECT_EQ(glazeRotationFor(c.position, c.mirrored, o % 5), c.codes[o - 1]) << c.position << c.mirrored << o;

  // A mirrored front camera in portrait: the whole turn, 5, as in the table, happens in the
  // camera's conversion and none after it.
  auto camera = GlazeVideoCamera::initWithSessionSize({720, 1280}, 2);
  camera->setHorizontallyMirrorFrontFacingCamera(true);
  camera->setOutputImageOrientation(1);
  EXPECT_EQ(camera->internalRotation(), 5);
  EXPECT_EQ(camera->outputRotation(), 0);
}

TEST_F(GlazeCameraTest, FollowsTheApplicationsStatusBarOrientation) {
  auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  auto& app = platform::ui::Application::shared();
  // The change of orientation is queued on the camera's queue, so an empty runSync waits for it.
  const auto turned = [&] { camera->runSync([] {}); };  // the turn is queued behind what runs there
  app.setStatusBarOrientation(platform::ui::Orientation::LandscapeLeft);
  turned();
  // LandscapeLeft is orientation 4, and the unmirrored back camera's code for 4 is 7, as in the
  // table.
  EXPECT_EQ(camera->outputImageOrientation(), 4);
  EXPECT_EQ(camera->internalRotation(), 7);
  app.setStatusBarOrientation(platform::ui::Orientation::Portrait);
  turned();
  EXPECT_EQ(camera->outputImageOrientation(), 1);
  EXPECT_EQ(camera->internalRotation(), 2);
  // Once the camera is gone, a change of the status bar must reach no freed observer.
  camera.reset();
  app.setStatusBarOrientation(platform::ui::Orientation::LandscapeRight);  // no observer left
  app.resetForTests();
}

// As the cases show, orientation 0 follows the frame's shape (375x667 gives 1, 667x375 gives 3), 5
// and 6 as tested give 3 and 1, and 2, 4 and 9 are kept as given.
TEST_F(GlazeCameraTest, UnusableStatusBarOrientationsMapToPortraitOrLandscapeRight) {
  auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  struct Case {
    long statusBar;
    Size frame;
    long expected;
  } cases[] = {{0, {375, 667}, 1}, {0, {667, 375}, 3}, {5, {667, 375}, 3}, {6, {375, 667}, 1},
               {4, {667, 375}, 4}, {2, {375, 667}, 2}, {9, {375, 667}, 9}};
  for (const auto& c : cases) {
    // The sources capture the loop's case by reference; they are used only within this iteration
    // and are cleared on teardown.
    GlazeVideoCamera::setInterfaceSources([&] { return c.statusBar; }, [&] { return c.frame; });
    camera->orientationChanged();
    camera->runSync([] {});
    EXPECT_EQ(camera->outputImageOrientation(), c.expected) << c.statusBar;
  }
}

// A camera screen turns the device while it opens, when the context queue is busy setting the
// chain up: the main thread posting the turn must not wait for that queue.
TEST_F(GlazeCameraTest, ATurnOfTheDeviceDoesNotWaitForTheBusyContextQueue) {
  auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, 1);
  auto& app = platform::ui::Application::shared();
  app.setStatusBarOrientation(platform::ui::Orientation::LandscapeLeft);
  camera->runSync([] {});
  ASSERT_EQ(camera->outputImageOrientation(), 4);
  std::promise<void> release;
  std::promise<void> holding;
  std::atomic<bool> held{false};
  // The block holds the context queue. The holding promise lets the test go on only once the block
  // runs, so the turn below is surely posted behind it.
  Context::shared().runAsync([&, done = release.get_future().share()] {
    held = true;
    holding.set_value();
    done.wait_for(std::chrono::seconds(20));  // bounded, so a turn that waits ends the test
    held = false;
  });
  holding.get_future().wait();
  // Called from the main thread; if it waited for the context queue, held would be false by the
  // time it returned.
  app.setStatusBarOrientation(platform::ui::Orientation::LandscapeRight);
  EXPECT_TRUE(held) << "the turn waited for the context queue";
  EXPECT_EQ(camera->outputImageOrientation(), 4) << "not turned before the queue gets there";
  release.set_value();
  // Once released, the queued turn runs, and LandscapeRight is orientation 3.
  camera->runSync([] {});
  EXPECT_EQ(camera->outputImageOrientation(), 3);
  camera.reset();
  app.resetForTests();
}

// A tap on the camera switch while the chain is busy (a frame in a slow filter, the chain's
// set-up): the session takes the other camera at once, and the turn and the completion follow
// when the processing queue gets there, the completion on the main queue.
TEST_F(GlazeCameraTest, ASwitchDoesNotWaitForTheBusyProcessingQueue) {
  // Each chain is run, since each has its own processing queue.
  for (auto chain : {GlazeFilterChain::Gpu, GlazeFilterChain::Cpu}) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    auto camera = GlazeVideoCamera::initWithSessionSize({1280, 720}, GlazeVideoCamera::kPositionBack, chain);
    ASSERT_TRUE(camera);
    camera->setOutputImageOrientation(3);
    // The total turn is checked, not how it is split between the conversion and the output.
    const auto turn = [&] { return camera->internalRotation() + camera->outputRotation(); };
    ASSERT_EQ(turn(), glazeRotationFor(GlazeVideoCamera::kPositionBack, false, 3));

    // Keeps the camera's processing queue busy until release.
    HeldCameraQueue busy(*camera);
    bool switched = false, onMain = false;
    camera->toggleCamera([&] {
      switched = true;
      onMain = platform::dispatch::isMainThread();
    });
    EXPECT_TRUE(busy.held()) << "the switch waited for the processing queue";
    EXPECT_EQ(camera->cameraPosition(), GlazeVideoCamera::kPositionFront);
    EXPECT_FALSE(camera->isSupportTorch()) << "the front camera's, at once";
    // Pending main-queue work is run to show that the completion has not been posted before the
    // turn.
    platform::dispatch::RunLoop::main().runPending();
    EXPECT_FALSE(switched) << "complete before the picture turned";
    EXPECT_EQ(turn(), glazeRotationFor(GlazeVideoCamera::kPositionBack, false, 3));

    busy.release();
    // Bounded at 10 s, so a completion that never comes fails the test instead of hanging it.
    ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return switched; }, std::chrono::seconds(10)));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(turn(), glazeRotationFor(GlazeVideoCamera::kPositionFront, false, 3));
  }
}

// Frames of known colours through the conversion, for both ranges and both matrices.
TEST_F(GlazeCameraTest, ConvertsYCbCrInBothRangesAndMatrices) {
  // Primaries, white, mid grey, a skin tone, a dark colour and 16,16,16, the darkest colour of the
  // video range.
  const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255},
                         {128, 128, 128}, {200, 150, 120}, {30, 60, 90}, {16, 16, 16}};
  for (bool full : {true, false})
    for (YCbCrMatrix matrix : {YCbCrMatrix::ITU_R_601, YCbCrMatrix::ITU_R_709}) {
      SCOPED_TRACE(testing::Message() << (full ? "full" : "video") << " range, "
                                      << (matrix == YCbCrMatrix::ITU_R_709 ? "709" : "601"));
      Json back = backCamera();
      back["full_range"] = full;
      useCameras(Json::array({back}));
      auto camera = GlazeVideoCamera::initWithSessionSize({640, 480}, 1);
      ASSERT_EQ(camera->isFullYUVRange(), full);
      camera->setOutputImageOrientation(3);  // landscape right: no turn for the back camera
      auto view = std::make_shared<platform::gl::PreviewView>();
      camera->addTarget(view);
      // Eight 16x16 squares side by side across a 128x16 frame, one colour each.
      auto frame = PixelBuffer::create(128, 16, full ? PixelFormat::NV12FullRange : PixelFormat::NV12VideoRange);
      frame->setColorMatrix(matrix);
      for (int i = 0; i < 8; ++i)
        platform::media::fillNV12Rect(*frame, i * 16, 0, 16, 16, colours[i].r, colours[i].g, colours[i].b, matrix);
      camera->processVideoSampleBuffer(frame, MediaTime::make(1, 30));
      auto out = view->snapshot();
      ASSERT_TRUE(out);
      ASSERT_EQ(out->width(), 128);
      for (int i = 0; i < 8; ++i) {
        // Each square is sampled at its centre, away from the chroma blending at the square's
        // edges; a tolerance of 5 per channel is allowed.
        Rgb got = pixelAt(*out, i * 16 + 8, 8);
        EXPECT_TRUE(near(got, colours[i], 5))
            << "colour " << i << ": got " << got.r << "," << got.g << "," << got.b;
      }
    }
}

// Frames given while paused are dropped. The count is checked right after each call, so the frame
// is drawn before processVideoSampleBuffer returns.
TEST_F(GlazeCameraTest, PausedCameraDropsFramesAndResumesNormally) {
  auto camera = GlazeVideoCamera::initWithSessionSize({640, 480}, 1);
  auto view = std::make_shared<platform::gl::PreviewView>();
  camera->addTarget(view);
  auto frame = PixelBuffer::create(64, 48, PixelFormat::NV12FullRange);
  platform::media::drawCameraTestPattern(*frame, false, 1, 30);
  camera->pauseCameraCapture();
  camera->processVideoSampleBuffer(frame, MediaTime::make(1, 30));
  EXPECT_EQ(view->framesDrawn(), 0u);
  camera->resumeCameraCapture();
  camera->processVideoSampleBuffer(frame, MediaTime::make(2, 30));
  EXPECT_EQ(view->framesDrawn(), 1u);
}

TEST_F(GlazeCameraTest, RunningCaptureFeedsTheTargetsUntilStopped) {
  auto camera = GlazeVideoCamera::initWithSessionSize({640, 360}, 1);
  camera->setOutputImageOrientation(3);
  camera->setFrameRate(30);
  auto view = std::make_shared<platform::gl::PreviewView>();
  camera->addTarget(view);
  camera->startCameraCapture();
  ASSERT_TRUE(waitFor([&] { return view->framesDrawn() >= 5; }));
  camera->stopCameraCapture();
  const uint64_t stopped = view->framesDrawn();
  // 150 ms of quiet after the stop: no frame may arrive late.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(view->framesDrawn(), stopped);
  auto picture = view->snapshot();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 640);  // the 640x480 preset's frames
  EXPECT_EQ(picture->height(), 480);
  EXPECT_TRUE(near(pixelAt(*picture, 160, 120), kRed));
  EXPECT_TRUE(near(pixelAt(*picture, 480, 120), kGreen));
  writeSnapshot(*picture, "camera_back_landscape");
}

// merged = 0 hands the whole turned picture to the transforms filter to crop and scale. merged = 1
// sets the output size on the camera, so the conversion pass crops as well. The two 320x180
// pictures must match.
TEST_F(GlazeCameraTest, CropInTheConversionPassGivesTheTransformsFiltersPicture) {
  // A turned 640x480 picture (portrait interface) into a 320x180 stream, both ways.
  auto frame = PixelBuffer::create(640, 480, PixelFormat::NV12FullRange);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 6; ++j)
      platform::media::fillNV12Rect(*frame, i * 80, j * 80, 80, 80, 30 * i, 40 * j, 255 - 30 * i, YCbCrMatrix::ITU_R_601);
  std::shared_ptr<PixelBuffer> pictures[2];
  for (int merged = 0; merged < 2; ++merged) {
    auto camera = GlazeVideoCamera::initWithSessionSize({320, 180}, 1);
    camera->setOutputImageOrientation(1);
    ASSERT_TRUE(platform::gl::rotationSwapsWidthAndHeight(camera->internalRotation()));
    auto transforms = std::make_shared<GlazeTransformsFilter>(Size{320, 180});
    auto output = std::make_shared<GlazeBufferOutput>(Size{320, 180});
    BufferCapture capture;
    output->setupCallBack(&BufferCapture::callback, &capture);
    if (merged) camera->setOutputSize({320, 180});
    camera->addTarget(transforms);
    transforms->addTarget(output);
    camera->processVideoSampleBuffer(frame, MediaTime::make(1, 30));
    pictures[merged] = capture.last();
    ASSERT_TRUE(pictures[merged]);
  }
  // The mean, over every pixel, of the largest channel difference must stay below 1; the worst one
  // is reported.
  double difference = 0;
  int worst = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      const Rgb a = pixelAt(*pictures[0], x, y), b = pixelAt(*pictures[1], x, y);
      const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      difference += d;
      worst = std::max(worst, d);
    }
  // Only the edges between the squares may differ a little (where the two scalings interpolate).
  EXPECT_LT(difference / (320 * 180), 1.0) << "largest difference " << worst;
  EXPECT_TRUE(near(pixelAt(*pictures[1], 160, 90), pixelAt(*pictures[0], 160, 90), 2));
  writeSnapshot(*pictures[1], "camera_cropped_in_conversion");
}

// Keeps the context queue busy (the chain is slow) until released or destroyed.
class BusyContextQueue {
 public:
  BusyContextQueue() {
    std::shared_future<void> released = release_.get_future().share();
    // The task waits at most 20 s, so a test that never releases it still ends.
    Context::shared().runAsync([released] { released.wait_for(std::chrono::seconds(20)); });
  }
  ~BusyContextQueue() { release(); }
  // Setting a promise twice throws std::future_error; released_ makes release safe to call again,
  // as the destructor does.
  void release() {
    if (!released_) release_.set_value();
    released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

// A back camera in landscape right at 30 fps, with a preview attached and handed back through
// view.
std::shared_ptr<GlazeVideoCamera> landscapeCameraWithPreview(std::shared_ptr<platform::gl::PreviewView>* view) {
  auto camera = GlazeVideoCamera::initWithSessionSize({640, 360}, 1);
  camera->setOutputImageOrientation(3);
  camera->setFrameRate(30);
  *view = std::make_shared<platform::gl::PreviewView>();
  camera->addTarget(*view);
  return camera;
}

TEST_F(GlazeCameraTest, CameraHandsFramesOverWithoutWaitingAndOnlyTheOldestWaitingOneIsDropped) {
  std::shared_ptr<platform::gl::PreviewView> view;
  auto camera = landscapeCameraWithPreview(&view);
  BusyContextQueue busy;
  camera->startCameraCapture();
  // Capture keeps counting frames while the chain is blocked; had the camera waited for the chain,
  // it would stop near the first frame.
  ASSERT_TRUE(waitFor([&] { return camera->framesReceived() >= 6; })) << "the camera waited for the chain";
  camera->stopCameraCapture();
  // All frames beyond kMaxWaitingFrames are dropped: e.g. with six received, six minus
  // kMaxWaitingFrames are dropped, and none reaches the view while the queue is held.
  EXPECT_EQ(camera->framesDropped(), camera->framesReceived() - GlazeVideoCamera::kMaxWaitingFrames);
  EXPECT_EQ(view->framesReceived(), 0u);
}

TEST_F(GlazeCameraTest, FramesWaitingForABusyChainAreDrawnOnceItIsFree) {
  std::shared_ptr<platform::gl::PreviewView> view;
  auto camera = landscapeCameraWithPreview(&view);
  BusyContextQueue busy;
  camera->startCameraCapture();
  ASSERT_TRUE(waitFor([&] { return camera->framesReceived() >= 4; }));
  busy.release();
  ASSERT_TRUE(waitFor([&] { return view->framesReceived() >= 2; }));
  camera->stopCameraCapture();
  // Every frame the camera gave is drawn, counted as dropped, or was still waiting at the stop.
  const uint64_t accounted = view->framesReceived() + camera->framesDropped();
  EXPECT_LE(accounted, camera->framesReceived());
  EXPECT_GE(accounted + GlazeVideoCamera::kMaxWaitingFrames, camera->framesReceived());
  EXPECT_GE(camera->framesDropped(), 2u);
}

TEST_F(GlazeCameraTest, APictureIsStampedWhenTakenNotAfterItsDrawing) {
  // Every other picture takes the device 40 ms to draw; each one carries its number in its
  // first luma byte, so the stamp it arrives with can be set against its drawing's start.
  using SteadyClock = std::chrono::steady_clock;
  std::mutex mutex;
  std::map<int, SteadyClock::time_point> drawStarted, stamped;
  // The synthetic device draws each frame through this callback: odd frames take 40 ms, and the
  // first luma byte carries index % 256 as the frame's tag.
  platform::media::setSyntheticCameraPattern(CameraPosition::Back, [&](PixelBuffer& frame, uint64_t index) {
    const auto began = SteadyClock::now();
    if (index % 2) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    frame.planeData(0)[0] = uint8_t(index % 256);
    std::lock_guard guard(mutex);
    drawStarted[int(index % 256)] = began;
  });
  // The CPU chain gives the handler below each frame with the time it was taken.
  auto camera = GlazeVideoCamera::initWithSessionSize({640, 360}, 1, GlazeFilterChain::Cpu);
  ASSERT_TRUE(camera);
  camera->setFrameRate(10);
  // Records, under the tag, the capture time the frame arrives with.
  camera->setCpuFrameHandler([&](const PixelBuffer& frame, MediaTime, SteadyClock::time_point captured, int) {
    std::lock_guard guard(mutex);
    stamped[frame.planeData(0)[0]] = captured;
  });
  camera->startCameraCapture();
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard guard(mutex);
    return stamped.size() >= 6;
  }));
  camera->stopCameraCapture();
  camera->setCpuFrameHandler(nullptr);
  std::lock_guard guard(mutex);
  // Each stamp must be no later than the start of its frame's drawing, so the 40 ms draws cannot
  // move it.
  for (const auto& [index, captured] : stamped) {
    ASSERT_TRUE(drawStarted.count(index)) << index;
    EXPECT_LE(captured, drawStarted[index]) << "picture " << index << " stamped after its drawing began, by "
                                            << std::chrono::duration<double, std::milli>(captured - drawStarted[index]).count()
                                            << " ms";
  }
}

}  // namespace
