#pragma once
// Skin smoothing on the CPU, by the same rule as the beauty shader: each pixel is mixed with the
// edge-preserving average of its ring of eight neighbours, two pixels away along the axes and
// 1.4 pixels along the diagonals (sampled bilinearly, as the shader's texture reads are), each
// neighbour weighed down the more its colour differs from the centre's. Then the light and tone
// levels are added. Floating point in planes, one band of rows per thread of the pool.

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
  // Smooths a BGRA picture (alpha kept) in place with the shader's parameters.
  void apply(uint8_t* bgra, int stride, int width, int height, const std::array<float, 4>& params,
             GlazeRowPool& pool);

 private:
  // R, G and B in 0..1, each padded by two pixels on every side with the edge repeated (the
  // texture's clamp to edge).
  std::vector<float> planes_[3];
  int paddedWidth_ = 0;
};
