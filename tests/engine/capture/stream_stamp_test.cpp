// The stamps pictures and sound carry into the encoders: the stream holds whole milliseconds and
// its muxers need every stamp of a stream past the one before, whatever bursts the camera and the
// microphone make on a loaded machine.

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/gpu/glaze_source.h"
#include "engine/graph/audio_mixer.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "platform/media/camera_pattern.h"
#include "platform/media/pixel_buffer.h"
#include "tests/engine/graph/graph_fakes.h"

namespace {

using avgraph::iOS::GlazeSource;
using platform::media::MediaTime;
using platform::media::PixelBuffer;

struct Stamps : avgraph::IOutput {
  std::mutex mutex;
  std::vector<double> times;
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
    if (!avgraph::pixelBufferFromDelivery(data, size)) return;
    std::lock_guard lock(mutex);
    times.push_back(metadata.timestamp);
  }
  std::vector<double> take() {
    std::lock_guard lock(mutex);
    return std::exchange(times, {});
  }
};

class PictureStampTest : public ::testing::TestWithParam<GlazeFilterChain> {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    platform::Settings::patchForTests({{"camera", {{"backend", "synthetic"}}}});
    platform::media::resetCameraDevicesForTests();
  }
  void TearDown() override {
    platform::Settings::resetForTests();
    platform::media::resetCameraDevicesForTests();
  }
};

// Pictures taken within one millisecond (a burst after the camera's thread was held up) get
// stamps one apart; the stamps meet the clock again at the next picture that comes on time. A
// picture in the start's first millisecond is stamped 1: downstream 0 means "not stamped". A new
// start counts afresh. Both chains stamp the time the camera took the picture, not the time it
// came out of the filters.
TEST_P(PictureStampTest, StampsOfAStreamStrictlyIncreaseAndStayWithTheClock) {
  auto source = std::make_shared<GlazeSource>(25, 160, 120, false, GetParam());
  ASSERT_TRUE(source->camera());
  source->camera()->stopCameraCapture();  // only the pictures below
  auto output = std::make_shared<Stamps>();
  source->setOutput(output);
  auto frame = PixelBuffer::create(320, 240, platform::media::PixelFormat::NV12VideoRange);
  platform::media::drawCameraTestPattern(*frame, false, 1, 25);

  using us = std::chrono::microseconds;
  struct Case {
    int64_t capturedUs;  // after the start
    double stamp;
  };
  const Case first[] = {{300, 1},     {40200, 40},  {40700, 41}, {40900, 42},
                        {41500, 43},  {80000, 80},  {80000, 81}, {120999, 120}};
  const auto start = std::chrono::steady_clock::now();
  source->setStartTime(start);
  source->startDelivery();
  std::vector<double> expected;
  int64_t picture = 0;  // each picture's own time (the GL chain's end skips a repeated one)
  for (const auto& c : first) {
    source->camera()->processVideoSampleBuffer(frame, MediaTime::make(++picture, 25), start + us(c.capturedUs));
    expected.push_back(c.stamp);
  }
  EXPECT_EQ(output->take(), expected);
  EXPECT_EQ(source->picturesDelivered(), std::size(first));

  const auto again = start + std::chrono::seconds(5);
  source->setStartTime(again);
  EXPECT_EQ(source->picturesDelivered(), 0u);
  source->camera()->processVideoSampleBuffer(frame, MediaTime::make(++picture, 25), again + us(7000));
  source->camera()->processVideoSampleBuffer(frame, MediaTime::make(++picture, 25), again + us(7100));
  EXPECT_EQ(output->take(), (std::vector<double>{7, 8}));
  EXPECT_EQ(source->picturesDelivered(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Chains, PictureStampTest, ::testing::Values(GlazeFilterChain::Cpu, GlazeFilterChain::Gpu),
                         [](const auto& info) { return info.param == GlazeFilterChain::Cpu ? "Cpu" : "Gl"; });

// A microphone buffer stamped early (its thread held up, then a burst) can fall in the same whole
// millisecond as the window before, or even before it: each window still goes one past the last;
// on-time windows keep their capture time. A window from the start's first millisecond is stamped
// 1: downstream 0 means "not stamped", and the recorder would stamp that frame with its own clock.
TEST(SoundStampTest, WindowsOfAStampingSourceStrictlyIncreaseInWholeMilliseconds) {
  struct Mic : avgraph::ISource {
    void setOutput(std::shared_ptr<avgraph::IOutput>) override {}
  };
  using Clock = std::chrono::steady_clock;
  auto at = [](Clock::time_point t0, double ms) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
  };
  auto mixer = std::make_shared<avgraph::Apple::AudioMixer>(2, 44100, 16, 1024.0 / 44100.0, false);
  auto out = std::make_shared<zvtest::RecordingOutput>();
  auto mic = std::make_shared<Mic>();
  mixer->setOutput(out);
  mixer->addSource(mic, 1 << 20);
  const auto t0 = Clock::now();
  mixer->setStartTime(t0);
  struct Case {
    double capturedMs;  // the buffer's first sample, after the start
    int64_t stamp;      // the window's stamp in whole milliseconds
  };
  const Case cases[] = {{0.4, 1},   {23.2, 23},  {46.4, 46},   {69.66, 69},
                        {69.9, 70}, {69.5, 71},  {116.1, 116}, {139.3, 139}};
  const double startMs = std::chrono::duration<double, std::milli>(t0.time_since_epoch()).count();
  std::vector<int16_t> pcm(2048);
  std::vector<int64_t> expected;
  for (size_t k = 0; k < std::size(cases); ++k) {
    avgraph::AudioBufferMetadata md(startMs + cases[k].capturedMs, 44100, 16, 2, false, mic);
    mixer->deliverBuffer(reinterpret_cast<uint8_t*>(pcm.data()), pcm.size() * 2, md);
    mixer->mixDue(at(t0, double(k + 1) * 23.22 + 1));
    expected.push_back(cases[k].stamp);
  }
  std::vector<int64_t> stamps;
  for (const auto& w : out->take()) stamps.push_back(int64_t(w.timestamp));
  EXPECT_EQ(stamps, expected);
}

}  // namespace
