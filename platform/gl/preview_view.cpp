/*
 * Draws the preview either on the GPU or from pictures a CPU chain drew, and publishes each result
 * as a BGRA snapshot. Setters on any thread change the view size, fill mode, input size and
 * rotation under geometryMutex_, recomputing the quad through fillModeVertices. On the GL path,
 * setInputFramebuffer locks the input, and newFrameReadyAtTime draws it into a display framebuffer
 * of the view's size, releases it and reads the display back through publishDisplay. On the CPU
 * path, wantsPicture decides and presentPicture stores the finished picture. Both paths share the
 * frame counters, lastDrawn_ for rate limiting, and the atomically swapped picture_.
 */
#include "platform/gl/preview_view.h"

#include <algorithm>

#include "platform/gl/context.h"
#include "platform/gl/image_filter.h"
#include "platform/gl/pixel_transfer.h"

namespace platform::gl {

// Scales the unit quad by picture size times the chosen scale over view size; any other mode, or
// an empty size, leaves the full quad at ±1. Example: a 1920x1080 picture in a 1080x1080 view fits
// at min(0.5625, 1) = 0.5625, giving sx = 1 and sy = 0.5625, bars above and below; fill takes
// scale 1, giving sx ≈ 1.78 and sy = 1, so the sides fall outside clip space.
void fillModeVertices(int mode, const Size& picture, const Size& view, float vertices[8]) {
  double sx = 1.0, sy = 1.0;
  if ((mode == kFillFit || mode == kFillFill) && !picture.empty() && !view.empty()) {
    const double fit = std::min(view.width / picture.width, view.height / picture.height);
    const double fill = std::max(view.width / picture.width, view.height / picture.height);
    const double scale = mode == kFillFit ? fit : fill;
    sx = picture.width * scale / view.width;
    sy = picture.height * scale / view.height;
  }
  const float x = float(sx), y = float(sy);
  const float quad[8] = {-x, -y, x, -y, -x, y, x, y};
  std::copy(quad, quad + 8, vertices);
}

// Nothing of GL here: a preview fed by the CPU chain must not bring the context up. The program
// is made with the first GL frame.
PreviewView::PreviewView(int width, int height) : viewWidth_(width), viewHeight_(height) {}

// The framebuffers are moved out first and their unlocks run inside Context::shared().runSync,
// only when one was held, so a preview fed only by the CPU chain never touches the context here.
PreviewView::~PreviewView() {
  auto input = std::move(input_);
  auto display = std::move(display_);
  if (input || display)
    Context::shared().runSync([&] {
      if (input) input->unlock();
      if (display) display->unlock();
    });
}

void PreviewView::setViewSize(int width, int height) {
  std::lock_guard guard(geometryMutex_);
  viewWidth_ = width;
  viewHeight_ = height;
  recalculateViewGeometry();
}

void PreviewView::setImageFillMode(int mode) {
  std::lock_guard guard(geometryMutex_);
  fillMode_ = mode;
  recalculateViewGeometry();
}

Size PreviewView::viewSize() const {
  if (viewWidth_ > 0 && viewHeight_ > 0) return {double(viewWidth_), double(viewHeight_)};
  return inputSize_;
}

void PreviewView::recalculateViewGeometry() { fillModeVertices(fillMode_, inputSize_, viewSize(), vertices_); }

void PreviewView::setInputFramebuffer(const FramebufferPtr& framebuffer, int) {
  if (input_ == framebuffer) return;
  if (input_) input_->unlock();
  input_ = framebuffer;
  if (input_) input_->lock();
}

// The size is stored already turned by the current rotation, so setInputRotation must come first
// for a new rotation to count; setInputRotation itself recomputes nothing.
void PreviewView::setInputSize(const Size& size, int) {
  std::lock_guard guard(geometryMutex_);
  Size rotated = rotationSwapsWidthAndHeight(inputRotation_) ? Size{size.height, size.width} : size;
  if (rotated == inputSize_) return;
  inputSize_ = rotated;
  recalculateViewGeometry();
}

void PreviewView::setInputRotation(int rotation, int) {
  std::lock_guard guard(geometryMutex_);
  inputRotation_ = rotation;
}

// An invalid time, no frame drawn yet, or a time before the last drawn one always draws. At 60 Hz
// the gap must be at least 0.015 s, so a 60 fps stream (0.0167 s apart) is drawn every frame and a
// 120 fps one (0.0083 s) every other frame.
bool PreviewView::dueAt(const MediaTime& time) const {
  if (!time.isValid() || !lastDrawn_.isValid()) return true;
  const double since = time.seconds() - lastDrawn_.seconds();
  // A little slack so that frames at exactly the display's rate are all drawn.
  return since < 0 || since >= 0.9 / kDisplayFrameRate;
}

bool PreviewView::wantsPicture(const MediaTime& time, const Size& input, Size* view, int* fillMode) {
  ++received_;
  std::lock_guard guard(geometryMutex_);
  if (input != inputSize_) {
    inputSize_ = input;
    recalculateViewGeometry();
  }
  const Size size = viewSize();
  if (size.empty() || !shown_.load() || !dueAt(time)) return false;
  if (view) *view = size;
  if (fillMode) *fillMode = fillMode_;
  return true;
}

void PreviewView::presentPicture(platform::media::PixelBufferRef picture, const MediaTime& time) {
  if (!picture) return;
  {
    std::lock_guard guard(geometryMutex_);
    lastDrawn_ = time;
  }
  picture_.store(std::move(picture));
  ++frames_;
  pictureDrawn();
}

// The program is built on the first GL frame; if binding fails it stays null, the frame is
// released undrawn and binding is tried again with the next one.
void PreviewView::newFrameReadyAtTime(const MediaTime& time, int) {
  if (!input_) return;
  ++received_;
  if (!program_) {
    ShaderBinding binding;
    if (binding.bind(kStandardVertexShader, kPassthroughFragmentShader)) {
      program_ = binding.program;
      positionAttribute_ = binding.position;
      textureCoordinateAttribute_ = binding.textureCoordinate;
      inputTextureUniform_ = binding.inputTexture;
    }
  }
  // Geometry and rotation are copied under the lock, which is dropped before any GL call so
  // setters on other threads never wait for a draw.
  std::unique_lock geometry(geometryMutex_);
  const Size size = viewSize();
  if (!program_ || size.empty() || !shown_.load() || !dueAt(time)) {
    geometry.unlock();
    input_->unlock();
    input_.reset();
    return;
  }
  lastDrawn_ = time;
  float vertices[8];
  std::copy(vertices_, vertices_ + 8, vertices);
  const int rotation = inputRotation_;
  geometry.unlock();
  Context& context = Context::shared();
  if (!display_ || display_->size() != size) {
    if (display_) display_->unlock();
    display_ = context.framebufferCache().fetch(int(size.width), int(size.height));
  }
  context.setActiveProgram(program_);
  display_->activate();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE4);
  bindInputTexture(input_->texture(), isFullQuad(vertices) && input_->size() == size &&
                                          !rotationSwapsWidthAndHeight(rotation));
  glUniform1i(inputTextureUniform_, 4);
  glVertexAttribPointer(positionAttribute_, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glVertexAttribPointer(textureCoordinateAttribute_, 2, GL_FLOAT, GL_FALSE, 0,
                        textureCoordinatesForRotation(rotation));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  input_->unlock();
  input_.reset();
  publishDisplay();
  ++frames_;
  pictureDrawn();
}

void PreviewView::publishDisplay() {
  using platform::media::PixelBuffer;
  // A reader that still holds the spare (it took it before the last swap) keeps it: a new one.
  auto picture = std::move(spare_);
  // A use_count above 1 means a reader still holds the old spare, so it is left to that reader and
  // a fresh buffer is made; a size change also forces one. If the read-back fails, the spare is
  // dropped and the published picture stays.
  if (!picture || picture.use_count() != 1 || picture->width() != display_->width() ||
      picture->height() != display_->height())
    picture = PixelBuffer::create(display_->width(), display_->height(), platform::media::PixelFormat::BGRA);
  if (!picture || !readFramebufferIntoBGRA(*picture)) return;
  spare_ = picture_.exchange(std::move(picture));
}

}  // namespace platform::gl
