/*
 * Builds the crop quad for the fixed output size, recomputes it on the context queue when the
 * input size changes, and draws with it instead of the quad passed in.
 */
#include "engine/gpu/glaze_transforms_filter.h"

#include <algorithm>

#include "platform/gl/context.h"

using platform::gl::Context;
using platform::gl::Size;

void glazeCropVertices(const Size& videoSize, const Size& input, float vertices[8]) {
  const double W = videoSize.width, H = videoSize.height;
  const GlazeFittedSize f = glazeFittedSize(videoSize, input);
  double sx, sy;
  // Where the fit falls short of the output, x scales by the heights and y by the widths: 960x720
  // into 1280x720 fits to 960x720, giving x of ±1 and y of ±1.333.
  if (W > f.fw || H > f.fh) {
    sx = H / f.fh;
    sy = W / f.fw;
  } else {
    sx = f.fw / W;
    sy = f.fh / H;
  }
  const float x = float(sx), y = float(sy);
  const float quad[8] = {-x, -y, x, -y, -x, y, x, y};
  std::copy(quad, quad + 8, vertices);
}

void GlazeTransformsFilter::recalculateViewGeometry() {
  Context::shared().runSync([&] {
    if (inputTextureSize_.empty()) return;
    glazeCropVertices(videoSize_, inputTextureSize_, imageVertices_);
  });
}

void GlazeTransformsFilter::renderToTexture(const float*, const float textureCoordinates[8]) {
  ImageFilter::renderToTexture(imageVertices_, textureCoordinates);
}
