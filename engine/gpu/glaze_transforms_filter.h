#pragma once
// Crops and scales the camera picture to the stream's fixed size, keeping its aspect ratio:
// the picture is centred and what overflows in one direction is cut off.

#include "engine/gpu/glaze_sized_filter.h"

// The quad that crops and scales a picture of `input` size into an output of `videoSize`.
void glazeCropVertices(const platform::gl::Size& videoSize, const platform::gl::Size& input, float vertices[8]);

class GlazeTransformsFilter : public GlazeSizedFilter {
 public:
  explicit GlazeTransformsFilter(platform::gl::Size videoSize) : GlazeSizedFilter(videoSize) {}

  void recalculateViewGeometry() override;
  const float* imageVertices() const { return imageVertices_; }

 protected:
  void renderToTexture(const float vertices[8], const float textureCoordinates[8]) override;

 private:
  float imageVertices_[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
};
