#include <gtest/gtest.h>

#include <atomic>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/gl/context.h"
#include "tests/engine/gpu/gpu_test_support.h"

namespace {

using namespace zvtest;
using avgraph::iOS::GlazeSource;
using platform::media::PixelBuffer;

// The graph side: records every delivery (copying the picture) and every reset, in order.
class RecordingOutput : public avgraph::IOutput {
 public:
  void reset() override {
    std::lock_guard guard(mutex_);
    events_.push_back("reset");
  }
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
    auto picture = avgraph::pixelBufferFromDelivery(data, size);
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
  size_t buffers() {
    std::lock_guard guard(mutex_);
    return sizes_.size();
  }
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
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<size_t> sizes_;
  std::vector<int32_t> tags_;
  std::vector<double> timestamps_;
  std::shared_ptr<PixelBuffer> last_;
};

class GlazeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    platform::media::resetCameraDevicesForTests();
  }
  void TearDown() override {
    GlazeVideoCamera::setInterfaceSources(nullptr, nullptr);
    platform::Settings::resetForTests();
  }
  static size_t countOf(const std::vector<std::string>& events, const std::string& what) {
    return size_t(std::count(events.begin(), events.end(), what));
  }
};

TEST_F(GlazeSourceTest, GraphGetsPicturesOnlyBetweenStartAndStopOfDelivery) {
  GlazeVideoCamera::setInterfaceSources([] { return 3L; }, nullptr);
  auto source = std::make_shared<GlazeSource>(30, 320, 180, false);
  auto preview = std::make_shared<platform::gl::PreviewView>(160, 90);
  auto output = std::make_shared<RecordingOutput>();
  source->addPreview(preview);
  source->setImageFillMode(1);
  source->setOutput(output);
  ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= 4; }));
  EXPECT_EQ(output->buffers(), 0u);

  source->setStartTime(std::chrono::steady_clock::now());
  source->startDelivery();
  ASSERT_TRUE(waitFor([&] { return output->buffers() >= 4; }));
  source->stopDelivery();
  const size_t delivered = output->buffers();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(output->buffers(), delivered);
  EXPECT_GT(preview->framesDrawn(), 8u);  // the preview runs on

  for (auto size : output->sizes()) EXPECT_EQ(size, avgraph::kPixelBufferDeliverySize);
  for (auto tag : output->tags()) EXPECT_EQ(tag, avgraph::kVideoMetadataTag);
  auto times = output->timestamps();
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(times[i], std::floor(times[i]));  // whole milliseconds
    if (i) {
      EXPECT_GE(times[i], times[i - 1]);
    }
  }
  auto picture = output->last();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 320);
  EXPECT_EQ(picture->height(), 180);
  EXPECT_TRUE(near(pixelAt(*picture, 80, 45), kRed, 12));
  EXPECT_TRUE(near(pixelAt(*picture, 240, 135), kWhite, 12));
  writeSnapshot(*picture, "source_stream_back_landscape");

  // Without an output pictures are dropped quietly.
  source->setOutput(nullptr);
  source->startDelivery();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  source->stopDelivery();
  EXPECT_EQ(output->buffers(), delivered);
}

TEST_F(GlazeSourceTest, BeautyFilterIsInsertedOnceAndRemovedByAnyOtherMode) {
  auto source = std::make_shared<GlazeSource>(30, 320, 180, false);
  auto preview = std::make_shared<platform::gl::PreviewView>();
  source->addPreview(preview);
  EXPECT_EQ(source->setRGBAValue(10, 20, 30, 40), 0);  // ignored without beauty
  int r = 0, g = 0, b = 0, a = 0;
  EXPECT_EQ(source->getDefaultRGBA(&r, &g, &b, &a), 0);
  EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({31, 36, 81, 18}));

  source->setFilters(1);
  auto beauty = source->beautyFilter();
  ASSERT_TRUE(beauty);
  EXPECT_FLOAT_EQ(float(beauty->texelSize().width), 2.0f / 320);
  EXPECT_FLOAT_EQ(float(beauty->texelSize().height), 2.0f / 180);
  source->setFilters(1);
  EXPECT_EQ(source->beautyFilter(), beauty);
  EXPECT_EQ(source->setRGBAValue(100, 100, 100, 100), 0);
  EXPECT_EQ(beauty->beautyLevel(), (std::array<float, 4>{0, 0, 0, 1}));
  uint64_t seen = preview->framesDrawn();
  ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= seen + 3; }));  // through beauty

  source->setFilters(2);
  EXPECT_FALSE(source->beautyFilter());
  EXPECT_TRUE(beauty->targets().empty());
  source->setFilters(0);
  EXPECT_FALSE(source->beautyFilter());
  seen = preview->framesDrawn();
  ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= seen + 3; }));
}

TEST_F(GlazeSourceTest, OneResetIsOwedAfterAPauseAndPrecedesTheNextPicture) {
  auto source = std::make_shared<GlazeSource>(30, 160, 90, false);
  auto output = std::make_shared<RecordingOutput>();
  source->setOutput(output);
  source->setPause(false);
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
  EXPECT_LE(output->buffers(), whilePaused + 1);  // at most the frame already in flight
  source->setPause(false);
  ASSERT_TRUE(waitFor([&] { return output->buffers() >= whilePaused + 3; }));
  events = output->events();
  EXPECT_EQ(countOf(events, "reset"), 2u);
  source->stopDelivery();
}

TEST_F(GlazeSourceTest, FrontCameraPreviewIsMirroredAndTheStreamFollowsToggles) {
  GlazeVideoCamera::setInterfaceSources([] { return 1L; }, nullptr);  // portrait
  auto source = std::make_shared<GlazeSource>(30, 180, 320, true);
  auto preview = std::make_shared<platform::gl::PreviewView>();
  auto output = std::make_shared<RecordingOutput>();
  source->addPreview(preview);
  source->setOutput(output);
  source->setStartTime(std::chrono::steady_clock::now());
  source->startDelivery();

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
  EXPECT_EQ(source->logoFilter()->cameraPosition(), 1);

  source->toggleCamera();
  EXPECT_EQ(source->camera()->cameraPosition(), 1);
  source->toggleCamera();
  EXPECT_EQ(source->logoFilter()->cameraPosition(), 2);
  ASSERT_TRUE(settle());
  auto preview2 = preview->snapshot();
  stream = output->last();
  writeSnapshot(*stream, "source_stream_front_portrait_after_toggles");
  EXPECT_TRUE(near(pixelAt(*preview2, 45, 80), yellow, 12));
  EXPECT_TRUE(near(pixelAt(*stream, 45, 80), magenta, 12));  // mirrored back for the stream
  EXPECT_TRUE(near(pixelAt(*stream, 135, 80), yellow, 12));
  source->stopDelivery();
}

TEST_F(GlazeSourceTest, WithoutACameraTheChainIsBuiltAndControlsAnswerNothing) {
  platform::Settings::patchForTests({{"camera", {{"backend", "synthetic"}, {"synthetic", platform::Json::array()}}}});
  platform::media::resetCameraDevicesForTests();
  auto source = std::make_shared<GlazeSource>(30, 320, 180, true);
  EXPECT_FALSE(source->camera());
  EXPECT_FALSE(source->setTorch(true));
  EXPECT_FALSE(source->isSupportTorch());
  EXPECT_EQ(source->videoZoomMax(), 0.0f);
  source->toggleCamera();
  source->setFilters(1);
  EXPECT_TRUE(source->beautyFilter());
}

TEST_F(GlazeSourceTest, CallbackWithoutContextIsLogged) {
  std::vector<std::string> lines;
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  GlazeSource::imageCallback(nullptr, nullptr, platform::media::MediaTime::make(1, 30));
  platform::setLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "in the imagecallback function ,the object is NULL\n");
}

}  // namespace
