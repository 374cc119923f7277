#pragma once
// A still picture as the head of a chain: a BGRA pixel buffer uploaded into a framebuffer and
// handed to the targets like any other frame (pictures, test patterns, benchmarks).

#include "platform/gl/image_chain.h"
#include "platform/gl/pixel_transfer.h"
#include "platform/gl/program.h"

namespace platform::gl {

class PixelBufferInput : public ImageOutput {
 public:
  PixelBufferInput();
  ~PixelBufferInput() override;

  // Uploads the picture and runs it through the targets at `time` (synchronous on the queue).
  // False for a buffer that is not BGRA or cannot be uploaded.
  bool processPixelBuffer(const platform::media::PixelBuffer& picture, const MediaTime& time,
                          int rotation = kNoRotation);

 private:
  PlaneTexture texture_;
  std::shared_ptr<Program> program_;
};

}  // namespace platform::gl
