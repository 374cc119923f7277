/*
 * Measures the GL beauty filter and the CPU luma smoothing by PSNR against reference pictures.
 * Each picture goes through a one-filter graph built by `filtered`: a PixelBufferInput feeds the
 * filter, the filter feeds a GlazeBufferOutput, and the output's callback hands the result to a
 * BufferCapture. The first test compares the beauty filter with the sixteen-tap shader in
 * kTwoRingSmoothing, both given the same texel step and beauty levels. The second compares the CPU
 * smoothing of NV12 luma with the shader's output converted to NV12. Each test also requires the
 * unsmoothed picture to be further from the reference, so the 40 dB floor cannot be met by doing
 * nothing.
 */
#include <gtest/gtest.h>
#include <libyuv.h>

#include <cmath>
#include <cstdio>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_cpu_smoothing.h"
#include "engine/gpu/glaze_row_pool.h"
#include "platform/gl/image_filter.h"
#include "platform/gl/pixel_buffer_input.h"
#include "tests/engine/gpu/gpu_test_support.h"

namespace {

using namespace zvtest;
using platform::gl::Size;
using platform::media::MediaTime;
using platform::media::PixelBuffer;

// The smoothing shader as it was before it was made cheaper (two rings, sixteen taps): the
// pictures of the filter in use must stay within 40 dB of what it drew.
const char* const kTwoRingSmoothing = R"(#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform vec2 singleStepOffset;
uniform vec4 params;

vec3 tap(vec2 offset, vec3 centre, float threshold, inout float total) {
  vec3 c = texture2D(inputImageTexture, textureCoordinate + offset * singleStepOffset).rgb;
  float w = max(0.0, 1.0 - distance(c, centre) / threshold);
  total += w;
  return c * w;
}

void main() {
  vec4 source = texture2D(inputImageTexture, textureCoordinate);
  vec3 centre = source.rgb;
  float threshold = 0.1 + 0.4 * (1.0 - params.x);
  float total = 1.0;
  vec3 sum = centre;
  sum += tap(vec2(0.0, -1.0), centre, threshold, total);
  sum += tap(vec2(0.0, 1.0), centre, threshold, total);
  sum += tap(vec2(-1.0, 0.0), centre, threshold, total);
  sum += tap(vec2(1.0, 0.0), centre, threshold, total);
  sum += tap(vec2(-0.7, -0.7), centre, threshold, total);
  sum += tap(vec2(0.7, -0.7), centre, threshold, total);
  sum += tap(vec2(-0.7, 0.7), centre, threshold, total);
  sum += tap(vec2(0.7, 0.7), centre, threshold, total);
  sum += tap(vec2(0.0, -2.0), centre, threshold, total);
  sum += tap(vec2(0.0, 2.0), centre, threshold, total);
  sum += tap(vec2(-2.0, 0.0), centre, threshold, total);
  sum += tap(vec2(2.0, 0.0), centre, threshold, total);
  sum += tap(vec2(-1.4, -1.4), centre, threshold, total);
  sum += tap(vec2(1.4, -1.4), centre, threshold, total);
  sum += tap(vec2(-1.4, 1.4), centre, threshold, total);
  sum += tap(vec2(1.4, 1.4), centre, threshold, total);
  vec3 smoothed = sum / total;
  float amount = clamp(1.0 - 0.3 * params.y, 0.0, 1.0);
  vec3 result = mix(centre, smoothed, amount);
  result += (1.0 - params.z) * 0.04;
  result.r += params.w * 0.02;
  gl_FragColor = vec4(clamp(result, 0.0, 1.0), source.a);
})";

// Returns the last picture the output captured, or null if none arrived. The capture is read as
// soon as processPixelBuffer returns, so a result is seen only if the graph drew within that call.
std::shared_ptr<PixelBuffer> filtered(const std::shared_ptr<platform::gl::ImageFilter>& filter,
                                      const PixelBuffer& picture) {
  // The output is the input's size, so the graph adds no scaling that would blur both pictures
  // alike.
  const Size size{double(picture.width()), double(picture.height())};
  auto input = std::make_shared<platform::gl::PixelBufferInput>();
  auto output = std::make_shared<GlazeBufferOutput>(size);
  BufferCapture capture;
  // The callback gets a pointer to the local capture, which must stay alive until the delivery;
  // here it is read before the function returns.
  output->setupCallBack(&BufferCapture::callback, &capture);
  input->addTarget(filter);
  filter->addTarget(output);
  input->processPixelBuffer(picture, MediaTime::make(1, 30));
  return capture.last();
}

}  // namespace

TEST(GlazeBeautyPicture, StaysWithinFortyDecibelsOfTheTwoRingSmoothing) {
  struct Case {
    const char* name;
    std::shared_ptr<PixelBuffer> picture;
  };
  // Two 640x360 pictures: a portrait with skin to smooth and the camera test pattern with hard
  // edges.
  const Case cases[] = {{"portrait", portrait(640, 360)}, {"camera pattern", cameraPattern(640, 360)}};
  for (const auto& c : cases) {
    const int w = c.picture->width(), h = c.picture->height();
    auto reference = std::make_shared<platform::gl::ImageFilter>(kTwoRingSmoothing);
    // A tap step of two pixels in texture units, e.g. 2/640 = 0.003125 of the width; the beauty
    // filter gets the same step through setTexelSize so both shaders sample the same points.
    reference->setVec2("singleStepOffset", 2.0f / float(w), 2.0f / float(h));
    auto beauty = std::make_shared<GlazeBeautyFilter>();
    ASSERT_TRUE(beauty->smoothing());
    beauty->setTexelSize({2.0 / w, 2.0 / h});
    // The reference shader takes the beauty filter's own levels, so the two pictures differ only
    // by the smoothing code.
    const auto level = beauty->beautyLevel();
    reference->setVec4("params", level[0], level[1], level[2], level[3]);
    auto expected = filtered(reference, *c.picture);
    auto got = filtered(beauty, *c.picture);
    ASSERT_TRUE(expected && got) << c.name;
    // The PSNR of the untouched picture is the baseline that the filtered picture must beat.
    const double unsmoothed = psnr(*c.picture, *expected), now = psnr(*got, *expected);
    std::printf("[beauty] %s %dx%d: PSNR against the two-ring smoothing %.2f dB (the unsmoothed picture: %.2f dB)\n",
                c.name, w, h, now, unsmoothed);
    EXPECT_GE(now, 40.0) << c.name;
    // The bound means something: the picture without smoothing is further away.
    EXPECT_LT(unsmoothed, now) << c.name;
  }
}

// The CPU chain's smoothing (of the luma of the stream's NV12) against the shader's picture as
// the GL chain streams it (its BGRA in NV12): the same picture within 40 dB.
TEST(GlazeBeautyPicture, CpuLumaSmoothingDrawsTheShadersPicture) {
  struct Case {
    const char* name;
    std::shared_ptr<PixelBuffer> picture;
  };
  const Case cases[] = {{"portrait", portrait(640, 360)}, {"camera pattern", cameraPattern(640, 360)}};
  // One row pool serves both cases.
  GlazeRowPool pool;
  for (const auto& c : cases) {
    const int w = c.picture->width(), h = c.picture->height();
    auto beauty = std::make_shared<GlazeBeautyFilter>();
    ASSERT_TRUE(beauty->smoothing());
    beauty->setTexelSize({2.0 / w, 2.0 / h});
    auto shader = filtered(beauty, *c.picture);
    ASSERT_TRUE(shader) << c.name;
    auto nv12 = [&](const PixelBuffer& bgra) {
      auto p = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12VideoRange);
      libyuv::ARGBToNV12(bgra.planeData(0), int(bgra.bytesPerRow(0)), p->planeData(0), int(p->bytesPerRow(0)),
                         p->planeData(1), int(p->bytesPerRow(1)), w, h);
      return p;
    };
    // The reference and both starting pictures go through the same ARGBToNV12 call, so the
    // conversion's error is shared and does not count against the smoothing.
    auto expected = nv12(*shader), unsmoothed = nv12(*c.picture), got = nv12(*c.picture);
    GlazeCpuSmoothing smoothing;
    // Only the luma plane is smoothed; the chroma stays as converted from the unsmoothed picture.
    smoothing.apply(got->planeData(0), int(got->bytesPerRow(0)), w, h, beauty->beautyLevel(), pool);
    const double now = psnr(*got, *expected), before = psnr(*unsmoothed, *expected);
    std::printf("[beauty] %s %dx%d: CPU luma smoothing against the shader %.2f dB (the unsmoothed picture: %.2f dB)\n",
                c.name, w, h, now, before);
    EXPECT_GE(now, 40.0) << c.name;
    EXPECT_LT(before, now) << c.name;
  }
}
