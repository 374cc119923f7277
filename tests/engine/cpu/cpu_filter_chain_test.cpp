#include <gtest/gtest.h>

#include <libyuv.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "engine/gpu/glaze_cpu_chain.h"
#include "engine/gpu/glaze_filter_choice.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_row_pool.h"
#include "engine/gpu/glaze_source.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/settings.h"
#include "platform/gl/context.h"
#include "platform/gl/image_chain.h"
#include "platform/media/camera_device.h"
#include "tests/engine/gpu/gpu_test_support.h"

namespace {

using namespace zvtest;
using avgraph::iOS::GlazeSource;
using platform::media::MediaTime;

class CpuFilterChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Settings::resetForTests();
    platform::media::resetCameraDevicesForTests();
  }
  void TearDown() override {
    GlazeVideoCamera::setInterfaceSources(nullptr, nullptr);
    platform::Settings::resetForTests();
    // Nothing here may bring the GL context up: the CPU chain exists to do without it.
    EXPECT_FALSE(platform::gl::Context::created());
  }
};

TEST_F(CpuFilterChainTest, ChoiceFollowsTheSettingThenTheRenderer) {
  struct Case {
    const char* setting;
    const char* renderer;
    GlazeFilterChain chain;
  };
  const Case cases[] = {
      {"auto", "llvmpipe (LLVM 15.0.6, 256 bits)", GlazeFilterChain::Cpu},
      {"auto", "softpipe", GlazeFilterChain::Cpu},
      {"", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GlazeFilterChain::Gpu},
      {"auto", "", GlazeFilterChain::Cpu},  // no usable GL at all
      {"whatever", "AMD Radeon RX 6600", GlazeFilterChain::Gpu},
      {"gpu", "llvmpipe (LLVM 15.0.6, 256 bits)", GlazeFilterChain::Gpu},
      {"CPU", "AMD Radeon RX 6600", GlazeFilterChain::Cpu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glazeChooseFilterChain(c.setting, c.renderer), c.chain) << c.setting << " / " << c.renderer;
  // A forced choice never probes the driver (the teardown checks no context came up).
  for (const char* forced : {"cpu", "gpu"}) {
    platform::Settings::patchForTests({{"engine", {{"filters", forced}}}});
    EXPECT_STREQ(glazeFilterChainName(glazeFilterChain()), forced);
  }
}

// The corners of a labelled picture after a turn, as the GL chain's texture coordinates have them.
TEST_F(CpuFilterChainTest, TurnsMatchTheGlChainsTextureCorners) {
  const int w = 4, h = 2;  // even sizes, a different label in every pixel
  auto frame = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      frame->planeData(0)[size_t(y) * frame->bytesPerRow(0) + size_t(x)] = uint8_t(16 + 10 * (y * w + x));
  for (int rotation = 0; rotation < 8; ++rotation) {
    const GlazeCpuTurn turn = glazeCpuTurnFor(rotation);
    const bool swapped = turn.degrees == 90 || turn.degrees == 270;
    EXPECT_EQ(swapped, platform::gl::rotationSwapsWidthAndHeight(rotation)) << rotation;
    const int ow = swapped ? h : w, oh = swapped ? w : h;
    std::vector<uint8_t> turned(size_t(ow * oh)), out(size_t(ow * oh));
    libyuv::RotatePlane(frame->planeData(0), int(frame->bytesPerRow(0)), turned.data(), ow, w, h,
                        libyuv::RotationMode(turn.degrees));
    if (turn.mirror) libyuv::MirrorPlane(turned.data(), ow, out.data(), ow, ow, oh);
    else out = turned;
    const float* tc = platform::gl::textureCoordinatesForRotation(rotation);
    const int corners[4][2] = {{0, 0}, {ow - 1, 0}, {0, oh - 1}, {ow - 1, oh - 1}};
    for (int k = 0; k < 4; ++k) {
      const int sx = tc[2 * k] < 0.5f ? 0 : w - 1, sy = tc[2 * k + 1] < 0.5f ? 0 : h - 1;
      EXPECT_EQ(out[size_t(corners[k][1] * ow + corners[k][0])], uint8_t(16 + 10 * (sy * w + sx)))
          << "turn " << rotation << " corner " << k;
    }
  }
}

TEST_F(CpuFilterChainTest, SmoothingIsTheSameOnOneThreadAndOnFour) {
  const int w = 200, h = 120;
  auto nv12 = [&] {
    auto bgra = portrait(w, h);
    auto p = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
    libyuv::ARGBToNV12(bgra->planeData(0), int(bgra->bytesPerRow(0)), p->planeData(0), int(p->bytesPerRow(0)),
                       p->planeData(1), int(p->bytesPerRow(1)), w, h);
    return p;
  };
  auto original = nv12(), a = nv12(), b = nv12();
  GlazeRowPool one(1), four(4);
  GlazeCpuSmoothing onOne, onFour;
  const auto params = glazeBeautyParams(kGlazeDefaultBeautyLevels);
  onOne.apply(a->planeData(0), int(a->bytesPerRow(0)), w, h, params, one);
  onFour.apply(b->planeData(0), int(b->bytesPerRow(0)), w, h, params, four);
  for (int y = 0; y < h; ++y)
    ASSERT_EQ(0, std::memcmp(a->planeData(0) + size_t(y) * a->bytesPerRow(0),
                             b->planeData(0) + size_t(y) * b->bytesPerRow(0), size_t(w)))
        << "row " << y;
  // From the plane it leaves as it was into another of another stride (as the stream's picture is
  // smoothed from the camera's): the same.
  const int intoStride = w + 7;
  std::vector<uint8_t> into(size_t(intoStride) * h);
  GlazeCpuSmoothing fromSource;
  fromSource.apply(original->planeData(0), int(original->bytesPerRow(0)), into.data(), intoStride, w, h, params, four);
  for (int y = 0; y < h; ++y)
    ASSERT_EQ(0, std::memcmp(into.data() + size_t(y) * intoStride, a->planeData(0) + size_t(y) * a->bytesPerRow(0),
                             size_t(w)))
        << "from a source, row " << y;
  // Chroma untouched; the skin's noise lower than before.
  for (int y = 0; y < h / 2; ++y)
    ASSERT_EQ(0, std::memcmp(a->planeData(1) + size_t(y) * a->bytesPerRow(1),
                             original->planeData(1) + size_t(y) * original->bytesPerRow(1), size_t(w)))
        << "chroma row " << y;
  auto spread = [](const PixelBuffer& p) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 50; y < 70; ++y)
      for (int x = 70; x < 90; ++x, ++n) {
        const double g = pixelAt(p, x, y).g;
        sum += g;
        squares += g * g;
      }
    return std::sqrt(squares / n - (sum / n) * (sum / n));
  };
  EXPECT_LT(spread(*a), spread(*original) * 0.8);
}

// A streamed camera picture that needs no crop, turn or scale skips the planar picture: the stream
// gets the camera's picture (its luma smoothed where asked) and the preview the very picture the
// planar path shows, without the watermark.
TEST_F(CpuFilterChainTest, AnUnturnedPictureOfTheStreamsSizeStreamsAsThePlanarPathDrawsIt) {
  const int w = 320, h = 180;
  auto frame = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
  platform::media::drawCameraTestPattern(*frame, false, 1, 30);
  std::mt19937 noise(7);  // a camera's grain, for the smoothing to work on
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t& luma = frame->planeData(0)[size_t(y) * frame->bytesPerRow(0) + size_t(x)];
      luma = uint8_t(std::clamp(int(luma) + int(noise() % 17) - 8, 16, 235));
    }
  // The watermark's rectangle, two pixels wider all round: the stream differs there only.
  float box[4];
  glazeWatermarkBox({double(w), double(h)}, box);
  const int markLeft = int((box[0] + 1) * 0.5f * w) - 2, markRight = int((box[1] + 1) * 0.5f * w) + 2;
  const int markTop = int((box[2] + 1) * 0.5f * h) - 2, markBottom = int((box[3] + 1) * 0.5f * h) + 2;
  auto inMark = [&](int x, int y) { return x >= markLeft && x <= markRight && y >= markTop && y <= markBottom; };

  for (bool smoothing : {false, true}) {
    SCOPED_TRACE(smoothing ? "smoothing on" : "smoothing off");
    GlazeCpuChain chain(w, h);
    chain.setSmoothing(smoothing);
    auto preview = std::make_shared<platform::gl::PreviewView>(w, h);
    chain.addPreview(preview);
    EXPECT_EQ(chain.process(*frame, 0, MediaTime::make(1, 1), false), nullptr);  // preview only: planar
    auto planar = preview->snapshot();
    PixelBuffer* streamed = chain.process(*frame, 0, MediaTime::make(2, 1), true);
    auto direct = preview->snapshot();
    ASSERT_TRUE(planar && direct && streamed);
    ASSERT_NE(planar, direct);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(0, std::memcmp(planar->planeData(0) + size_t(y) * planar->bytesPerRow(0),
                               direct->planeData(0) + size_t(y) * direct->bytesPerRow(0), size_t(w) * 4))
          << "preview row " << y;

    auto expected = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
    libyuv::NV12Copy(frame->planeData(0), int(frame->bytesPerRow(0)), frame->planeData(1), int(frame->bytesPerRow(1)),
                     expected->planeData(0), int(expected->bytesPerRow(0)), expected->planeData(1),
                     int(expected->bytesPerRow(1)), w, h);
    GlazeRowPool pool(1);
    GlazeCpuSmoothing smoother;
    if (smoothing)
      smoother.apply(expected->planeData(0), int(expected->bytesPerRow(0)), w, h, chain.beautyParams(), pool);
    int lumaOff = 0, chromaOff = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (inMark(x, y)) continue;
        lumaOff += streamed->planeData(0)[size_t(y) * streamed->bytesPerRow(0) + size_t(x)] !=
                   expected->planeData(0)[size_t(y) * expected->bytesPerRow(0) + size_t(x)];
        if (y % 2 == 0)
          chromaOff += streamed->planeData(1)[size_t(y / 2) * streamed->bytesPerRow(1) + size_t(x)] !=
                       expected->planeData(1)[size_t(y / 2) * expected->bytesPerRow(1) + size_t(x)];
      }
    EXPECT_EQ(lumaOff, 0);
    EXPECT_EQ(chromaOff, 0);
  }
}

// An encoder keeps the stream picture it was handed, read-locked while it waits in its queue: the
// next frame goes into another buffer at once, and the kept one stays as it was.
TEST_F(CpuFilterChainTest, AKeptStreamPictureIsNeitherWaitedForNorWrittenOver) {
  const int w = 64, h = 48;
  GlazeCpuChain chain(w, h);
  auto frame = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
  std::vector<platform::media::PixelBufferRef> kept;
  std::vector<uint8_t> lumas;
  for (int i = 0; i < 6; ++i) {
    const uint8_t luma = uint8_t(40 + 30 * i);
    std::memset(frame->planeData(0), luma, frame->bytesPerRow(0) * size_t(h));
    std::memset(frame->planeData(1), 128, frame->bytesPerRow(1) * size_t(h / 2));
    PixelBuffer* streamed = chain.process(*frame, 0, MediaTime::make(i, 30), true);
    ASSERT_NE(streamed, nullptr) << "frame " << i << " waited for a kept picture";
    for (const auto& k : kept) ASSERT_NE(k.get(), streamed) << "frame " << i;
    auto ref = streamed->weak_from_this().lock();
    ASSERT_TRUE(ref && ref->lock(platform::media::LockMode::ReadOnly, std::chrono::milliseconds(0)));
    kept.push_back(std::move(ref));
    lumas.push_back(luma);
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]->planeData(0)[0], lumas[i]) << "kept picture " << i;  // top left: no watermark
    kept[i]->unlock(platform::media::LockMode::ReadOnly);
  }
}

// The preview's pictures come from a few buffers used again: one a reader still holds is never
// drawn over, and one used again shows only the new picture, its bars black where an older
// picture of another fill mode reached.
TEST_F(CpuFilterChainTest, APreviewPictureIsNeverDrawnOverWhileHeld) {
  const int w = 64, h = 48, side = 48;  // fit: 48 x 36 between bars of 6 rows
  GlazeCpuChain chain(w, h);
  auto preview = std::make_shared<platform::gl::PreviewView>(side, side);
  chain.addPreview(preview);
  auto frame = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
  struct Shown {
    platform::media::PixelBufferRef picture;  // null once let go
    std::vector<uint8_t> pixels;               // as it was drawn
  };
  const int kFill = platform::gl::kFillFill, kFit = platform::gl::kFillFit;
  const int modes[] = {kFill, kFill, kFit, kFill, kFit, kFit, kFill, kFit};
  std::vector<Shown> shown;
  auto pixelsOf = [&](const PixelBuffer& p) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < side; ++y)
      rows.insert(rows.end(), p.planeData(0) + size_t(y) * p.bytesPerRow(0),
                  p.planeData(0) + size_t(y) * p.bytesPerRow(0) + size_t(side) * 4);
    return rows;
  };
  for (int i = 0; i < int(std::size(modes)); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    std::memset(frame->planeData(0), 60 + 20 * i, frame->bytesPerRow(0) * size_t(h));
    std::memset(frame->planeData(1), 128, frame->bytesPerRow(1) * size_t(h / 2));
    preview->setImageFillMode(modes[i]);
    EXPECT_EQ(chain.process(*frame, 0, MediaTime::make(i, 30), false), nullptr);
    auto picture = preview->snapshot();
    ASSERT_TRUE(picture);
    for (const auto& s : shown) ASSERT_NE(s.picture.get(), picture.get()) << "drawn into a picture still held";
    const std::vector<uint8_t> pixels = pixelsOf(*picture);
    const uint8_t grey = pixels[(size_t(side / 2) * size_t(side) + size_t(side / 2)) * 4];
    EXPECT_GT(grey, 20);
    for (int y : {0, 5, 42, 47}) {
      const uint8_t* px = &pixels[size_t(y) * size_t(side) * 4];
      const std::array<uint8_t, 4> expected =
          modes[i] == kFit ? std::array<uint8_t, 4>{0, 0, 0, 255} : std::array<uint8_t, 4>{grey, grey, grey, 255};
      EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}), expected) << "row " << y;
    }
    // Every other picture is held by a reader to the end; the rest are let go at once.
    shown.push_back({i % 2 == 0 ? picture : nullptr, pixels});
  }
  for (size_t i = 0; i < shown.size(); i += 2) EXPECT_EQ(pixelsOf(*shown[i].picture), shown[i].pixels) << "held picture " << i;
}

// Pictures reach the graph stamped with the time the camera took them, not when the chain ends.
TEST_F(CpuFilterChainTest, SourceStampsPicturesAtCaptureAndFeedsAShownPreviewOnly) {
  GlazeVideoCamera::setInterfaceSources([] { return 3L; }, nullptr);
  auto source = std::make_shared<GlazeSource>(30, 320, 180, false, GlazeFilterChain::Cpu);
  ASSERT_TRUE(source->camera());
  EXPECT_FALSE(source->logoFilter());
  EXPECT_FALSE(source->beautyFilter());
  auto preview = std::make_shared<platform::gl::PreviewView>(160, 90);
  source->addPreview(preview);
  ASSERT_TRUE(waitFor([&] { return preview->framesDrawn() >= 3; }));
  auto shown = preview->snapshot();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(near(pixelAt(*shown, 40, 22), kRed, 12));
  EXPECT_TRUE(near(pixelAt(*shown, 120, 67), kWhite, 12));

  source->camera()->stopCameraCapture();
  struct Stamps : avgraph::IOutput {
    std::vector<double> times;
    void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& metadata) override {
      if (avgraph::pixelBufferFromDelivery(data, size)) times.push_back(metadata.timestamp);
    }
  };
  auto output = std::make_shared<Stamps>();
  source->setOutput(output);
  const auto start = std::chrono::steady_clock::now();
  source->setStartTime(start);
  auto frame = PixelBuffer::create(640, 360, platform::media::PixelFormat::NV12VideoRange);
  platform::media::drawCameraTestPattern(*frame, false, 1, 30);
  source->camera()->processVideoSampleBuffer(frame, MediaTime::make(1, 30), start + std::chrono::milliseconds(500));
  EXPECT_TRUE(output->times.empty());  // not delivering yet
  source->startDelivery();
  preview->setShown(false);
  const uint64_t drawn = preview->framesDrawn(), received = preview->framesReceived();
  source->camera()->processVideoSampleBuffer(frame, MediaTime::make(2, 30), start + std::chrono::milliseconds(533));
  source->camera()->processVideoSampleBuffer(frame, MediaTime::make(3, 30), start - std::chrono::milliseconds(5));
  source->camera()->processVideoSampleBuffer(frame, MediaTime::make(4, 30), start + std::chrono::milliseconds(600));
  EXPECT_EQ(output->times, (std::vector<double>{533, 600}));  // the one taken before the start is left out
  EXPECT_EQ(preview->framesDrawn(), drawn);
  EXPECT_EQ(preview->framesReceived(), received + 3);
}

}  // namespace
