#pragma once
// Skin smoothing on the CPU, by the beauty shader's rule worked on the luma plane alone: each
// pixel is mixed with the edge-preserving average of its ring of eight neighbours, two pixels
// away along the axes and 1.4 pixels along the diagonals (sampled bilinearly, as the shader's
// texture reads are), each neighbour weighed down the more its luma differs from the centre's.
// Then the light and tone levels are added (their luma part). Chroma is left as it is: the
// smoothing it would get is below what the eye and the encoder keep of 4:2:0 chroma. Floating
// point, one band of rows per thread of the pool.

#include <array>
#include <cstdint>
#include <vector>

class GlazeRowPool;

// The levels a newly switched-on smoothing starts with (edge, amount, light, tone).
constexpr std::array<float, 4> kGlazeDefaultBeautyLevels = {0.31f, 0.36f, 0.81f, 0.18f};

// The shader's parameters for the streamer's four levels in 0..1 (edge, amount, light, tone):
// (1 - edge, 1 - amount, 1 - light, tone).
std::array<float, 4> glazeBeautyParams(const std::array<float, 4>& level);

class GlazeCpuSmoothing {
 public:
  // Smooths a video-range (16..235) luma plane in place with the shader's parameters.
  void apply(uint8_t* luma, int stride, int width, int height, const std::array<float, 4>& params,
             GlazeRowPool& pool);
  // The same, from `source` into `luma` (planes of the same size that do not overlap): no copy of
  // the source is kept.
  void apply(const uint8_t* source, int sourceStride, uint8_t* luma, int stride, int width, int height,
             const std::array<float, 4>& params, GlazeRowPool& pool);

 private:
  std::vector<uint8_t> source_;  // the in-place form's copy of the plane it overwrites
};
