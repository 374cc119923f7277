#pragma once
// The stream's last filter: mirrors the front camera's picture back (while it holds the front
// position) and draws the watermark "l_watermark.png" in the bottom right corner with additive
// blending. The preview is taken before this filter, so it shows neither.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/glaze_sized_filter.h"

// A picture of the application's resources as premultiplied BGRA rows (cairo's own layout on
// this machine), packed; empty (logged) when it cannot be read.
struct GlazeWatermarkImage {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
};
GlazeWatermarkImage glazeLoadWatermark(const std::string& imageName);
// Where the watermark goes in a picture of that size: (x0, x1, y0, y1) in normalised
// coordinates, y = -1 at the top.
void glazeWatermarkBox(const platform::gl::Size& videoSize, float box[4]);

class GlazeLogoFilter : public GlazeSizedFilter {
 public:
  explicit GlazeLogoFilter(platform::gl::Size videoSize);
  ~GlazeLogoFilter() override;

  void endProcessing() override {}
  void recalculateViewGeometry() override;

  void setImageFillMode(int mode);
  int imageFillMode() const { return fillMode_; }
  // Capture-device position: 1 back, 2 front; takes effect with the next frame.
  void setCameraPosition(long position);
  long cameraPosition() const { return cameraPosition_.load(); }

  void loadLogo();
  // The GL texture of the named image of the application's resources; 0 (logged) without one.
  GLuint setupWatermarkTexture(const std::string& imageName);

  const float* imageVertices() const { return imageVertices_; }
  const float* watermarkVertices() const { return watermarkVertices_; }
  GLint watermarkTexture() const { return watermarkTexture_; }

 protected:
  void renderToTexture(const float vertices[8], const float textureCoordinates[8]) override;

 private:
  float imageVertices_[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  float watermarkVertices_[8];
  GLint watermarkTexture_ = -1;
  std::atomic<long> cameraPosition_{1};
  int fillMode_ = 1;
};
