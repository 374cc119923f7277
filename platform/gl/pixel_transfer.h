#pragma once
// Moving pictures between pixel buffers and the GPU. Both directions copy: this machine's Mesa
// cannot import CPU memory (no dma-buf import), so a plane becomes a texture through
// glTexSubImage2D and a rendered picture comes back through glReadPixels (context queue only).

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "platform/media/pixel_buffer.h"

namespace platform::gl {

// A texture filled from one plane of a pixel buffer. The texture is kept and refilled while
// the plane's size and format stay the same, so a stream of frames allocates nothing.
class PlaneTexture {
 public:
  PlaneTexture() = default;
  ~PlaneTexture();
  PlaneTexture(const PlaneTexture&) = delete;
  PlaneTexture& operator=(const PlaneTexture&) = delete;

  // format: GL_LUMINANCE (1 byte a sample), GL_LUMINANCE_ALPHA (2) or GL_RGBA / BGRA data (4;
  // BGRA planes are swizzled when the GL cannot take BGRA). Binds the texture to the active unit.
  bool upload(const platform::media::PixelBuffer& buffer, size_t plane, GLenum format);
  GLuint name() const { return texture_; }

 private:
  GLuint texture_ = 0;
  int width_ = 0, height_ = 0;
  GLenum format_ = 0;
  std::vector<uint8_t> scratch_;
};

// Reads the bound framebuffer's (0, 0, width, height) into a BGRA pixel buffer; row 0 of the
// buffer is y = -1 of the picture, its top row. The buffer is locked for writing meanwhile.
bool readFramebufferIntoBGRA(platform::media::PixelBuffer& buffer);

// True when the context reads RGBA as BGRA bytes directly (GL_EXT_read_format_bgra).
bool canReadBGRA();
// True when textures (and so framebuffers) can be stored as BGRA (GL_EXT_texture_format_BGRA8888).
bool canStoreBGRA();

}  // namespace platform::gl
