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

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 8) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

inline Rgb pixelAt(const platform::media::PixelBuffer& p, int x, int y) {
  const uint8_t* px = p.planeData(0) + size_t(y) * p.bytesPerRow(0) + size_t(x) * 4;
  return {px[2], px[1], px[0]};
}

inline std::shared_ptr<platform::media::PixelBuffer> makeBGRA(int w, int h,
                                                              const std::function<Rgb(int, int)>& f) {
  auto p = platform::media::PixelBuffer::create(w, h, platform::media::PixelFormat::BGRA);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = f(x, y);
      uint8_t* px = p->planeData(0) + size_t(y) * p->bytesPerRow(0) + size_t(x) * 4;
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
    bool right = x >= w / 2, bottom = y >= h / 2;
    if (!bottom) return right ? kGreen : kRed;
    return right ? kWhite : kBlue;
  });
}

}  // namespace zvtest
