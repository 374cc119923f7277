/*
 * Receives each picture of the GL image chain as a locked framebuffer, renders it at the stream's
 * size into a pooled pixel buffer, and passes that buffer to the C callback with the time since
 * the first frame. setInputFramebuffer takes and keeps one lock on the incoming framebuffer.
 * newFrameReadyAtTime consumes that framebuffer, drops repeated times, and draws and reads back on
 * the shared context's queue. Pictures that are unturned and already of the stream's size skip the
 * drawing pass.
 */
#include "engine/gpu/glaze_buffer_output.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/gl/context.h"
#include "platform/gl/image_filter.h"
#include "platform/gl/pixel_transfer.h"

using platform::gl::Context;
using platform::media::MediaTime;

MediaTime glazeElapsed(const MediaTime& from, const MediaTime& to) {
  if (!from.isValid() || !to.isValid()) return MediaTime::invalid();
  const int32_t scale = std::max(from.timescale, to.timescale);
  return MediaTime::make(to.convertScale(scale).value - from.convertScale(scale).value, scale);
}

namespace {

// Compares the two rationals by cross-multiplying in 128 bits. For example, 1/30 and 20/600 are
// equal (600 = 600) without rounding either one to a common scale.
bool sameTime(const MediaTime& a, const MediaTime& b) {
  return __int128(a.value) * b.timescale == __int128(b.value) * a.timescale;
}

}  // namespace

// The buffer stays BGRA unless another format is asked for, the packer accepts the size and the
// packer is ready. Otherwise the packer is dropped and the read-back path is used.
GlazeBufferOutput::GlazeBufferOutput(platform::gl::Size videoSize, platform::media::PixelFormat format)
    : videoSize_(videoSize), format_(platform::media::PixelFormat::BGRA) {
  if (format != platform::media::PixelFormat::BGRA &&
      platform::gl::NV12Packer::canPack(int(videoSize.width), int(videoSize.height))) {
    packer_ = std::make_unique<platform::gl::NV12Packer>();
    if (packer_->ready()) format_ = platform::media::PixelFormat::NV12VideoRange;
    else packer_.reset();
  }
  Context::shared().runSync([&] {
    // Textures come from pixel-buffer planes here, so the pass-through program serves; the
    // read-back gives the buffer its BGRA byte order.
    const char* fragment = Context::supportsPlaneTextures() ? platform::gl::kPassthroughFragmentShader
                                                            : platform::gl::kColorSwizzlingFragmentShader;
    binding_.bind(platform::gl::kStandardVertexShader, fragment);
  });
}

// The framebuffer objects are deleted and the held input is unlocked on the context queue. The
// input is moved out first, so the member is empty afterwards.
GlazeBufferOutput::~GlazeBufferOutput() {
  destroyDataFBO();
  packer_.reset();
  if (firstInputFramebuffer_) {
    auto framebuffer = std::move(firstInputFramebuffer_);
    Context::shared().runSync([&] { framebuffer->unlock(); });
  }
}

void GlazeBufferOutput::setupCallBack(GlazeImageCallback callback, void* object) {
  callback_ = callback;
  object_ = object;
  startTime_ = MediaTime::invalid();
  previousFrameTime_ = MediaTime::invalid();
  hasPrevious_ = false;
}

// Holds exactly one lock on the current input. Handing over the same framebuffer again changes
// nothing, and a new one releases the old one's lock.
void GlazeBufferOutput::setInputFramebuffer(const platform::gl::FramebufferPtr& framebuffer, int) {
  if (firstInputFramebuffer_ == framebuffer) return;
  if (firstInputFramebuffer_) firstInputFramebuffer_->unlock();
  firstInputFramebuffer_ = framebuffer;
  if (firstInputFramebuffer_) firstInputFramebuffer_->lock();
}

void GlazeBufferOutput::newFrameReadyAtTime(const MediaTime& time, int) {
  // The input is taken out of the member, so each framebuffer is rendered at most once and its
  // lock is released on every path below.
  auto input = std::move(firstInputFramebuffer_);
  // An invalid time is dropped, and so is a repeat of the last rendered frame's time.
  const bool fresh = time.isValid() && !(hasPrevious_ && sameTime(time, previousFrameTime_));
  if (!fresh || !input) {
    if (input) input->unlock();
    return;
  }
  // The time base starts at the first fresh frame, even when no callback is installed yet.
  if (!startTime_.isValid()) startTime_ = time;
  if (!callback_) {
    input->unlock();
    return;
  }
  Context::shared().runSync([&] {
    Context::shared().useAsCurrent();
    frameTime_ = time;
    // The callback gets the buffer only if drawing and read-back succeeded. The time still counts
    // as previous when they fail, so a later frame with that same time is dropped.
    if (renderAtInternalSizeUsingFramebuffer(input))
      callback_(object_, renderTarget_.get(), glazeElapsed(startTime_, time));
    previousFrameTime_ = time;
    hasPrevious_ = true;
  });
  input->unlock();
}

void GlazeBufferOutput::createRenderTarget() {
  renderTarget_ = glazeNextStreamPicture(renderPool_, int(videoSize_.width), int(videoSize_.height), format_);
}

void glazeTagStreamPicture(platform::media::PixelBuffer& picture) {
  picture.setAttachment("ColorPrimaries", "ITU_R_709_2");
  picture.setColorMatrix(platform::media::YCbCrMatrix::ITU_R_601);
  picture.setAttachment("TransferFunction", "ITU_R_709_2");
}

platform::media::PixelBufferRef glazeNextStreamPicture(std::unique_ptr<platform::media::PixelBufferPool>& pool,
                                                       int width, int height, platform::media::PixelFormat format) {
  // A few spare buffers: one being written, one or two with the encoders.
  if (!pool) pool = std::make_unique<platform::media::PixelBufferPool>(width, height, format, 4);
  auto picture = pool->acquire();
  if (picture) glazeTagStreamPicture(*picture);
  return picture;
}

void GlazeBufferOutput::createDataFBO() {
  const int width = int(videoSize_.width), height = int(videoSize_.height);
  glActiveTexture(GL_TEXTURE1);
  glGenFramebuffers(1, &movieFramebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, movieFramebuffer_);
  // The colour target is an RGBA texture of the stream's size. It is allocated without data and
  // attached to the new framebuffer.
  glGenTextures(1, &renderTexture_);
  glBindTexture(GL_TEXTURE_2D, renderTexture_);
  platform::gl::applyTextureOptions();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, renderTexture_, 0);
  glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

void GlazeBufferOutput::destroyDataFBO() {
  if (!movieFramebuffer_ && !renderTexture_) return;
  // The names are copied and the members zeroed before deleting, so setFilterFBO makes a new
  // framebuffer on next use. The current buffer is released as well.
  GLuint framebuffer = movieFramebuffer_, texture = renderTexture_;
  movieFramebuffer_ = renderTexture_ = 0;
  Context::shared().runSync([&] {
    Context::shared().useAsCurrent();
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
  });
  renderTarget_.reset();
}

void GlazeBufferOutput::setFilterFBO() {
  if (!movieFramebuffer_) createDataFBO();
  glBindFramebuffer(GL_FRAMEBUFFER, movieFramebuffer_);
  glViewport(0, 0, int(videoSize_.width), int(videoSize_.height));
}

bool GlazeBufferOutput::renderAtInternalSizeUsingFramebuffer(const platform::gl::FramebufferPtr& input) {
  if (!binding_.program) return false;
  createRenderTarget();
  if (!renderTarget_) return false;
  // Example: a 1280×720 input with no rotation, for a 1280×720 stream, is used as it is. A
  // 720×1280 input, or any rotation, is first drawn into the own framebuffer at the stream's size.
  const bool unchanged = inputRotation_ == platform::gl::kNoRotation && input->width() == int(videoSize_.width) &&
                         input->height() == int(videoSize_.height);
  if (packer_) {
    // The packing pass samples the picture: an unturned input of our size is packed as it is.
    GLuint picture = input->texture();
    if (!unchanged) {
      drawIntoDataFBO(input);
      picture = renderTexture_;
    }
    if (!packer_->pack(picture, *renderTarget_)) {
      platform::logf("[GlazeBufferOutput] picture could not be read back; frame dropped");
      return false;
    }
    return true;
  }
  if (unchanged) {
    // Drawing the input unchanged into a framebuffer of our own would only add a pass before the
    // read-back: read the input itself.
    input->activate();
  } else {
    drawIntoDataFBO(input);
  }
  // No shared memory with the GPU here: copy the picture into the one pixel buffer (the read
  // waits for the drawing itself; no finish is needed before it).
  if (!platform::gl::readFramebufferIntoBGRA(*renderTarget_)) {
    platform::logf("[GlazeBufferOutput] picture could not be read back; frame dropped");
    return false;
  }
  return true;
}

void GlazeBufferOutput::drawIntoDataFBO(const platform::gl::FramebufferPtr& input) {
  setFilterFBO();
  Context::shared().setActiveProgram(binding_.program);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Unit 4 must match the value given to the inputTexture uniform below.
  glActiveTexture(GL_TEXTURE4);
  // The flag says whether the input already has the stream's size and its rotation does not swap
  // width and height.
  platform::gl::bindInputTexture(input->texture(), input->width() == int(videoSize_.width) &&
                                                      input->height() == int(videoSize_.height) &&
                                                      !platform::gl::rotationSwapsWidthAndHeight(inputRotation_));
  glUniform1i(binding_.inputTexture, 4);
  glVertexAttribPointer(binding_.position, 2, GL_FLOAT, GL_FALSE, 0, platform::gl::kFullQuadVertices);
  glVertexAttribPointer(binding_.textureCoordinate, 2, GL_FLOAT, GL_FALSE, 0,
                        platform::gl::textureCoordinatesForRotation(inputRotation_));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
