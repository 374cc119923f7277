#pragma once
// The preview: the last stage of the chain that shows the picture. There is no screen here, so
// it draws into a framebuffer of its own, of the view's size, with the fill mode applied, and can
// give that picture as a BGRA pixel buffer to whatever shows it (the UI layer, a PNG writer).

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/gl/image_chain.h"
#include "platform/gl/program.h"
#include "platform/media/pixel_buffer.h"

namespace platform::gl {

class PreviewView : public ImageInput {
 public:
  // A view of 0 x 0 takes the size of its input.
  explicit PreviewView(int width = 0, int height = 0);
  ~PreviewView() override;

  void setViewSize(int width, int height);
  // Stores the fill mode and recomputes the geometry at once (synchronous on the queue).
  void setImageFillMode(int mode);
  int fillMode() const { return fillMode_; }

  // The last picture drawn, as BGRA with row 0 the top row; null before the first frame.
  platform::media::PixelBufferRef snapshot();
  uint64_t framesDrawn() const { return frames_.load(); }

  // ImageInput
  void newFrameReadyAtTime(const MediaTime& time, int textureIndex) override;
  void setInputFramebuffer(const FramebufferPtr& framebuffer, int textureIndex) override;
  void setInputSize(const Size& size, int textureIndex) override;
  void setInputRotation(int rotation, int textureIndex) override;

 private:
  void recalculateViewGeometry();
  Size viewSize() const;

  std::shared_ptr<Program> program_;
  GLuint positionAttribute_ = 0, textureCoordinateAttribute_ = 1;
  GLint inputTextureUniform_ = -1;
  FramebufferPtr input_;
  FramebufferPtr display_;
  Size inputSize_;
  int inputRotation_ = kNoRotation;
  int viewWidth_, viewHeight_;
  int fillMode_ = kFillFit;
  float vertices_[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  std::atomic<uint64_t> frames_{0};
};

// Quad of a picture of `picture` size shown in `view` size with a fill mode: full frame for
// stretch, centred and shrunk to fit, or centred and enlarged to fill (the overflow is cut).
void fillModeVertices(int mode, const Size& picture, const Size& view, float vertices[8]);

}  // namespace platform::gl
