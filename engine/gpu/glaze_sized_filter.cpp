/*
 * Computes the aspect-preserving size an input takes inside an output, and makes a sized filter
 * record its input size turned by its rotation, recomputing geometry only when that size changes.
 */
#include "engine/gpu/glaze_sized_filter.h"

#include "platform/gl/context.h"

using platform::gl::Size;

GlazeFittedSize glazeFittedSize(const Size& output, const Size& input) {
  // A zero input height counts as an aspect of 1.
  const double a = input.height > 0 ? input.width / input.height : 1.0;
  if (output.width > output.height) return {output.height * a, output.height};
  return {output.width, a > 0 ? output.width / a : output.height};
}

void GlazeSizedFilter::setInputSize(const Size& size, int) {
  platform::gl::Context::shared().runSync([&] {
    Size rotated = platform::gl::rotationSwapsWidthAndHeight(inputRotation_) ? Size{size.height, size.width} : size;
    if (rotated == inputTextureSize_) return;
    inputTextureSize_ = rotated;
    recalculateViewGeometry();
  });
}
