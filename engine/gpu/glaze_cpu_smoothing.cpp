#include "engine/gpu/glaze_cpu_smoothing.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/glaze_row_pool.h"

namespace {

constexpr int kPad = 2;
// Video-range luma to the shader's 0..1 and back.
constexpr float kLumaScale = 1.0f / 219.0f;
// A change of luma alone moves R', G' and B' by as much each: its distance in the shader's
// R'G'B' space is the square root of three times the luma step.
const float kLumaToColourDistance = std::sqrt(3.0f);

// Branch-free forms the vectoriser turns into min, max and abs instructions.
inline float maxOf(float a, float b) { return a > b ? a : b; }
inline float absOf(float v) { return v < 0.0f ? -v : v; }
inline float clampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Bilinear sample 1.4 pixels along a diagonal: 0.6 of the nearer texel and 0.4 of the farther,
// each way (near and far are the rows one and two away, dx the direction).
inline float diagonal(const float* near, const float* far, int x, int dx) {
  return 0.36f * near[x + dx] + 0.24f * near[x + 2 * dx] + 0.24f * far[x + dx] + 0.16f * far[x + 2 * dx];
}

constexpr int kRing = 2 * kPad + 1;

// One row of video-range luma into the shader's 0..1, its ends repeated into the padding.
inline __attribute__((always_inline)) void toFloatRowBody(const uint8_t* __restrict in, int width,
                                                          float* __restrict out) {
  for (int x = 0; x < width; ++x) out[x] = (float(in[x]) - 16.0f) * kLumaScale;
  for (int k = 1; k <= kPad; ++k) {
    out[-k] = out[0];
    out[width - 1 + k] = out[width - 1];
  }
}

struct Levels {
  float inverseThreshold;  // per luma step of the 0..1 scale
  float amount;
  float lift;  // light and the tone's luma part, 0..1 scale
};

// One output row from the five padded rows around it (rows[2] is the row itself). Written for
// the vectoriser: unit-stride loads, no branches, no aliasing. Products are not fused into
// multiply-adds (the file is built with -ffp-contract=off), so every build of it below draws the
// same picture.
inline __attribute__((always_inline)) void smoothRowBody(const float* const* rows, int width, const Levels& levels,
                                                         uint8_t* __restrict out) {
  const float *r0 = rows[0] + kPad, *r1 = rows[1] + kPad, *r2 = rows[2] + kPad, *r3 = rows[3] + kPad,
              *r4 = rows[4] + kPad;
  const float inverseThreshold = levels.inverseThreshold, amount = levels.amount, lift = levels.lift;
  for (int x = 0; x < width; ++x) {
    const float c = r2[x];
    float sum = c, total = 1.0f;
    auto tap = [&](float t) {
      const float w = maxOf(0.0f, 1.0f - absOf(t - c) * inverseThreshold);
      sum += t * w;
      total += w;
    };
    // Two pixels away along the axes: on texel centres.
    tap(r0[x]);
    tap(r4[x]);
    tap(r2[x - 2]);
    tap(r2[x + 2]);
    tap(diagonal(r1, r0, x, -1));
    tap(diagonal(r1, r0, x, 1));
    tap(diagonal(r3, r4, x, -1));
    tap(diagonal(r3, r4, x, 1));
    const float y = c + (sum / total - c) * amount + lift;
    out[x] = uint8_t(int(clampTo(y, 0.0f, 1.0f) * 219.0f + 16.5f));
  }
}

// The two kernels built for AVX-512 (twice the pixels per instruction of AVX2), for AVX2 and for
// the baseline, and picked once, at first use, by what the processor has. The pick is ordinary
// code that runs once the program is up: a resolver run by the loader while it relocates (the
// compiler's own clones are picked so) runs before a sanitizer's runtime is ready and crashes
// the thread checker's builds.
using ToFloatRow = void (*)(const uint8_t*, int, float*);
using SmoothRow = void (*)(const float* const*, int, const Levels&, uint8_t*);
struct Kernels {
  ToFloatRow toFloatRow;
  SmoothRow smoothRow;
};

#define ZV_SMOOTHING_KERNELS(suffix, attributes)                                                           \
  attributes void toFloatRow##suffix(const uint8_t* __restrict in, int width, float* __restrict out) {     \
    toFloatRowBody(in, width, out);                                                                        \
  }                                                                                                        \
  attributes void smoothRow##suffix(const float* const* rows, int width, const Levels& levels,             \
                                    uint8_t* __restrict out) {                                             \
    smoothRowBody(rows, width, levels, out);                                                               \
  }
#if defined(__x86_64__)
ZV_SMOOTHING_KERNELS(Avx512, __attribute__((target("arch=x86-64-v4"))))
ZV_SMOOTHING_KERNELS(Avx2, __attribute__((target("avx2"))))
#endif
ZV_SMOOTHING_KERNELS(Baseline, )

const Kernels& kernels() {
  static const Kernels picked = [] {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return Kernels{toFloatRowAvx512, smoothRowAvx512};
    if (__builtin_cpu_supports("avx2")) return Kernels{toFloatRowAvx2, smoothRowAvx2};
#endif
    return Kernels{toFloatRowBaseline, smoothRowBaseline};
  }();
  return picked;
}

}  // namespace

std::array<float, 4> glazeBeautyParams(const std::array<float, 4>& level) {
  return {1.0f - level[0], 1.0f - level[1], 1.0f - level[2], level[3]};
}

void GlazeCpuSmoothing::apply(uint8_t* luma, int stride, int width, int height, const std::array<float, 4>& params,
                              GlazeRowPool& pool) {
  if (width <= 0 || height <= 0) return;
  // Every band reads rows of its neighbours, which they overwrite: the source is kept apart.
  source_.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(luma + size_t(y) * size_t(stride), width, source_.data() + size_t(y) * size_t(width));
  apply(source_.data(), width, luma, stride, width, height, params, pool);
}

void GlazeCpuSmoothing::apply(const uint8_t* source, int sourceStride, uint8_t* luma, int stride, int width,
                              int height, const std::array<float, 4>& params, GlazeRowPool& pool) {
  if (width <= 0 || height <= 0) return;
  Levels levels;
  levels.inverseThreshold = kLumaToColourDistance / (0.1f + 0.4f * (1.0f - params[0]));
  levels.amount = std::clamp(1.0f - 0.3f * params[1], 0.0f, 1.0f);
  // The shader adds the light to R', G' and B' and the tone to R' alone (BT.601 luma weights).
  levels.lift = (1.0f - params[2]) * 0.04f + 0.299f * params[3] * 0.02f;

  const int pw = width + 2 * kPad;
  // Each band turns its rows into floats as it reaches them, into a ring of the five rows one
  // output row reads (edges repeated), so the floats stay in the cache and no plane of them is
  // written and read back.
  const Kernels& kernel = kernels();
  pool.forRows(height, [&](int begin, int end) {
    thread_local std::vector<float> ring;
    if (ring.size() < size_t(kRing) * size_t(pw)) ring.resize(size_t(kRing) * size_t(pw));
    auto slot = [&](int y) { return ring.data() + size_t(std::clamp(y, 0, height - 1) % kRing) * size_t(pw); };
    int converted = std::max(0, begin - kPad) - 1;
    const float* rows[kRing];
    for (int y = begin; y < end; ++y) {
      for (const int last = std::min(height - 1, y + kPad); converted < last;) {
        ++converted;
        kernel.toFloatRow(source + size_t(converted) * size_t(sourceStride), width, slot(converted) + kPad);
      }
      for (int k = 0; k < kRing; ++k) rows[k] = slot(y + k - kPad);
      kernel.smoothRow(rows, width, levels, luma + size_t(y) * size_t(stride));
    }
  });
}
