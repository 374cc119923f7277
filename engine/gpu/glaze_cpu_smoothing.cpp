#include "engine/gpu/glaze_cpu_smoothing.h"

#include <algorithm>
#include <cmath>

#include "engine/gpu/glaze_row_pool.h"

namespace {

constexpr int kPad = 2;

struct Row {
  const float* c[3][5];  // channel, row offset -2..2
};

// Branch-free forms the vectoriser turns into min and max instructions.
inline float maxOf(float a, float b) { return a > b ? a : b; }
inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Bilinear sample 1.4 pixels along a diagonal: 0.6 of the nearer texel and 0.4 of the farther,
// each way (near and far are the rows one and two away, dx the direction).
inline float diagonal(const float* near, const float* far, int x, int dx) {
  return 0.36f * near[x + dx] + 0.24f * near[x + 2 * dx] + 0.24f * far[x + dx] + 0.16f * far[x + 2 * dx];
}

// One output row. Written for the vectoriser: unit-stride loads, no branches, no aliasing; the
// AVX2 clone is picked at run time where the processor has it.
__attribute__((target_clones("avx2", "default"))) void smoothRow(const Row& row, int width, const float* params,
                                                               uint8_t* __restrict out) {
  const float inverseThreshold = 1.0f / (0.1f + 0.4f * (1.0f - params[0]));
  const float amount = std::clamp(1.0f - 0.3f * params[1], 0.0f, 1.0f);
  const float light = (1.0f - params[2]) * 0.04f;
  const float warm = params[3] * 0.02f;
  const float *r0 = row.c[0][0] + kPad, *r1 = row.c[0][1] + kPad, *r2 = row.c[0][2] + kPad,
              *r3 = row.c[0][3] + kPad, *r4 = row.c[0][4] + kPad;
  const float *g0 = row.c[1][0] + kPad, *g1 = row.c[1][1] + kPad, *g2 = row.c[1][2] + kPad,
              *g3 = row.c[1][3] + kPad, *g4 = row.c[1][4] + kPad;
  const float *b0 = row.c[2][0] + kPad, *b1 = row.c[2][1] + kPad, *b2 = row.c[2][2] + kPad,
              *b3 = row.c[2][3] + kPad, *b4 = row.c[2][4] + kPad;
  for (int x = 0; x < width; ++x) {
    const float cr = r2[x], cg = g2[x], cb = b2[x];
    float sr = cr, sg = cg, sb = cb, total = 1.0f;
    auto tap = [&](float tr, float tg, float tb) {
      const float dr = tr - cr, dg = tg - cg, db = tb - cb;
      const float w = maxOf(0.0f, 1.0f - std::sqrt(dr * dr + dg * dg + db * db) * inverseThreshold);
      sr += tr * w;
      sg += tg * w;
      sb += tb * w;
      total += w;
    };
    // Two pixels away along the axes: on texel centres.
    tap(r0[x], g0[x], b0[x]);
    tap(r4[x], g4[x], b4[x]);
    tap(r2[x - 2], g2[x - 2], b2[x - 2]);
    tap(r2[x + 2], g2[x + 2], b2[x + 2]);
    tap(diagonal(r1, r0, x, -1), diagonal(g1, g0, x, -1), diagonal(b1, b0, x, -1));
    tap(diagonal(r1, r0, x, 1), diagonal(g1, g0, x, 1), diagonal(b1, b0, x, 1));
    tap(diagonal(r3, r4, x, -1), diagonal(g3, g4, x, -1), diagonal(b3, b4, x, -1));
    tap(diagonal(r3, r4, x, 1), diagonal(g3, g4, x, 1), diagonal(b3, b4, x, 1));
    const float inverseTotal = 1.0f / total;
    const float rr = cr + (sr * inverseTotal - cr) * amount + light + warm;
    const float gg = cg + (sg * inverseTotal - cg) * amount + light;
    const float bb = cb + (sb * inverseTotal - cb) * amount + light;
    out[4 * x + 0] = uint8_t(int(clamp01(bb) * 255.0f + 0.5f));
    out[4 * x + 1] = uint8_t(int(clamp01(gg) * 255.0f + 0.5f));
    out[4 * x + 2] = uint8_t(int(clamp01(rr) * 255.0f + 0.5f));
  }
}

}  // namespace

std::array<float, 4> glazeBeautyParams(const std::array<float, 4>& level) {
  return {1.0f - level[0], 1.0f - level[1], 1.0f - level[2], level[3]};
}

void GlazeCpuSmoothing::apply(uint8_t* bgra, int stride, int width, int height, const std::array<float, 4>& params,
                              GlazeRowPool& pool) {
  if (width <= 0 || height <= 0) return;
  paddedWidth_ = width + 2 * kPad;
  const size_t planeSize = size_t(paddedWidth_) * size_t(height + 2 * kPad);
  for (auto& plane : planes_)
    if (plane.size() != planeSize) plane.assign(planeSize, 0.0f);
  const int pw = paddedWidth_;
  auto planeRow = [&](int channel, int y) { return planes_[channel].data() + size_t(y + kPad) * size_t(pw); };

  // Into the planes, edges repeated; the pad rows copy the first and last rows afterwards.
  pool.forRows(height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const uint8_t* in = bgra + size_t(y) * size_t(stride);
      float* rows[3] = {planeRow(2, y), planeRow(1, y), planeRow(0, y)};  // B, G, R byte order
      for (int c = 0; c < 3; ++c) {
        float* p = rows[c] + kPad;
        for (int x = 0; x < width; ++x) p[x] = float(in[4 * x + c]) * (1.0f / 255.0f);
        for (int k = 1; k <= kPad; ++k) {
          p[-k] = p[0];
          p[width - 1 + k] = p[width - 1];
        }
      }
    }
  });
  for (int c = 0; c < 3; ++c)
    for (int k = 1; k <= kPad; ++k) {
      std::copy_n(planeRow(c, 0), pw, planeRow(c, -k));
      std::copy_n(planeRow(c, height - 1), pw, planeRow(c, height - 1 + k));
    }

  pool.forRows(height, [&](int begin, int end) {
    Row row;
    for (int y = begin; y < end; ++y) {
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 5; ++k) row.c[c][k] = planeRow(c, y + k - 2);
      smoothRow(row, width, params.data(), bgra + size_t(y) * size_t(stride));
    }
  });
}
