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

struct Levels {
  float inverseThreshold;  // per luma step of the 0..1 scale
  float amount;
  float lift;  // light and the tone's luma part, 0..1 scale
};

// One output row from the five padded rows around it (rows[2] is the row itself). Written for
// the vectoriser: unit-stride loads, no branches, no aliasing; the AVX2 clone is picked at run
// time where the processor has it, and the AVX-512 one (twice the pixels per instruction) where
// it has that. Products are not fused into multiply-adds, so every clone draws the same picture.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), optimize("fp-contract=off"))) void smoothRow(
    const float* const* rows, int width, const Levels& levels, uint8_t* __restrict out) {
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

}  // namespace

std::array<float, 4> glazeBeautyParams(const std::array<float, 4>& level) {
  return {1.0f - level[0], 1.0f - level[1], 1.0f - level[2], level[3]};
}

void GlazeCpuSmoothing::apply(uint8_t* luma, int stride, int width, int height, const std::array<float, 4>& params,
                              GlazeRowPool& pool) {
  if (width <= 0 || height <= 0) return;
  Levels levels;
  levels.inverseThreshold = kLumaToColourDistance / (0.1f + 0.4f * (1.0f - params[0]));
  levels.amount = std::clamp(1.0f - 0.3f * params[1], 0.0f, 1.0f);
  // The shader adds the light to R', G' and B' and the tone to R' alone (BT.601 luma weights).
  levels.lift = (1.0f - params[2]) * 0.04f + 0.299f * params[3] * 0.02f;

  const int pw = width + 2 * kPad;
  const size_t planeSize = size_t(pw) * size_t(height + 2 * kPad);
  if (plane_.size() != planeSize) plane_.assign(planeSize, 0.0f);
  auto planeRow = [&](int y) { return plane_.data() + size_t(y + kPad) * size_t(pw); };

  // Into the plane, edges repeated; the pad rows copy the first and last rows afterwards.
  pool.forRows(height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* in = luma + size_t(y) * size_t(stride);
      float* p = planeRow(y) + kPad;
      for (int x = 0; x < width; ++x) p[x] = (float(in[x]) - 16.0f) * kLumaScale;
      for (int k = 1; k <= kPad; ++k) {
        p[-k] = p[0];
        p[width - 1 + k] = p[width - 1];
      }
    }
  });
  for (int k = 1; k <= kPad; ++k) {
    std::copy_n(planeRow(0), pw, planeRow(-k));
    std::copy_n(planeRow(height - 1), pw, planeRow(height - 1 + k));
  }

  pool.forRows(height, [&](int begin, int end) {
    const float* rows[5];
    for (int y = begin; y < end; ++y) {
      for (int k = 0; k < 5; ++k) rows[k] = planeRow(y + k - 2);
      smoothRow(rows, width, levels, luma + size_t(y) * size_t(stride));
    }
  });
}
