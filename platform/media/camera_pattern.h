#pragma once
// Drawing into NV12 pictures: the synthetic cameras' test patterns and solid rectangles of a
// colour converted with the picture's matrix and range.

#include <cstdint>

#include "platform/media/pixel_buffer.h"

namespace platform::media {

struct YCbCr {
  int y, cb, cr;
};

// 8-bit Y'CbCr of an sRGB-coded colour for a matrix, in full or video range.
YCbCr rgbToYCbCr(int r, int g, int b, YCbCrMatrix matrix, bool fullRange);

// Fills the rectangle (even-aligned for the chroma plane) of an NV12 picture.
void fillNV12Rect(PixelBuffer& frame, int x, int y, int w, int h, int r, int g, int b,
                  YCbCrMatrix matrix);

// Back camera: red, green, blue and white quadrants; front camera: yellow, cyan, magenta and
// dark grey. Both carry a 16-bit frame counter in a band along the bottom (white bits, most
// significant at the left) and a centre square that flashes white on the first frame of each
// second.
void drawCameraTestPattern(PixelBuffer& frame, bool front, uint64_t index, double rate);

}  // namespace platform::media
