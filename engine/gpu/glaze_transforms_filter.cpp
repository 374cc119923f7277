#include "engine/gpu/glaze_transforms_filter.h"

#include "platform/gl/context.h"

using platform::gl::Context;
using platform::gl::Size;

void GlazeTransformsFilter::recalculateViewGeometry() {
  Context::shared().runSync([&] {
    if (inputTextureSize_.empty()) return;
    const double W = videoSize_.width, H = videoSize_.height;
    const GlazeFittedSize f = glazeFittedSize(videoSize_, inputTextureSize_);
    double sx, sy;
    if (W > f.fw || H > f.fh) {
      sx = H / f.fh;
      sy = W / f.fw;
    } else {
      sx = f.fw / W;
      sy = f.fh / H;
    }
    const float x = float(sx), y = float(sy);
    const float quad[8] = {-x, -y, x, -y, -x, y, x, y};
    std::copy(quad, quad + 8, imageVertices_);
  });
}

void GlazeTransformsFilter::renderToTexture(const float*, const float textureCoordinates[8]) {
  ImageFilter::renderToTexture(imageVertices_, textureCoordinates);
}
