#pragma once
// A filter whose output has the stream's fixed size whatever its input, and whose geometry
// follows the input's size (taken as height x width for the quarter-turn rotations).

#include "platform/gl/image_filter.h"

class GlazeSizedFilter : public platform::gl::ImageFilter {
 public:
  explicit GlazeSizedFilter(platform::gl::Size videoSize) : videoSize_(videoSize) {}

  platform::gl::Size sizeOfFBO() override { return videoSize_; }
  // Synchronous on the context queue; recalculates the geometry when the size changed.
  void setInputSize(const platform::gl::Size& size, int textureIndex) override;
  virtual void recalculateViewGeometry() = 0;

 protected:
  platform::gl::Size videoSize_;
};

// The fitted size of an input in an output of W x H: the output's height (landscape output) or
// width (portrait or square output) with the input's aspect.
struct GlazeFittedSize {
  double fw, fh;
};
GlazeFittedSize glazeFittedSize(const platform::gl::Size& output, const platform::gl::Size& input);
