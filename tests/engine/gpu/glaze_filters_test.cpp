/*
 * Checks the GPU filters by running real pictures through them and reading the results back: crop
 * geometry of the transforms filter, watermark placement, blending and mirroring in the logo
 * filter, beauty levels and smoothing, shader loading under the configured key, and the buffer
 * output's timing and NV12 packing. Rig wires a PixelBufferInput to one filter and a
 * GlazeBufferOutput whose callback fills a BufferCapture, and run pushes one picture and returns
 * the newest capture. coverRect, regionMax, maxOutside and greenStats turn read-back pixels into
 * boxes, brightness and statistics to compare. Tests that patch settings or the log sink put the
 * previous state back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_beauty_shader.h"
#include "engine/gpu/glaze_buffer_output.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_transforms_filter.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/gl/context.h"
#include "platform/gl/pixel_buffer_input.h"
#include "platform/gl/preview_view.h"
#include "platform/media/camera_pattern.h"
#include "tests/engine/gpu/gpu_test_support.h"

namespace {

using namespace zvtest;
using platform::gl::Size;
using platform::media::MediaTime;
using platform::media::PixelBuffer;

// input -> filter -> buffer output, one picture at a time.
struct Rig {
  std::shared_ptr<platform::gl::PixelBufferInput> input = std::make_shared<platform::gl::PixelBufferInput>();
  std::shared_ptr<GlazeBufferOutput> output;
  BufferCapture capture;
  // Raised before each frame, so frame times run 1/30, 2/30, ... and never repeat; the buffer
  // output test below expects a repeated time to be dropped, in which case run would return the
  // previous capture again.
  int64_t frame = 0;

  // The output gets its callback here, before any frame arrives; the buffer output test shows that
  // frames reaching an output without a callback are not captured.
  Rig(const std::shared_ptr<platform::gl::ImageFilter>& filter, Size outputSize) {
    output = std::make_shared<GlazeBufferOutput>(outputSize);
    output->setupCallBack(&BufferCapture::callback, &capture);
    input->addTarget(filter);
    filter->addTarget(output);
  }
  std::shared_ptr<PixelBuffer> run(const PixelBuffer& picture, int rotation = 0) {
    input->processPixelBuffer(picture, MediaTime::make(++frame, 30), rotation);
    return capture.last();
  }
};

// The part of a w x h picture that covers a W x H output keeping the aspect ratio.
struct Rect {
  double x, y, w, h;
};
// Example: W x H = 320x180 from a 180x320 picture gives scale = max(1.778, 0.5625) = 1.778, so vw
// = 180 and vh = 101.25, and the rect starts at (0, 109.375): the middle horizontal band of the
// portrait picture.
Rect coverRect(int W, int H, int w, int h) {
  const double scale = std::max(double(W) / w, double(H) / h);
  const double vw = W / scale, vh = H / scale;
  return {(w - vw) / 2, (h - vh) / 2, vw, vh};
}

// The expected stretch is the ratio of the two aspects on the axis that overflows; for 1280x720
// from 720x1280 it is 1.7778 / 0.5625 = 3.1605 on y, pushing the quad past the -1..1 range so the
// excess is clipped.
TEST(GlazeTransformsFilter, GeometryCoversTheOutputAndKeepsTheAspect) {
  struct Case {
    int W, H, w, h;
    float sx, sy;
  } cases[] = {
      {1280, 720, 720, 1280, 1.0f, 3.1605f}, {720, 1280, 1280, 720, 3.1605f, 1.0f},
      {1280, 720, 1920, 1080, 1.0f, 1.0f},   {640, 480, 1280, 720, 1.3333f, 1.0f},
      {1280, 720, 640, 480, 1.0f, 1.3333f},  {480, 480, 640, 480, 1.3333f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " from " << c.w << "x" << c.h);
    GlazeTransformsFilter filter(Size{double(c.W), double(c.H)});
    filter.setInputSize(Size{double(c.w), double(c.h)}, 0);
    const float* v = filter.imageVertices();
    // v[2] is the second vertex's x and v[7] the fourth vertex's y, so these read the quad's
    // horizontal and vertical half-extent.
    EXPECT_NEAR(v[2], c.sx, 1e-3);
    EXPECT_NEAR(v[7], c.sy, 1e-3);
    // The first vertex must mirror them, keeping the quad centred so the crop takes equal amounts
    // from both sides.
    EXPECT_FLOAT_EQ(v[0], -v[2]);
    EXPECT_FLOAT_EQ(v[1], -v[7]);
  }
}

// If the filter crops the cover rect exactly, no magenta reaches the output and each corner shows
// its own quadrant; sampling 3 pixels in and allowing 12 levels keeps filtering at the borders out
// of the result.
TEST(GlazeTransformsFilter, CropsWhatOverflowsForEachAspectCase) {
  struct Case {
    int W, H, w, h;
  } cases[] = {{320, 180, 180, 320}, {180, 320, 320, 180}, {320, 180, 480, 270},
               {160, 120, 320, 180}, {320, 180, 160, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " from " << c.w << "x" << c.h);
    const Rect r = coverRect(c.W, c.H, c.w, c.h);
    // Magenta outside the part that must show, quadrants inside it.
    auto picture = makeBGRA(c.w, c.h, [&](int x, int y) {
      // Pixel indices are compared with the fractional rect, so a pixel on a split edge falls on
      // the side its index reaches.
      if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) return Rgb{255, 0, 255};
      const bool right = x >= r.x + r.w / 2, bottom = y >= r.y + r.h / 2;
      return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
    });
    auto filter = std::make_shared<GlazeTransformsFilter>(Size{double(c.W), double(c.H)});
    Rig rig(filter, {double(c.W), double(c.H)});
    auto out = rig.run(*picture);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width(), c.W);
    ASSERT_EQ(out->height(), c.H);
    EXPECT_TRUE(near(pixelAt(*out, 3, 3), kRed, 12));
    EXPECT_TRUE(near(pixelAt(*out, c.W - 4, 3), kGreen, 12));
    EXPECT_TRUE(near(pixelAt(*out, 3, c.H - 4), kBlue, 12));
    EXPECT_TRUE(near(pixelAt(*out, c.W - 4, c.H - 4), kWhite, 12));
  }
}

TEST(GlazeTransformsFilter, TurnedInputsCountAsHeightByWidth) {
  // The test expects rotations 1, 2, 5 and 6 to swap width and height and 0 and 3 to keep them;
  // the rotation is set before the size so the size is read under it.
  for (int rotation : {1, 2, 5, 6, 0, 3}) {
    GlazeTransformsFilter filter(Size{720, 1280});
    filter.setInputRotation(rotation, 0);
    filter.setInputSize(Size{1280, 720}, 0);
    const bool turned = rotation == 1 || rotation == 2 || rotation == 5 || rotation == 6;
    EXPECT_EQ(filter.inputTextureSize(), turned ? (Size{720, 1280}) : (Size{1280, 720})) << rotation;
  }
}

// Clamps the box to the picture first, so boxes padded by a pixel at the border stay in range;
// brightness is the mean of r, g and b, and an empty box gives 0.
double regionMax(const PixelBuffer& p, int x0, int y0, int x1, int y1) {
  x0 = std::max(0, x0), y0 = std::max(0, y0);
  x1 = std::min(p.width(), x1), y1 = std::min(p.height(), y1);
  double best = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Rgb c = pixelAt(p, x, y);
      best = std::max(best, double(c.r + c.g + c.b) / 3);
    }
  return best;
}

// Largest brightness outside the box (x0..x1, y0..y1).
double maxOutside(const PixelBuffer& p, int x0, int y0, int x1, int y1) {
  double best = 0;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
      Rgb c = pixelAt(p, x, y);
      best = std::max(best, double(c.r + c.g + c.b) / 3);
    }
  return best;
}

// The expected corners are q[0] and q[2] for left and right x and q[1] and q[5] for top and bottom
// y; a square output is expected to get the same box as a landscape one.
TEST(GlazeLogoFilter, WatermarkQuadFollowsTheOutputShape) {
  struct Case {
    double W, H;
    float x0, x1, y0, y1;
  } cases[] = {{180, 320, 0.49f, 0.99f, 0.90f, 0.99f},
               {320, 180, 0.75f, 0.95f, 0.85f, 0.95f},
               {240, 240, 0.75f, 0.95f, 0.85f, 0.95f}};
  for (const auto& c : cases) {
    GlazeLogoFilter filter(Size{c.W, c.H});
    filter.setInputSize(Size{c.W, c.H}, 0);
    const float* q = filter.watermarkVertices();
    EXPECT_FLOAT_EQ(q[0], c.x0);
    EXPECT_FLOAT_EQ(q[2], c.x1);
    EXPECT_FLOAT_EQ(q[1], c.y0);
    EXPECT_FLOAT_EQ(q[5], c.y1);
  }
}

TEST(GlazeLogoFilter, WatermarkSitsBottomRightAndBlendsAdditively) {
  struct Case {
    int W, H;
    double fx0, fx1, fy0, fy1;  // the watermark's box in fractions of the picture
  } cases[] = {{320, 180, 0.875, 0.975, 0.925, 0.975}, {180, 320, 0.745, 0.995, 0.95, 0.995}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.W);
    // The box is widened by one pixel each side with floor on the near edge and ceil on the far
    // one; for 320x180 this gives x 279..313 and y 165..177, the box reused in the tests below.
    const int x0 = int(c.fx0 * c.W) - 1, x1 = int(std::ceil(c.fx1 * c.W)) + 1;
    const int y0 = int(c.fy0 * c.H) - 1, y1 = int(std::ceil(c.fy1 * c.H)) + 1;
    auto logo = std::make_shared<GlazeLogoFilter>(Size{double(c.W), double(c.H)});
    Rig rig(logo, {double(c.W), double(c.H)});
    auto black = makeBGRA(c.W, c.H, [](int, int) { return kBlack; });
    auto out = rig.run(*black);
    ASSERT_TRUE(out);
    // A texture id above 0 shows the watermark image was loaded by the first frame.
    EXPECT_GT(logo->watermarkTexture(), 0);
    EXPECT_GT(regionMax(*out, x0, y0, x1, y1), 150);
    // On black input everything outside the padded box must stay black, so the mark draws nowhere
    // else.
    EXPECT_LT(maxOutside(*out, x0, y0, x1, y1), 3);
    writeSnapshot(*out, "logo_watermark_" + std::to_string(c.W) + "x" + std::to_string(c.H));

    // Additive: the picture under the watermark only gets lighter.
    auto grey = makeBGRA(c.W, c.H, [](int, int) { return Rgb{100, 100, 100}; });
    auto blended = rig.run(*grey);
    for (int y = y0; y < std::min(y1, c.H); ++y)
      for (int x = x0; x < std::min(x1, c.W); ++x) ASSERT_GE(pixelAt(*blended, x, y).g, 98);
    EXPECT_GT(regionMax(*blended, x0, y0, x1, y1), 200);
    // Outside the box the grey must come through nearly untouched.
    EXPECT_LT(maxOutside(*blended, x0, y0, x1, y1), 103);
  }
}

TEST(GlazeLogoFilter, FrontPositionMirrorsThePictureButNotTheWatermark) {
  auto logo = std::make_shared<GlazeLogoFilter>(Size{320, 180});
  Rig rig(logo, {320, 180});
  auto picture = quadrants(320, 180);
  auto back = rig.run(*picture);
  EXPECT_TRUE(near(pixelAt(*back, 3, 3), kRed));
  EXPECT_TRUE(near(pixelAt(*back, 316, 3), kGreen));
  // With position 2 the picture is expected mirrored left to right, so red and green trade top
  // corners.
  logo->setCameraPosition(2);
  auto front = rig.run(*picture);
  EXPECT_TRUE(near(pixelAt(*front, 3, 3), kGreen));
  EXPECT_TRUE(near(pixelAt(*front, 316, 3), kRed));
  auto black = makeBGRA(320, 180, [](int, int) { return kBlack; });
  auto mark = rig.run(*black);
  // The watermark keeps its bottom-right box and the bottom-left stays dark, so the mark itself is
  // not mirrored.
  EXPECT_GT(regionMax(*mark, 279, 165, 313, 177), 150);  // still bottom right
  EXPECT_LT(regionMax(*mark, 0, 165, 60, 177), 3);
}

TEST(GlazeLogoFilter, WatermarkNeverReachesTheStagesThatShareItsInput) {
  // The preview and the logo filter take the same picture from the pass-through filter, in
  // either order; only the stream gets the watermark, frame after frame.
  for (bool previewFirst : {true, false}) {
    SCOPED_TRACE(previewFirst ? "preview first" : "logo first");
    auto input = std::make_shared<platform::gl::PixelBufferInput>();
    auto pass = std::make_shared<platform::gl::ImageFilter>();
    auto preview = std::make_shared<platform::gl::PreviewView>();
    auto logo = std::make_shared<GlazeLogoFilter>(Size{320, 180});
    auto output = std::make_shared<GlazeBufferOutput>(Size{320, 180});
    BufferCapture capture;
    output->setupCallBack(&BufferCapture::callback, &capture);
    input->addTarget(pass);
    if (previewFirst) pass->addTarget(preview);
    pass->addTarget(logo);
    if (!previewFirst) pass->addTarget(preview);
    logo->addTarget(output);
    auto black = makeBGRA(320, 180, [](int, int) { return kBlack; });
    for (int frame = 1; frame <= 3; ++frame) {
      input->processPixelBuffer(*black, MediaTime::make(frame, 30));
      auto shown = preview->snapshot();
      ASSERT_TRUE(shown);
      // The preview's box must stay dark on every frame while the captured stream carries the
      // mark.
      EXPECT_LT(regionMax(*shown, 279, 165, 313, 177), 3);
      ASSERT_EQ(capture.count(), size_t(frame));
      EXPECT_GT(regionMax(*capture.last(), 279, 165, 313, 177), 150);
    }
  }
}

TEST(GlazeLogoFilter, EveryFillModeGivesTheFullFrameForAnInputOfTheOutputSize) {
  auto picture = quadrants(160, 90);
  // Each mode gets a fresh filter and rig so no state carries over between modes; with equal input
  // and output sizes every corner must keep its own quadrant.
  for (int mode : {0, 1, 2}) {
    auto logo = std::make_shared<GlazeLogoFilter>(Size{160, 90});
    logo->setImageFillMode(mode);
    Rig rig(logo, {160, 90});
    auto out = rig.run(*picture);
    EXPECT_TRUE(near(pixelAt(*out, 1, 1), kRed)) << mode;
    EXPECT_TRUE(near(pixelAt(*out, 1, 88), kBlue)) << mode;
    EXPECT_TRUE(near(pixelAt(*out, 158, 1), kGreen)) << mode;
  }
}

TEST(GlazeLogoFilter, MissingImageIsLoggedAndGivesTextureZero) {
  std::vector<std::string> lines;
  // The sink lambda captures lines by reference, so it is swapped back before any assertion can
  // leave the test while the sink still points at the local vector.
  auto previous = platform::setLogSink([&](platform::LogLevel, std::string_view l) { lines.emplace_back(l); });
  GlazeLogoFilter logo(Size{64, 64});
  // Starts at 99 so a result of 0 proves the call ran and wrote it.
  GLuint texture = 99;
  // The texture setup runs on the shared GL context and runSync waits for it, so texture is set
  // when the next line runs.
  platform::gl::Context::shared().runSync([&] { texture = logo.setupWatermarkTexture("no_such_image.png"); });
  platform::setLogSink(previous);
  EXPECT_EQ(texture, 0u);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Failed to load image no_such_image.png");
}

TEST(GlazeBeautyFilter, LevelsBecomeTheShaderParameters) {
  GlazeBeautyFilter beauty;
  EXPECT_TRUE(beauty.smoothing());
  auto initial = beauty.beautyLevel();
  // The defaults match levels 31, 36, 81 and 18 given as percentages: the first three become 1
  // minus the level (31 gives 0.69) and the last is the level itself (18 gives 0.18).
  EXPECT_FLOAT_EQ(initial[0], 1.0f - 0.31f);
  EXPECT_FLOAT_EQ(initial[3], 0.18f);
  beauty.setBeautyLevel(100, 100, 100, 100);
  EXPECT_EQ(beauty.beautyLevel(), (std::array<float, 4>{0, 0, 0, 1}));
  beauty.setBeautyLevel(0, 0, 0, 0);
  EXPECT_EQ(beauty.beautyLevel(), (std::array<float, 4>{1, 1, 1, 0}));
  beauty.setBeautyLevel(31, 36, 81, 18);
  EXPECT_EQ(beauty.beautyLevel(), initial);
}

struct Stats {
  double mean, stddev;
};
// Population standard deviation from the sum and sum of squares; the max with 0 keeps rounding
// from producing a small negative under the square root.
Stats greenStats(const PixelBuffer& p, int x0, int y0, int x1, int y1) {
  double sum = 0, sq = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      double v = pixelAt(p, x, y).g;
      sum += v;
      sq += v * v;
      ++n;
    }
  const double mean = sum / n;
  return {mean, std::sqrt(std::max(0.0, sq / n - mean * mean))};
}

TEST(GlazeBeautyFilter, SmoothsANoisyPatchAndKeepsEdges) {
  // Left: skin-like noise around 150; right: a hard step from 40 to 210 at x = 96.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-14, 14);
  auto picture = makeBGRA(128, 128, [&](int x, int) {
    if (x < 64) {
      int v = 150 + noise(random);
      return Rgb{v + 30, v, v - 20};
    }
    return x < 96 ? Rgb{40, 40, 40} : Rgb{210, 210, 210};
  });
  // A plain filter through the same kind of rig gives a baseline that has been through the same
  // upload and read-back.
  auto plain = std::make_shared<platform::gl::ImageFilter>();
  Rig off(plain, {128, 128});
  auto before = off.run(*picture);

  auto beauty = std::make_shared<GlazeBeautyFilter>();
  // A texel size of two pixels sets the step the shader samples at.
  beauty->setTexelSize({2.0 / 128, 2.0 / 128});
  Rig on(beauty, {128, 128});
  auto after = on.run(*picture);
  writeSnapshot(*after, "beauty_on");

  const Stats noisyBefore = greenStats(*before, 8, 8, 56, 120);
  const Stats noisyAfter = greenStats(*after, 8, 8, 56, 120);
  // Noise must drop below 60% of its former spread while the mean moves by at most 15, so
  // smoothing cannot just shift or flatten the colour.
  EXPECT_LT(noisyAfter.stddev, 0.6 * noisyBefore.stddev);
  EXPECT_NEAR(noisyAfter.mean, noisyBefore.mean, 15);

  // Edge contrast is the mean of columns 97..99 minus columns 92..94, either side of the step at
  // 96; smoothing must keep 90% of it.
  const double edgeBefore = greenStats(*before, 97, 8, 100, 120).mean - greenStats(*before, 92, 8, 95, 120).mean;
  const double edgeAfter = greenStats(*after, 97, 8, 100, 120).mean - greenStats(*after, 92, 8, 95, 120).mean;
  EXPECT_GT(edgeAfter, 0.9 * edgeBefore);
}

TEST(GlazeBeautyShader, DeciphersWithTheConfiguredKeyOnly) {
  size_t length = 0;
  // The loader returns a malloc'd buffer and its length through the pointer; the text is copied
  // into a string and freed at once.
  unsigned char* text = GlazeLoadBeautyShader(&length);
  ASSERT_NE(text, nullptr);
  std::string shader(reinterpret_cast<char*>(text), length);
  std::free(text);
  EXPECT_NE(shader.find("uniform vec2 singleStepOffset"), std::string::npos);
  EXPECT_NE(shader.find("uniform vec4 params"), std::string::npos);
  EXPECT_NE(shader.find("inputImageTexture"), std::string::npos);

  // With a different key the loader must fail and give null instead of unusable text.
  platform::Settings::patchForTests({{"gpu", {{"beauty_shader_key", "0011223344556677"}}}});
  EXPECT_EQ(GlazeLoadBeautyShader(), nullptr);
  // Without its shader the filter passes the picture on unchanged rather than stopping it.
  auto beauty = std::make_shared<GlazeBeautyFilter>();
  // The filter reports no smoothing when it has no shader, and the frame must still arrive
  // unchanged.
  EXPECT_FALSE(beauty->smoothing());
  Rig rig(beauty, {64, 64});
  auto picture = quadrants(64, 64);
  auto out = rig.run(*picture);
  ASSERT_TRUE(out);
  EXPECT_TRUE(near(pixelAt(*out, 5, 5), kRed));
  // A key that is not hex must also fail.
  platform::Settings::patchForTests({{"gpu", {{"beauty_shader_key", "not hex"}}}});
  EXPECT_EQ(GlazeLoadBeautyShader(), nullptr);
  platform::Settings::resetForTests();
}

TEST(GlazeBufferOutput, DropsRepeatedTimesAndRestartsItsTimeBase) {
  auto input = std::make_shared<platform::gl::PixelBufferInput>();
  auto output = std::make_shared<GlazeBufferOutput>(Size{32, 32});
  input->addTarget(output);
  auto picture = quadrants(32, 32);
  BufferCapture capture;

  // No callback: dropped, and the input framebuffer is released.
  input->processPixelBuffer(*picture, MediaTime::make(1, 30));
  EXPECT_EQ(capture.count(), 0u);

  output->setupCallBack(&BufferCapture::callback, &capture);
  input->processPixelBuffer(*picture, MediaTime::make(10, 30));
  // 20/60 is the same instant as 10/30 and the invalid time that follows must be dropped as well,
  // so only 10/30 and 12/30 are captured.
  input->processPixelBuffer(*picture, MediaTime::make(20, 60));  // the same instant
  input->processPixelBuffer(*picture, MediaTime::invalid());
  input->processPixelBuffer(*picture, MediaTime::make(12, 30));
  ASSERT_EQ(capture.count(), 2u);
  // Elapsed times count from the first captured frame: 0 for 10/30 and 2/30 for 12/30.
  EXPECT_EQ(capture.elapsed[0].value, 0);
  EXPECT_DOUBLE_EQ(capture.elapsed[1].seconds(), 2.0 / 30);
  EXPECT_EQ(capture.pictures[0]->format(), platform::media::PixelFormat::BGRA);
  EXPECT_TRUE(near(pixelAt(*capture.pictures[0], 2, 2), kRed));
  EXPECT_TRUE(near(pixelAt(*capture.pictures[0], 29, 29), kWhite));

  // Setting the callback again restarts the time base, so 50/30 is reported as 0 elapsed.
  output->setupCallBack(&BufferCapture::callback, &capture);
  input->processPixelBuffer(*picture, MediaTime::make(50, 30));
  ASSERT_EQ(capture.count(), 3u);
  EXPECT_EQ(capture.elapsed[2].value, 0);

  // A turned input is drawn at the output's size before the read-back.
  input->processPixelBuffer(*picture, MediaTime::make(51, 30), platform::gl::kRotateRight);
  ASSERT_EQ(capture.count(), 4u);
  // Turned right, the bottom-left blue quadrant comes to the top left and the top-left red one to
  // the top right.
  EXPECT_TRUE(near(pixelAt(*capture.pictures[3], 2, 2), kBlue));
  EXPECT_TRUE(near(pixelAt(*capture.pictures[3], 29, 2), kRed));
  // Every frame went through the one pixel buffer.
  EXPECT_EQ(capture.pictures[3]->width(), output->renderTarget()->width());
}

}  // namespace

TEST(GlazeBufferOutput, PacksVideoRangeNV12OnTheGpuWithThePicturesMatrix) {
  // Eight colour bars, each 8 pixels wide.
  const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255},
                         {128, 128, 128}, {200, 150, 120}, {30, 60, 90}, {0, 0, 0}};
  auto picture = makeBGRA(64, 16, [&](int x, int) { return colours[x / 8]; });
  auto plain = std::make_shared<platform::gl::ImageFilter>();
  auto input = std::make_shared<platform::gl::PixelBufferInput>();
  auto output = std::make_shared<GlazeBufferOutput>(Size{64, 16}, platform::media::PixelFormat::NV12VideoRange);
  BufferCapture capture;
  output->setupCallBack(&BufferCapture::callback, &capture);
  input->addTarget(plain);
  plain->addTarget(output);
  input->processPixelBuffer(*picture, MediaTime::make(1, 30));
  auto nv12 = capture.last();
  ASSERT_TRUE(nv12);
  ASSERT_EQ(nv12->format(), platform::media::PixelFormat::NV12VideoRange);
  ASSERT_EQ(nv12->width(), 64);
  ASSERT_EQ(nv12->colorMatrix(), platform::media::YCbCrMatrix::ITU_R_601);
  for (int i = 0; i < 8; ++i)
    for (int y : {0, 7, 15}) {
      const auto want = platform::media::rgbToYCbCr(colours[i].r, colours[i].g, colours[i].b,
                                                    platform::media::YCbCrMatrix::ITU_R_601, false);
      const int x = i * 8 + 3;
      // NV12 keeps one Cb, Cr pair per 2x2 block in plane 1, so the pair for (x, y) starts at row
      // y / 2 and byte (x / 2) * 2.
      const uint8_t* uv = nv12->planeData(1) + size_t(y / 2) * nv12->bytesPerRow(1) + size_t(x / 2) * 2;
      EXPECT_NEAR(nv12->planeData(0)[size_t(y) * nv12->bytesPerRow(0) + size_t(x)], want.y, 1) << i;
      EXPECT_NEAR(uv[0], want.cb, 1) << i;
      EXPECT_NEAR(uv[1], want.cr, 1) << i;
    }
  // Alternate red and blue pixels: luma stays sharp, chroma is the mean of each pair.
  auto stripes = makeBGRA(64, 16, [&](int x, int) { return x % 2 ? kBlue : kRed; });
  input->processPixelBuffer(*stripes, MediaTime::make(2, 30));
  nv12 = capture.last();
  const auto red = platform::media::rgbToYCbCr(255, 0, 0, platform::media::YCbCrMatrix::ITU_R_601, false);
  const auto blue = platform::media::rgbToYCbCr(0, 0, 255, platform::media::YCbCrMatrix::ITU_R_601, false);
  // Luma is per pixel, so byte 8 holds red's value and byte 9 blue's.
  EXPECT_NEAR(nv12->planeData(0)[8], red.y, 1);
  EXPECT_NEAR(nv12->planeData(0)[9], blue.y, 1);
  // Bytes 8 and 9 of plane 1 are the Cb and Cr of pixels 8..9, which must be the mean of the red
  // and blue pair.
  EXPECT_NEAR(nv12->planeData(1)[8], (red.cb + blue.cb) / 2.0, 1.5);
  EXPECT_NEAR(nv12->planeData(1)[9], (red.cr + blue.cr) / 2.0, 1.5);
  // A width that cannot pack gives BGRA.
  GlazeBufferOutput odd(Size{66, 16}, platform::media::PixelFormat::NV12VideoRange);
  odd.setupCallBack(&BufferCapture::callback, &capture);
  plain->removeAllTargets();
  // The no-op deleter lets the chain hold the stack object without deleting it; removeAllTargets
  // at the end drops that pointer before odd goes out of scope.
  plain->addTarget(std::shared_ptr<GlazeBufferOutput>(&odd, [](GlazeBufferOutput*) {}));
  input->processPixelBuffer(*makeBGRA(66, 16, [](int, int) { return kRed; }), MediaTime::make(3, 30));
  // The test expects a 66-pixel width to make the output send BGRA instead of NV12, with the
  // picture intact.
  ASSERT_EQ(capture.last()->format(), platform::media::PixelFormat::BGRA);
  EXPECT_TRUE(near(pixelAt(*capture.last(), 5, 5), kRed));
  plain->removeAllTargets();
}
