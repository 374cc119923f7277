/*
 * Turns RGB colours into 8-bit Y'CbCr and paints them into NV12 pictures. rgbToYCbCr computes one
 * sample triple for a matrix and range. fillNV12Rect clips a rectangle, writes luma per pixel and
 * interleaved Cb/Cr per 2x2 block. drawCameraTestPattern builds quadrants, a counter band and a
 * flashing square entirely from those fills.
 */
#include "platform/media/camera_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::media {

YCbCr rgbToYCbCr(int r, int g, int b, YCbCrMatrix matrix, bool fullRange) {
  const double kr = matrix == YCbCrMatrix::ITU_R_709 ? 0.2126 : 0.299;
  const double kb = matrix == YCbCrMatrix::ITU_R_709 ? 0.0722 : 0.114;
  const double kg = 1.0 - kr - kb;
  const double y = kr * r + kg * g + kb * b;
  const double cb = (b - y) / (2.0 * (1.0 - kb));
  const double cr = (r - y) / (2.0 * (1.0 - kr));
  // Rounds, then clamps to 0..255. White under 601 gives (255, 128, 128) in full range and (235,
  // 128, 128) in video range.
  auto clamp8 = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
  if (fullRange) return {clamp8(y), clamp8(128 + cb), clamp8(128 + cr)};
  return {clamp8(16 + y * 219.0 / 255.0), clamp8(128 + cb * 224.0 / 255.0),
          clamp8(128 + cr * 224.0 / 255.0)};
}

void fillNV12Rect(PixelBuffer& frame, int x, int y, int w, int h, int r, int g, int b,
                  YCbCrMatrix matrix) {
  // Pictures in any non-NV12 format are left untouched.
  if (!frame.isNV12()) return;
  const bool full = frame.format() == PixelFormat::NV12FullRange;
  const YCbCr c = rgbToYCbCr(r, g, b, matrix, full);
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(frame.width(), x + w), y1 = std::min(frame.height(), y + h);
  // A rectangle lying wholly outside the picture draws nothing.
  if (x1 <= x0 || y1 <= y0) return;
  for (int row = y0; row < y1; ++row)
    std::memset(frame.planeData(0) + size_t(row) * frame.bytesPerRow(0) + x0, c.y, size_t(x1 - x0));
  // Chroma rows run from y0/2 to the rounded-up y1/2, so an odd edge still colours the shared 2x2
  // block; y0=3, y1=6 writes rows 1 and 2.
  for (int row = y0 / 2; row < (y1 + 1) / 2 && row < frame.planeHeight(1); ++row) {
    uint8_t* line = frame.planeData(1) + size_t(row) * frame.bytesPerRow(1);
    for (int col = x0 / 2; col < (x1 + 1) / 2 && col < frame.planeWidth(1); ++col) {
      line[2 * col] = uint8_t(c.cb);
      line[2 * col + 1] = uint8_t(c.cr);
    }
  }
}

void drawCameraTestPattern(PixelBuffer& frame, bool front, uint64_t index, double rate) {
  const int w = frame.width(), h = frame.height();
  const YCbCrMatrix m = frame.colorMatrix();
  struct Colour {
    int r, g, b;
  };
  const Colour back[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const Colour frontC[4] = {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {64, 64, 64}};
  const Colour* q = front ? frontC : back;
  // Halves are rounded down to even so quadrant edges fall on chroma block boundaries, e.g. h=362
  // gives hh=180.
  const int hw = (w / 2) & ~1, hh = (h / 2) & ~1;
  fillNV12Rect(frame, 0, 0, hw, hh, q[0].r, q[0].g, q[0].b, m);
  fillNV12Rect(frame, hw, 0, w - hw, hh, q[1].r, q[1].g, q[1].b, m);
  fillNV12Rect(frame, 0, hh, hw, h - hh, q[2].r, q[2].g, q[2].b, m);
  fillNV12Rect(frame, hw, hh, w - hw, h - hh, q[3].r, q[3].g, q[3].b, m);

  const int band = std::max(2, (h / 16) & ~1);
  const int bit = std::max(2, (w / 16) & ~1);
  for (int i = 0; i < 16; ++i) {
    // Bit i of the band shows bit 15-i of index, so only the low 16 bits appear and the band
    // repeats every 65536 frames.
    const bool on = (index >> (15 - i)) & 1;
    const int v = on ? 255 : 0;
    fillNV12Rect(frame, i * bit, h - band, bit, band, v, v, v, m);
  }
  // A rate of 0 or below counts as 30; 29.97 rounds to 30, so the square is white on frames 0, 30,
  // 60.
  const int perSecond = std::max(1, int(std::lround(rate > 0 ? rate : 30)));
  const bool flash = index % uint64_t(perSecond) == 0;
  const int side = std::max(2, (std::min(w, h) / 8) & ~1);
  const int v = flash ? 255 : 0;
  // Division binds before &, so the centre is made even; 1920x1080 gives side 134 at (892, 472).
  fillNV12Rect(frame, (w - side) / 2 & ~1, (h - side) / 2 & ~1, side, side, v, v, v, m);
}

}  // namespace platform::media
