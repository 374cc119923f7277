#pragma once
// The preview: the last stage of the chain that shows the picture. There is no screen here, so
// it draws into a framebuffer of its own, of the view's size, with the fill mode applied, and can
// give that picture as a BGRA pixel buffer to whatever shows it (the UI layer, a PNG writer).
// It draws only while it is shown, and at most at the display's rate: a preview nobody sees
// costs a full pass per frame for nothing. A chain that runs on the CPU hands it pictures it
// drew itself (wantsPicture, presentPicture); the preview then never touches GL.
// Each picture drawn on the GPU is read back on the drawing thread and handed over whole (two
// buffers, the published one swapped atomically): whoever shows it never waits for the GL
// thread, which a loaded machine may keep from running for seconds.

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

  // The last picture drawn, as BGRA with row 0 the top row; null before the first frame. Any
  // thread; it never waits for the drawing one. Only read it: it is the preview's own.
  platform::media::PixelBufferRef snapshot() const { return picture_.load(); }
  uint64_t framesDrawn() const { return frames_.load(); }
  // Every frame that reached the preview, drawn or not.
  uint64_t framesReceived() const { return received_.load(); }

  // Whether a view shows the picture (a new preview is shown); frames that arrive while it is
  // not are let go undrawn.
  void setShown(bool shown) { shown_.store(shown); }
  bool shown() const { return shown_.load(); }
  // The display's refresh rate: frames closer together than one refresh are not drawn.
  static constexpr double kDisplayFrameRate = 60.0;

  // The CPU chain's way in. Counts a frame as received and answers whether one of this time and
  // input size is to be drawn, with the size and fill mode to draw it in.
  bool wantsPicture(const MediaTime& time, const Size& input, Size* view, int* fillMode);
  // The drawn picture: BGRA of the view's size, row 0 at the top; kept as it is for snapshots.
  void presentPicture(platform::media::PixelBufferRef picture, const MediaTime& time);

  // ImageInput
  void newFrameReadyAtTime(const MediaTime& time, int textureIndex) override;
  void setInputFramebuffer(const FramebufferPtr& framebuffer, int textureIndex) override;
  void setInputSize(const Size& size, int textureIndex) override;
  void setInputRotation(int rotation, int textureIndex) override;

 protected:
  // After each picture drawn, on the drawing thread.
  virtual void pictureDrawn() {}

 private:
  void recalculateViewGeometry();
  Size viewSize() const;
  bool dueAt(const MediaTime& time) const;
  // On the drawing thread: reads the framebuffer just drawn and publishes it.
  void publishDisplay();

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
  std::atomic<uint64_t> received_{0};
  std::atomic<bool> shown_{true};
  MediaTime lastDrawn_ = MediaTime::invalid();
  // The geometry is set from any thread and read by the drawing one; never held while drawing.
  mutable std::mutex geometryMutex_;
  std::atomic<platform::media::PixelBufferRef> picture_;
  // The buffer published before the last one, filled again once no reader holds it (drawing
  // thread only).
  platform::media::PixelBufferRef spare_;
};

// Quad of a picture of `picture` size shown in `view` size with a fill mode: full frame for
// stretch, centred and shrunk to fit, or centred and enlarged to fill (the overflow is cut).
void fillModeVertices(int mode, const Size& picture, const Size& view, float vertices[8]);

}  // namespace platform::gl
