/*
 * Builds BGRA test pictures from a colour function of (x, y) and reads single pixels back as RGB
 * from BGRA or NV12 buffers, so GPU tests can compare what they get with near(). quadrants() fills
 * a picture through makeBGRA(), and pixelAt() undoes NV12's YCbCr encoding with the buffer's own
 * matrix and range.
 */
#pragma once
// Pictures and pixel probes shared by the GPU tests.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/media/pixel_buffer.h"

namespace zvtest {

struct Rgb {
  int r, g, b;
};

// Each channel must differ by at most tolerance, inclusive: {255,0,0} and {247,8,0} are near with
// the default 8.
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// The colour of one pixel of a BGRA or NV12 picture (NV12 converted with its matrix and range).
inline Rgb pixelAt(const platform::media::PixelBuffer& p, int x, int y) {
  if (p.format() == platform::media::PixelFormat::BGRA) {
    const uint8_t* px = p.planeData(0) + size_t(y) * p.bytesPerRow(0) + size_t(x) * 4;
    return {px[2], px[1], px[0]};
  }
  const bool full = p.format() == platform::media::PixelFormat::NV12FullRange;
  const bool bt709 = p.colorMatrix() == platform::media::YCbCrMatrix::ITU_R_709;
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
  // NV12 keeps one interleaved Cb,Cr pair for each 2x2 block, so pixel (5,3) reads the pair at
  // column 2, row 1 of plane 1.
  const uint8_t* uv = p.planeData(1) + size_t(y / 2) * p.bytesPerRow(1) + size_t(x / 2) * 2;
  const double luma = p.planeData(0)[size_t(y) * p.bytesPerRow(0) + size_t(x)];
  // Video range stretches luma 16..235 over 0..255: 235 gives (235-16)*255/219 = 255.
  const double Y = full ? luma : (luma - 16) * 255.0 / 219.0;
  const double cs = full ? 1.0 : 255.0 / 224.0;
  const double cb = (uv[0] - 128.0) * cs, cr = (uv[1] - 128.0) * cs;
  // Green comes from solving Y = kr*r + kg*g + kb*b for g once r and b are known.
  const double r = Y + 2 * (1 - kr) * cr, b = Y + 2 * (1 - kb) * cb, g = (Y - kr * r - kb * b) / kg;
  auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); };
  return {clamp(r), clamp(g), clamp(b)};
}

inline std::shared_ptr<platform::media::PixelBuffer> makeBGRA(int w, int h,
                                                              const std::function<Rgb(int, int)>& f) {
  auto p = platform::media::PixelBuffer::create(w, h, platform::media::PixelFormat::BGRA);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = f(x, y);
      uint8_t* px = p->planeData(0) + size_t(y) * p->bytesPerRow(0) + size_t(x) * 4;
      // Stored as B, G, R, A with alpha opaque; the uint8_t cast keeps only the low 8 bits, so f
      // must return 0..255.
      px[0] = uint8_t(c.b);
      px[1] = uint8_t(c.g);
      px[2] = uint8_t(c.r);
      px[3] = 255;
    }
  return p;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

// Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
inline std::shared_ptr<platform::media::PixelBuffer> quadrants(int w, int h) {
  return makeBGRA(w, h, [w, h](int x, int y) {
    // The halves split at w/2 and h/2: with w = 5, columns 0-1 are left and 2-4 right.
    bool right = x >= w / 2, bottom = y >= h / 2;
    if (!bottom) return right ? kGreen : kRed;
    return right ? kWhite : kBlue;
  });
}

}  // namespace zvtest
