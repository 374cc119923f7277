#pragma once
// The end of the stream's chain: renders each picture into one pixel buffer of the stream's size
// and hands it to a C callback, on the context queue, synchronously. The buffer is BGRA, or
// video-range NV12 packed on the GPU when asked for and the size allows it (a width that is a
// multiple of 4, an even height), which is what the encoder takes without converting.
//
// This machine's GL cannot render into the pixel buffer's memory, so the picture is rendered
// into a framebuffer and read back into the buffer (one copy per frame). The buffer is written
// under its write lock and only before the callback: a consumer that reads it during the
// callback (the encoder copies before it returns) never sees a half-written picture.

#include <memory>
#include <mutex>

#include "platform/gl/image_chain.h"
#include "platform/gl/image_filter.h"
#include "platform/gl/nv12_packer.h"
#include "platform/gl/program.h"
#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

using GlazeImageCallback = void (*)(void* object, platform::media::PixelBuffer* buffer,
                                    platform::media::MediaTime elapsed);

class GlazeBufferOutput : public platform::gl::ImageInput {
 public:
  explicit GlazeBufferOutput(platform::gl::Size videoSize,
                             platform::media::PixelFormat format = platform::media::PixelFormat::BGRA);
  ~GlazeBufferOutput() override;

  // Installs the callback and starts a new time base: the next valid frame time is elapsed 0.
  void setupCallBack(GlazeImageCallback callback, void* object);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  platform::media::PixelBufferRef renderTarget() const { return renderTarget_; }
  // The time the picture being handed to the callback carries from its source (the callback
  // itself gets the time since the first one); meaningful while the callback runs.
  const platform::media::MediaTime& frameTime() const { return frameTime_; }

  // ImageInput
  void newFrameReadyAtTime(const platform::media::MediaTime& time, int textureIndex) override;
  void setInputFramebuffer(const platform::gl::FramebufferPtr& framebuffer, int textureIndex) override;
  int nextAvailableTextureIndex() override { return 0; }
  void setInputSize(const platform::gl::Size&, int) override {}
  void setInputRotation(int rotation, int) override { inputRotation_ = rotation; }
  platform::gl::Size maximumOutputSize() override { return videoSize_; }
  void endProcessing() override {}
  bool shouldIgnoreUpdatesToThisTarget() override { return false; }
  bool wantsMonochromeInput() override { return false; }

 private:
  void createRenderTarget();
  void createDataFBO();
  void drawIntoDataFBO(const platform::gl::FramebufferPtr& input);
  void destroyDataFBO();
  void setFilterFBO();
  bool renderAtInternalSizeUsingFramebuffer(const platform::gl::FramebufferPtr& input);

  platform::gl::Size videoSize_;
  platform::media::PixelFormat format_;
  std::unique_ptr<platform::gl::NV12Packer> packer_;
  bool enabled_ = true;
  GlazeImageCallback callback_ = nullptr;
  void* object_ = nullptr;
  platform::media::MediaTime startTime_;
  platform::media::MediaTime previousFrameTime_;
  platform::media::MediaTime frameTime_;
  bool hasPrevious_ = false;
  int inputRotation_ = 0;
  platform::gl::ShaderBinding binding_;
  GLuint movieFramebuffer_ = 0;
  GLuint renderTexture_ = 0;
  std::unique_ptr<platform::media::PixelBufferPool> renderPool_;
  platform::media::PixelBufferRef renderTarget_;  // this frame's, from renderPool_
  platform::gl::FramebufferPtr firstInputFramebuffer_;
};

// Tags a picture for the stream as the encoder expects: BT.709 primaries and transfer, BT.601
// matrix (the one the NV12 is packed with).
void glazeTagStreamPicture(platform::media::PixelBuffer& picture);

// The next stream picture from a chain's pool (made on first use), tagged. The encoders hold
// the pictures they were handed until they have read them: the pool gives out another buffer
// meanwhile, so the chain never waits for them nor writes over a picture still to be encoded.
platform::media::PixelBufferRef glazeNextStreamPicture(std::unique_ptr<platform::media::PixelBufferPool>& pool,
                                                       int width, int height, platform::media::PixelFormat format);

// Elapsed media time to - from, in the finer of the two timescales; invalid if either is.
platform::media::MediaTime glazeElapsed(const platform::media::MediaTime& from,
                                        const platform::media::MediaTime& to);
