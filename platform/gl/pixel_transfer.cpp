/*
 * Moves pixels between pixel buffers and GL: uploads one plane into a reusable texture by the
 * fastest path the driver's extensions allow, and reads the bound framebuffer back into a BGRA
 * buffer. Extension support is probed once and shared by both directions and the exported
 * can-queries.
 */
#include "platform/gl/pixel_transfer.h"

#include <GLES2/gl2ext.h>

#include <cstring>
#include <string>

#include "platform/base/log.h"
#include "platform/gl/context.h"
#include "platform/gl/framebuffer.h"

namespace platform::gl {
namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;

struct Extensions {
  bool bgraTexture = false;
  bool unpackSubimage = false;
  bool readBGRA = false;
};

const Extensions& extensions() {
  // Probed once on first use, which needs a current context for glGetString; a null answer leaves
  // all three false.
  static const Extensions found = [] {
    Extensions e;
    const char* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::string all = text ? text : "";
    auto has = [&](const char* name) { return all.find(name) != std::string::npos; };
    e.bgraTexture = has("GL_EXT_texture_format_BGRA8888");
    e.unpackSubimage = has("GL_EXT_unpack_subimage");
    e.readBGRA = has("GL_EXT_read_format_bgra");
    return e;
  }();
  return found;
}

int bytesPerSample(GLenum format) {
  switch (format) {
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    // Any other format counts as four bytes a sample.
    default: return 4;
  }
}

}  // namespace

PlaneTexture::~PlaneTexture() {
  if (!texture_) return;
  GLuint name = texture_;
  // The name is captured by value because the object is gone by the time a posted release runs;
  // off the queue the deletion is posted rather than waited for.
  auto release = [name] {
    Context::shared().useAsCurrent();
    glDeleteTextures(1, &name);
  };
  if (Context::shared().isOnQueue()) release();
  else Context::shared().runAsync(release);
}

bool PlaneTexture::upload(const PixelBuffer& buffer, size_t plane, GLenum format) {
  const uint8_t* data = buffer.planeData(plane);
  if (!data) return false;
  const int width = buffer.planeWidth(plane);
  const int height = buffer.planeHeight(plane);
  const int sample = bytesPerSample(format);
  const size_t stride = buffer.bytesPerRow(plane);
  const size_t tight = size_t(width) * size_t(sample);
  // Rejects empty planes and rows shorter than their samples; a longer stride is allowed.
  if (width <= 0 || height <= 0 || stride < tight) return false;

  const bool bgra = sample == 4 && buffer.format() == PixelFormat::BGRA;
  GLenum uploadFormat = format;
  GLenum internalFormat = format;
  // BGRA data is stored as BGRA when the driver supports it; otherwise it is stored as `format`
  // and swizzled below.
  if (bgra && extensions().bgraTexture) uploadFormat = internalFormat = GL_BGRA_EXT;

  if (!texture_) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  // Storage is reallocated only when size or format changes; otherwise the existing texture is
  // updated in place.
  if (width != width_ || height != height_ || internalFormat != format_) {
    applyTextureOptions();
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, uploadFormat,
                 GL_UNSIGNED_BYTE, nullptr);
    width_ = width;
    height_ = height;
    format_ = internalFormat;
  }
  // Alignment 1 lets tight rows of any width upload, such as a one-byte luminance plane 1918 wide.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool swizzle = bgra && uploadFormat != GL_BGRA_EXT;
  if (!swizzle && stride == tight) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, uploadFormat, GL_UNSIGNED_BYTE, data);
  } else if (!swizzle && extensions().unpackSubimage) {
    // Row length is in samples: a 1920-wide BGRA plane with 7744-byte rows gives 1936.
    glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, GLint(stride / size_t(sample)));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, uploadFormat, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH_EXT, 0);
  } else {
    // The fallback packs rows tight into scratch_, swapping bytes 0 and 2 of each pixel when BGRA
    // data goes into an RGBA texture.
    scratch_.resize(tight * size_t(height));
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = data + size_t(y) * stride;
      uint8_t* dst = scratch_.data() + size_t(y) * tight;
      if (!swizzle) {
        std::memcpy(dst, src, tight);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        dst[4 * x + 0] = src[4 * x + 2];
        dst[4 * x + 1] = src[4 * x + 1];
        dst[4 * x + 2] = src[4 * x + 0];
        dst[4 * x + 3] = src[4 * x + 3];
      }
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, uploadFormat, GL_UNSIGNED_BYTE,
                    scratch_.data());
  }
  return true;
}

bool canReadBGRA() { return extensions().readBGRA; }
bool canStoreBGRA() { return extensions().bgraTexture; }

bool readFramebufferIntoBGRA(PixelBuffer& buffer) {
  if (buffer.format() != PixelFormat::BGRA) return false;
  if (!buffer.lock(platform::media::LockMode::ReadWrite)) {
    logf("[gl] pixel buffer stayed locked; picture not read back");
    return false;
  }
  const int width = buffer.width(), height = buffer.height();
  uint8_t* data = buffer.planeData(0);
  const size_t stride = buffer.bytesPerRow(0);
  const size_t tight = size_t(width) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Without the BGRA read format, RGBA is read and red and blue are swapped in place afterwards.
  const GLenum format = canReadBGRA() ? GL_BGRA_EXT : GL_RGBA;
  // Earlier errors are drained so the final check covers only this read.
  while (glGetError() != GL_NO_ERROR) {
  }
  bool ok = true;
  if (stride == tight) {
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
  } else {
    // Padded rows: read tightly packed, then spread the rows out.
    std::vector<uint8_t> rows(tight * size_t(height));
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < height; ++y)
      std::memcpy(data + size_t(y) * stride, rows.data() + size_t(y) * tight, tight);
  }
  if (format == GL_RGBA) {
    for (int y = 0; y < height; ++y) {
      uint8_t* row = data + size_t(y) * stride;
      for (int x = 0; x < width; ++x) std::swap(row[4 * x], row[4 * x + 2]);
    }
  }
  if (glGetError() != GL_NO_ERROR) ok = false;
  buffer.unlock(platform::media::LockMode::ReadWrite);
  return ok;
}

}  // namespace platform::gl
