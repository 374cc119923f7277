#pragma once
// Packs a rendered RGB picture into video-range NV12 on the GPU and reads it back: 1.5 bytes a
// pixel instead of 4, and no colour conversion left for the CPU. The picture is drawn into one
// framebuffer of width/4 x height*3/2 texels whose bytes are the NV12 planes as they lie in
// memory: four luma samples per texel in the first `height` rows, two Cb/Cr pairs (each the
// mean of a 2 x 2 block) per texel in the rest (context queue only).

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "platform/gl/framebuffer.h"
#include "platform/gl/image_filter.h"
#include "platform/media/pixel_buffer.h"

namespace platform::gl {

class NV12Packer {
 public:
  NV12Packer();
  ~NV12Packer();
  NV12Packer(const NV12Packer&) = delete;
  NV12Packer& operator=(const NV12Packer&) = delete;

  // Widths that are a multiple of 4 and even heights pack; others do not.
  static bool canPack(int width, int height) {
    return width > 0 && height > 0 && width % 4 == 0 && height % 2 == 0;
  }
  // `texture` holds the picture (texture row 0 its top row) at `out`'s size; `out` is a
  // video-range NV12 buffer, converted with its colour matrix. Written under its write lock.
  bool pack(GLuint texture, platform::media::PixelBuffer& out);
  bool ready() const { return luma_.program && chroma_.program; }

 private:
  ShaderBinding luma_, chroma_;
  GLint lumaTexelWidth_ = -1, lumaWeights_ = -1;
  GLint chromaTexelWidth_ = -1, cbWeights_ = -1, crWeights_ = -1;
  FramebufferPtr packed_;
  std::vector<uint8_t> scratch_;
};

}  // namespace platform::gl
