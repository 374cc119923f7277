/*
 * Last GL stage of the stream. It draws the frame into its output, flipped horizontally for the
 * front camera, and then adds the watermark as a textured quad with additive blending. The
 * watermark PNG is read through cairo into packed BGRA, swapped to RGBA and uploaded lazily on the
 * first render. recalculateViewGeometry places the watermark box by the video's orientation and
 * sizes the picture quad by the fill mode. GL work runs on the shared context, through runSync or
 * from renderToTexture.
 */
#include "engine/gpu/glaze_logo_filter.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/gl/context.h"

using platform::gl::Context;
using platform::gl::Size;

namespace {

// (x0, x1, y0, y1) in normalised coordinates, y = -1 at the top: the bottom right corner.
constexpr float kPortraitWatermark[4] = {0.49f, 0.99f, 0.90f, 0.99f};
constexpr float kLandscapeWatermark[4] = {0.75f, 0.95f, 0.85f, 0.95f};

// Expands (x0, x1, y0, y1) into the corner order of imageVertices_: (x0,y0), (x1,y0), (x0,y1),
// (x1,y1). For example, the landscape box gives 0.75,0.85, 0.95,0.85, 0.75,0.95, 0.95,0.95.
void quadFrom(const float box[4], float out[8]) {
  const float q[8] = {box[0], box[2], box[1], box[2], box[0], box[3], box[1], box[3]};
  std::copy(q, q + 8, out);
}

}  // namespace

// Only width < height picks the portrait box, so a square picture takes the landscape one.
void glazeWatermarkBox(const Size& videoSize, float box[4]) {
  const float* from = videoSize.width < videoSize.height ? kPortraitWatermark : kLandscapeWatermark;
  std::copy(from, from + 4, box);
}

// On failure the returned picture has zero size and empty bgra, which is what callers test.
GlazeWatermarkImage glazeLoadWatermark(const std::string& imageName) {
  GlazeWatermarkImage picture;
  const std::string path = platform::Settings::resourcesDir() + "/images/" + imageName;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    platform::logf("Failed to load image %s", imageName.c_str());
    return picture;
  }
  // Cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  // Each pixel is read as a native 32-bit word and split by shifts (blue in the low byte, alpha in
  // the top), so the output is B,G,R,A on either byte order; without an alpha channel the top byte
  // carries nothing, so alpha is set opaque.
  const bool hasAlpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32;
  picture.width = width;
  picture.height = height;
  picture.bgra.resize(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      // The output rows are packed at width*4 bytes, while the source rows step by cairo's stride,
      // which may be wider.
      unsigned char* out = &picture.bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
      out[0] = p & 0xff;
      out[1] = (p >> 8) & 0xff;
      out[2] = (p >> 16) & 0xff;
      out[3] = hasAlpha ? (p >> 24) & 0xff : 0xff;
    }
  }
  cairo_surface_destroy(image);
  return picture;
}

GlazeLogoFilter::GlazeLogoFilter(Size videoSize) : GlazeSizedFilter(videoSize) {
  // The watermark is drawn into the output, which must never be the shared input.
  forwardsUnchangedInput_ = false;
  // Until the geometry is first recalculated, the watermark sits in the landscape box.
  quadFrom(kLandscapeWatermark, watermarkVertices_);
}

// The texture is deleted on the shared context, where GL calls must run; -1 (never loaded) and 0
// (load failed) delete nothing.
GlazeLogoFilter::~GlazeLogoFilter() {
  if (watermarkTexture_ > 0) {
    GLuint name = GLuint(watermarkTexture_);
    Context::shared().runSync([&] { glDeleteTextures(1, &name); });
  }
}

void GlazeLogoFilter::recalculateViewGeometry() {
  Context::shared().runSync([&] {
    const double W = videoSize_.width, H = videoSize_.height;
    float box[4];
    glazeWatermarkBox(videoSize_, box);
    quadFrom(box, watermarkVertices_);
    // Without an input size, the watermark quad is still updated but the picture quad keeps its
    // previous value.
    if (inputTextureSize_.empty()) return;
    const GlazeFittedSize f = glazeFittedSize(videoSize_, inputTextureSize_);
    double sx = 1.0, sy = 1.0;
    // Mode 1 shrinks the quad to the fitted size's share of the output, e.g. a fitted 640 by 720
    // in a 1280 by 720 output gives x = 0.5, filling the middle half. Mode 2 uses the ratios shown
    // below instead, and any other mode keeps the full ±1 quad.
    if (fillMode_ == 2) {
      sx = H / f.fh;
      sy = W / f.fw;
    } else if (fillMode_ == 1) {
      sx = f.fw / W;
      sy = f.fh / H;
    }
    const float x = float(sx), y = float(sy);
    const float quad[8] = {-x, -y, x, -y, -x, y, x, y};
    std::copy(quad, quad + 8, imageVertices_);
  });
}

// The mode is written on the shared context, like the geometry it drives, and the quad is
// recomputed at once.
void GlazeLogoFilter::setImageFillMode(int mode) {
  Context::shared().runSync([&] {
    fillMode_ = mode;
    recalculateViewGeometry();
  });
}

// Stored atomically and read at each render, so it applies from the next frame.
void GlazeLogoFilter::setCameraPosition(long position) { cameraPosition_.store(position); }

// -1 means not yet tried; a failed load stores 0, so a missing image is tried and logged only
// once.
void GlazeLogoFilter::loadLogo() {
  if (watermarkTexture_ < 0) watermarkTexture_ = GLint(setupWatermarkTexture("l_watermark.png"));
}

GLuint GlazeLogoFilter::setupWatermarkTexture(const std::string& imageName) {
  const GlazeWatermarkImage image = glazeLoadWatermark(imageName);
  if (image.bgra.empty()) return 0;
  const int width = image.width, height = image.height;
  // The texture wants premultiplied RGBA bytes.
  std::vector<unsigned char> rgba(image.bgra);
  // Swapping bytes 0 and 2 turns BGRA into RGBA; the premultiplied values themselves are
  // unchanged.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  platform::gl::applyTextureOptions();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return texture;
}

// The given vertices are ignored in favour of imageVertices_. For the front camera, fixed flip
// coordinates replace the incoming ones.
void GlazeLogoFilter::renderToTexture(const float*, const float textureCoordinates[8]) {
  const float* coordinates = cameraPosition_.load() == 2
                                 ? platform::gl::textureCoordinatesForRotation(platform::gl::kFlipHorizontal)
                                 : textureCoordinates;
  if (programReady() && drawCopiesInput(imageVertices_, coordinates)) {
    // The picture passes unchanged (full frame, not mirrored): only the watermark's rectangle
    // is drawn, instead of a shader pass over the whole frame. When no other stage holds the
    // input any more (the preview has drawn it already), the watermark goes straight into it;
    // otherwise into a copy.
    if (firstInputFramebuffer_->lockCount() == 1) {
      // A lock count of 1 means this filter is the input's only holder, so the watermark can be
      // drawn straight into the input framebuffer.
      outputFramebuffer_ = std::move(firstInputFramebuffer_);
      outputFramebuffer_->activate();
    } else {
      copyInputToNewOutput();
    }
    // This filter's program must be active for the uniform and the watermark draw below, since
    // neither branch above activated it.
    Context::shared().setActiveProgram(program_);
  } else {
    ImageFilter::renderToTexture(imageVertices_, coordinates);
  }
  // Without an output there is nothing to draw the watermark into.
  if (!outputFramebuffer_) return;
  platform::gl::ScopedAdditiveBlending blending;
  loadLogo();
  glActiveTexture(GL_TEXTURE2);
  // After loadLogo the name is 0 or a texture; a failed load leaves 0 bound.
  glBindTexture(GL_TEXTURE_2D, GLuint(std::max(watermarkTexture_, 0)));
  // The input sampler is pointed at unit 2, where the watermark texture was just bound.
  glUniform1i(inputTextureUniform_, 2);
  drawQuad(watermarkVertices_, platform::gl::textureCoordinatesForRotation(platform::gl::kNoRotation));
}
