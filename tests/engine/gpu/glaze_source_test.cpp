/*
 * Tests GlazeSource once per filter chain, GPU then CPU, expecting the same behaviour from both.
 * RecordingOutput stands in for the graph. It copies each delivered picture and logs resets and
 * deliveries in one ordered list, so tests can read them while the source keeps delivering. Tests
 * set the orientation the source reads through GlazeVideoCamera::setInterfaceSources. They wait
 * with waitFor, which has a bound, on preview frame counts or delivery counts rather than fixed
 * sleeps. Delivery follows the order setStartTime, startDelivery, wait, stopDelivery, and
 * SetUp/TearDown restore settings, camera devices and interface sources.
 */
#include <gtest/gtest.h>

#include <libyuv.h>

#include <atomic>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_cpu_chain.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/gl/context.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/media/camera_pattern.h"
#include "tests/engine/gpu/gpu_test_support.h"

namespace {

using namespace zvtest;
using avgraph::iOS::GlazeSource;
using platform::media::PixelBuffer;

// The graph side: records every delivery (copying the picture) and every reset, in order.
class RecordingOutput : public avgraph::IOutput {
 public:
  // Logged in the same events_ list as buffers, so a test can check that a reset came before the
  // first picture after it.
  void reset() override {
    std::lock_guard guard(mutex_);
    events_.push_back("reset");
  }
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
    // The delivery bytes are turned back into a picture, which may be null. The event is still
    // logged then, and last_ becomes null.
    auto picture = avgraph::pixelBufferFromDelivery(data, size);
    // The copy is made before locking, so the lock covers only the bookkeeping, and the test keeps
    // its own buffer whatever the source later does with its own.
    std::shared_ptr<PixelBuffer> copy;
    if (picture) {
      copy = PixelBuffer::create(picture->width(), picture->height(), picture->format());
      copy->copyPixelsFrom(*picture);
    }
    std::lock_guard guard(mutex_);
    events_.push_back("buffer");
    sizes_.push_back(size);
    tags_.push_back(metadata.type());
    timestamps_.push_back(metadata.timestamp);
    last_ = copy;
  }
  // sizes_ gains one entry per deliverBuffer and none per reset, so this counts pictures only.
  size_t buffers() {
    std::lock_guard guard(mutex_);
    return sizes_.size();
  }
  // Each accessor returns a copy taken under the lock, so callers can iterate while deliveries
  // continue on other threads.
  std::vector<std::string> events() {
    std::lock_guard guard(mutex_);
    return events_;
  }
  std::shared_ptr<PixelBuffer> last() {
    std::lock_guard guard(mutex_);
    return last_;
  }
  std::vector<double> timestamps() {
    std::lock_guard guard(mutex_);
    return timestamps_;
  }
  std::vector<int32_t> tags() {
    std::lock_guard guard(mutex_);
    return tags_;
  }
  std::vector<size_t> sizes() {
    std::lock_guard guard(mutex_);
    return sizes_;
  }

 private:
  // Guards every field below; deliverBuffer and the test's reads can run on different threads.
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<size_t> sizes_;
  std::vector<int32_t> tags_;
  std::vector<double> timestamps_;
  std::shared_ptr<PixelBuffer> last_;
};

// Every test loops over both chains, GPU first, under a SCOPED_TRACE naming the chain.
constexpr GlazeFilterChain kChains[] = {GlazeFilterChain::Gpu, GlazeFilterChain::Cpu};

// The camera position the stream's last stage mirrors for, whichever chain runs.
long streamCameraPosition(const GlazeSource& source) {
  // When the source has a CPU chain, its position is read; otherwise the logo filter's.
  return source.cpuChain() ? source.cpuChain()->cameraPosition() : source.logoFilter()->cameraPosition();
}

class GlazeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    platform::media::resetCameraDevicesForTests();
  }
  void TearDown() override {
    // The orientation providers are static, and some capture locals of a finished test by
    // reference, so they are cleared before a later test makes a source.
    GlazeVideoCamera::setInterfaceSources(nullptr, nullptr);
    platform::Settings::resetForTests();
  }
  // Used to count "reset" entries in an event log.
  static size_t countOf(const std::vector<std::string>& events, const std::string& what) {
    return size_t(std::count(events.begin(), events.end(), what));
  }
};

TEST_F(GlazeSourceTest, GraphGetsPicturesOnlyBetweenStartAndStopOfDelivery) {
  for (auto chain : kChains) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    GlazeVideoCamera::setInterfaceSources([] { return 3L; }, nullptr);
    auto source = std::make_shared<GlazeSource>(30, 320, 180, false, chain);
    auto preview = std::make_shared<platform::gl::PreviewView>(160, 90);
    auto output = std::make_shared<RecordingOutput>();
    source->addPreview(preview);
    source->setImageFillMode(1);
    source->setOutput(output);
    // A running preview proves frames pass through the source, so an empty output here means
    // nothing is delivered before startDelivery.
    ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= 4; }));
    EXPECT_EQ(output->buffers(), 0u);

    source->setStartTime(std::chrono::steady_clock::now());
    source->startDelivery();
    ASSERT_TRUE(waitFor([&] { return output->buffers() >= 4; }));
    source->stopDelivery();
    const size_t delivered = output->buffers();
    // The preview runs on: pictures that passed the source since the stop are not delivered.
    const uint64_t drawnAtStop = preview->framesDrawn();
    // Waits for five more preview frames and nine in all. With 6 drawn at the stop it waits for
    // 11, giving a few frames in which a late delivery would show.
    ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= std::max<uint64_t>(drawnAtStop + 5, 9); }));
    EXPECT_EQ(output->buffers(), delivered);

    for (auto size : output->sizes()) EXPECT_EQ(size, avgraph::kPixelBufferDeliverySize);
    for (auto tag : output->tags()) EXPECT_EQ(tag, avgraph::kVideoMetadataTag);
    auto times = output->timestamps();
    for (size_t i = 0; i < times.size(); ++i) {
      // Timestamps must be whole milliseconds and must never go backwards.
      EXPECT_EQ(times[i], std::floor(times[i]));  // whole milliseconds
      if (i) {
        EXPECT_GE(times[i], times[i - 1]);
      }
    }
    auto picture = output->last();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 320);
    EXPECT_EQ(picture->height(), 180);
    // Probes the centres of two quadrants of the 320x180 landscape picture, with a tolerance of 12
    // per channel.
    EXPECT_TRUE(near(pixelAt(*picture, 80, 45), kRed, 12));
    EXPECT_TRUE(near(pixelAt(*picture, 240, 135), kWhite, 12));
    writeSnapshot(*picture, "source_stream_back_landscape");

    // Without an output pictures are dropped quietly.
    source->setOutput(nullptr);
    // Delivery with a null output must neither crash nor reach the old output, so the count stays
    // at delivered.
    source->startDelivery();
    const uint64_t drawnAtStart = preview->framesDrawn();
    ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= drawnAtStart + 3; }));
    source->stopDelivery();
    EXPECT_EQ(output->buffers(), delivered);
  }
}

// The device turns just after the source read the interface's orientation while it was being
// made (on the graph's queue, as a screen opens and turns): the turn is kept, not undone by the
// orientation read before it.
TEST_F(GlazeSourceTest, ATurnWhileTheSourceIsMadeIsKept) {
  // The provider returns the old orientation 1. On its first call only, it switches to 3 and posts
  // the orientation notification, so the turn is already queued when the source is made.
  for (auto chain : kChains) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    std::atomic<long> orientation{1};
    std::atomic<bool> turned{false};
    GlazeVideoCamera::setInterfaceSources(
        [&] {
          const long now = orientation.load();
          if (!turned.exchange(true)) {
            orientation = 3;
            platform::NotificationCenter::defaultCenter().post(platform::ui::kStatusBarOrientationDidChangeNotification);
          }
          return now;
        },
        nullptr);
    auto source = std::make_shared<GlazeSource>(30, 320, 180, false, chain);
    ASSERT_TRUE(source->camera());
    // An empty runSync drains the camera queue, so the queued turn has been handled before the
    // checks.
    source->camera()->runSync([] {});  // the turn is queued behind what runs there
    EXPECT_TRUE(turned.load());
    EXPECT_EQ(source->camera()->outputImageOrientation(), 3);
  }
}

TEST_F(GlazeSourceTest, BeautyFilterIsInsertedOnceAndRemovedByAnyOtherMode) {
  for (auto chain : kChains) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    const bool gl = chain == GlazeFilterChain::Gpu;
    auto source = std::make_shared<GlazeSource>(30, 320, 180, false, chain);
    auto preview = std::make_shared<platform::gl::PreviewView>();
    source->addPreview(preview);
    // The source's return value is 0 here although no beauty filter exists.
    EXPECT_EQ(source->setRGBAValue(10, 20, 30, 40), 0);  // ignored without beauty
    int r = 0, g = 0, b = 0, a = 0;
    EXPECT_EQ(source->getDefaultRGBA(&r, &g, &b, &a), 0);
    // The defaults are reported even before any beauty mode is set.
    EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({31, 36, 81, 18}));

    source->setFilters(1);
    EXPECT_TRUE(source->smoothingOn());
    EXPECT_EQ(source->beautyParams(), glazeBeautyParams(kGlazeDefaultBeautyLevels));
    auto beauty = source->beautyFilter();
    // Only the GPU chain has a beauty filter object; the CPU chain returns null yet still reports
    // smoothingOn.
    EXPECT_EQ(beauty != nullptr, gl);
    if (gl) {
      // The texel size is 2 over the output size: 2/320 = 0.00625 wide, 2/180 ≈ 0.0111 high.
      EXPECT_FLOAT_EQ(float(beauty->texelSize().width), 2.0f / 320);
      EXPECT_FLOAT_EQ(float(beauty->texelSize().height), 2.0f / 180);
    }
    // A repeated mode 1 must reuse the same filter instance rather than insert a second one.
    source->setFilters(1);
    EXPECT_EQ(source->beautyFilter(), beauty);
    EXPECT_EQ(source->setRGBAValue(100, 100, 100, 100), 0);
    // After setRGBAValue the beauty parameters are expected to read {0, 0, 0, 1}.
    EXPECT_EQ(source->beautyParams(), (std::array<float, 4>{0, 0, 0, 1}));
    uint64_t seen = preview->framesDrawn();
    // Frames must keep reaching the preview with the beauty filter in the chain.
    ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= seen + 3; }));  // through beauty

    source->setFilters(2);
    EXPECT_FALSE(source->smoothingOn());
    if (gl) {
      EXPECT_FALSE(source->beautyFilter());
      // The removed filter must have no targets left, so it no longer feeds the chain.
      EXPECT_TRUE(beauty->targets().empty());
    }
    source->setFilters(0);
    EXPECT_FALSE(source->smoothingOn());
    seen = preview->framesDrawn();
    ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= seen + 3; }));
    // Switched on again, it starts from the default levels.
    source->setFilters(1);
    EXPECT_EQ(source->beautyParams(), glazeBeautyParams(kGlazeDefaultBeautyLevels));
  }
}

// Pauses owe a reset to the graph. Repeated pauses collapse into one, and it is delivered before
// the next picture.
TEST_F(GlazeSourceTest, OneResetIsOwedAfterAPauseAndPrecedesTheNextPicture) {
  for (auto chain : kChains) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    auto source = std::make_shared<GlazeSource>(30, 160, 90, false, chain);
    auto output = std::make_shared<RecordingOutput>();
    source->setOutput(output);
    source->setPause(false);
    // Resuming when the source was never paused owes nothing.
    EXPECT_FALSE(source->resetPending());
    // Paused twice and resumed before delivery: still exactly one reset, before the first picture.
    source->setPause(true);
    source->setPause(true);
    source->setPause(false);
    EXPECT_TRUE(source->resetPending());
    source->setStartTime(std::chrono::steady_clock::now());
    source->startDelivery();
    ASSERT_TRUE(waitFor([&] { return output->buffers() >= 3; }));
    auto events = output->events();
    EXPECT_EQ(events.front(), "reset");
    EXPECT_EQ(countOf(events, "reset"), 1u);

    source->setPause(true);
    const size_t whilePaused = output->buffers();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The count can rise by at most one during the pause: a frame already in flight.
    EXPECT_LE(output->buffers(), whilePaused + 1);  // at most the frame already in flight
    source->setPause(false);
    ASSERT_TRUE(waitFor([&] { return output->buffers() >= whilePaused + 3; }));
    events = output->events();
    // The second pause and resume adds exactly one reset, two in all.
    EXPECT_EQ(countOf(events, "reset"), 2u);
    source->stopDelivery();
  }
}

TEST_F(GlazeSourceTest, FrontCameraPreviewIsMirroredAndTheStreamFollowsToggles) {
  for (auto chain : kChains) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    GlazeVideoCamera::setInterfaceSources([] { return 1L; }, nullptr);  // portrait
    // Portrait output 180x320 from the front camera, with the portrait orientation 1 set above.
    auto source = std::make_shared<GlazeSource>(30, 180, 320, true, chain);
    auto preview = std::make_shared<platform::gl::PreviewView>();
    auto output = std::make_shared<RecordingOutput>();
    source->addPreview(preview);
    source->setOutput(output);
    source->setStartTime(std::chrono::steady_clock::now());
    source->startDelivery();

    // Waits for three deliveries past the current count, so output->last() reflects the state in
    // force now.
    auto settle = [&] {
      const size_t n = output->buffers();
      return waitFor([&] { return output->buffers() >= n + 3; });
    };
    ASSERT_TRUE(settle());
    // The front camera's pattern (yellow, cyan / magenta, grey) as a mirror shows it in portrait.
    auto mirrored = preview->snapshot();
    ASSERT_TRUE(mirrored);
    writeSnapshot(*mirrored, "source_preview_front_portrait");
    const Rgb yellow{255, 255, 0}, cyan{0, 255, 255}, magenta{255, 0, 255};
    EXPECT_TRUE(near(pixelAt(*mirrored, 45, 80), yellow, 12));
    EXPECT_TRUE(near(pixelAt(*mirrored, 135, 80), magenta, 12));
    EXPECT_TRUE(near(pixelAt(*mirrored, 45, 240), cyan, 12));
    // The logo filter starts at the back position: the stream shows what the preview shows.
    auto stream = output->last();
    EXPECT_TRUE(near(pixelAt(*stream, 45, 80), yellow, 12));
    EXPECT_EQ(streamCameraPosition(*source), 1);

    // After one toggle the camera is at position 1; after the second, the stream's last stage is
    // at 2.
    source->toggleCamera();
    EXPECT_EQ(source->camera()->cameraPosition(), 1);
    source->toggleCamera();
    EXPECT_EQ(streamCameraPosition(*source), 2);
    ASSERT_TRUE(settle());
    auto preview2 = preview->snapshot();
    stream = output->last();
    writeSnapshot(*stream, "source_stream_front_portrait_after_toggles");
    EXPECT_TRUE(near(pixelAt(*preview2, 45, 80), yellow, 12));
    // The stream is flipped left to right against the preview: yellow moves from x=45 to x=135.
    EXPECT_TRUE(near(pixelAt(*stream, 45, 80), magenta, 12));  // mirrored back for the stream
    EXPECT_TRUE(near(pixelAt(*stream, 135, 80), yellow, 12));
    source->stopDelivery();
  }
}

TEST_F(GlazeSourceTest, WithoutACameraTheChainIsBuiltAndControlsAnswerNothing) {
  // The synthetic backend with an empty device list leaves no camera. resetCameraDevicesForTests
  // makes the patched settings take effect.
  platform::Settings::patchForTests({{"camera", {{"backend", "synthetic"}, {"synthetic", platform::Json::array()}}}});
  platform::media::resetCameraDevicesForTests();
  for (auto chain : kChains) {
    SCOPED_TRACE(glazeFilterChainName(chain));
    auto source = std::make_shared<GlazeSource>(30, 320, 180, true, chain);
    // With no camera, the torch, zoom and toggle calls are expected to give false, 0 or nothing.
    // Beauty mode still switches on.
    EXPECT_FALSE(source->camera());
    EXPECT_FALSE(source->setTorch(true));
    EXPECT_FALSE(source->isSupportTorch());
    EXPECT_EQ(source->videoZoomMax(), 0.0f);
    source->toggleCamera();
    source->setFilters(1);
    EXPECT_TRUE(source->smoothingOn());
  }
}

TEST_F(GlazeSourceTest, CallbackWithoutContextIsLogged) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  // A null context object must log exactly one line and return.
  GlazeSource::imageCallback(nullptr, nullptr, platform::media::MediaTime::make(1, 30));
  // The sink is restored before the assertions, since an early ASSERT return would leave it
  // capturing into the dead local lines.
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "in the imagecallback function ,the object is NULL");
}

// The same camera frame through both chains, as the source wires them: the stream's NV12 and
// the preview must agree within 40 dB whatever the turn, camera and smoothing.
TEST_F(GlazeSourceTest, CpuChainDrawsTheGlChainsPictures) {
  using platform::media::PixelFormat;
  using platform::media::YCbCrMatrix;
  // Each chain gets the frame in its camera's range (the GL camera converts by the range it was
  // set up with, not by the frame's).
  auto nv12From = [](std::shared_ptr<PixelBuffer> bgra) {
    // Converts the BGRA picture to NV12 in the requested range. libyuv's ARGB is B,G,R,A in
    // memory, matching the picture.
    return [bgra](PixelFormat format) {
      const int w = bgra->width(), h = bgra->height();
      auto frame = PixelBuffer::create(w, h, format);
      frame->setColorMatrix(YCbCrMatrix::ITU_R_601);
      uint8_t* y = frame->planeData(0);
      uint8_t* uv = frame->planeData(1);
      const int ys = int(frame->bytesPerRow(0)), uvs = int(frame->bytesPerRow(1));
      if (format == PixelFormat::NV12VideoRange) {
        libyuv::ARGBToNV12(bgra->planeData(0), int(bgra->bytesPerRow(0)), y, ys, uv, uvs, w, h);
      } else {
        // For full range, ARGBToJ420 writes separate U and V planes of w/2 by h/2 (320x180 for
        // 640x360), which MergeUVPlane interleaves into NV12's UV plane.
        std::vector<uint8_t> u(size_t(w / 2) * size_t(h / 2)), v(u.size());
        libyuv::ARGBToJ420(bgra->planeData(0), int(bgra->bytesPerRow(0)), y, ys, u.data(), w / 2, v.data(), w / 2,
                           w, h);
        libyuv::MergeUVPlane(u.data(), w / 2, v.data(), w / 2, uv, uvs, w / 2, h / 2);
      }
      return frame;
    };
  };
  // Draws the platform test pattern straight into the frame with the given colour matrix, without
  // a BGRA source.
  auto pattern = [](YCbCrMatrix matrix, bool front) {
    return [matrix, front](PixelFormat format) {
      auto frame = PixelBuffer::create(640, 360, format);
      frame->setColorMatrix(matrix);
      platform::media::drawCameraTestPattern(*frame, front, 30, 30);
      return frame;
    };
  };
  struct Case {
    const char* name;
    std::function<std::shared_ptr<PixelBuffer>(PixelFormat)> frame;
    long orientation;  // 1 portrait, 3 landscape
    bool front;
  };
  const Case cases[] = {
      {"portrait picture, landscape back", nv12From(portrait(640, 360)), 3, false},
      {"portrait picture, portrait front", nv12From(portrait(640, 360)), 1, true},
      {"camera pattern, portrait back", nv12From(cameraPattern(640, 360)), 1, false},
      {"plain pattern 601, landscape front", pattern(YCbCrMatrix::ITU_R_601, true), 3, true},
      {"plain pattern 709, portrait back", pattern(YCbCrMatrix::ITU_R_709, false), 1, false},
  };
  for (const auto& c : cases)
    for (int beauty : {0, 1}) {
      const std::string name = std::string(c.name) + (beauty ? ", smoothing" : "");
      GlazeVideoCamera::setInterfaceSources([o = c.orientation] { return o; }, nullptr);
      // Landscape (3) gives a 320x180 output, portrait gives 180x320; previews are half that size.
      const int w = c.orientation == 3 ? 320 : 180, h = c.orientation == 3 ? 180 : 320;
      struct Run {
        std::shared_ptr<PixelBuffer> stream, preview;
      };
      auto run = [&](GlazeFilterChain chain) {
        auto source = std::make_shared<GlazeSource>(30, w, h, c.front, chain);
        auto preview = std::make_shared<platform::gl::PreviewView>(w / 2, h / 2);
        auto output = std::make_shared<RecordingOutput>();
        // Live capture is stopped, so only the two frames injected below, at 1/30 s and 2/30 s,
        // reach the chain.
        source->camera()->stopCameraCapture();
        source->addPreview(preview);
        source->setOutput(output);
        source->setFilters(beauty);
        source->setStartTime(std::chrono::steady_clock::now() - std::chrono::seconds(1));
        source->startDelivery();
        auto frame =
            c.frame(source->camera()->isFullYUVRange() ? PixelFormat::NV12FullRange : PixelFormat::NV12VideoRange);
        for (int i = 1; i <= 2; ++i)
          source->camera()->processVideoSampleBuffer(frame, platform::media::MediaTime::make(i, 30));
        return Run{output->last(), preview->snapshot()};
      };
      // Each chain gets its own source, preview and output, built the same way.
      const Run gl = run(GlazeFilterChain::Gpu), cpu = run(GlazeFilterChain::Cpu);
      ASSERT_TRUE(gl.stream && cpu.stream && gl.preview && cpu.preview) << name;
      ASSERT_EQ(cpu.stream->width(), w) << name;
      ASSERT_EQ(cpu.stream->height(), h) << name;
      // The CPU stream is expected in video range whatever range the camera uses.
      EXPECT_EQ(cpu.stream->format(), PixelFormat::NV12VideoRange) << name;
      ASSERT_EQ(cpu.preview->width(), w / 2) << name;
      // psnr is over RGB samples, so 40 dB allows a mean squared error of about 255²/10⁴ ≈ 6.5 per
      // sample.
      const double stream = psnr(*gl.stream, *cpu.stream), preview = psnr(*gl.preview, *cpu.preview);
      std::printf("[chains] %s: stream %.2f dB, preview %.2f dB\n", name.c_str(), stream, preview);
      EXPECT_GE(stream, 40.0) << name;
      EXPECT_GE(preview, 40.0) << name;
      // Snapshots are written only on failure, under fixed names that a later failing case
      // overwrites.
      if (stream < 40.0 || preview < 40.0) {
        writeSnapshot(*gl.stream, "chains_gl_stream");
        writeSnapshot(*cpu.stream, "chains_cpu_stream");
      }
    }
}

}  // namespace
