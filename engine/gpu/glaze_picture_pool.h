#pragma once
// The pictures a stage hands out afresh every frame (each preview's), from a few buffers made
// once instead of a new zero-filled one per frame. A buffer goes back when its last holder lets
// it go (the preview keeps its picture until the next one, a reader of the preview as long as
// it reads), on whatever thread that happens, and is written again only after that. The pool
// serves one size and format at a time: another drops the spare buffers of the old one, and
// those still held are freed as they are let go. One caller at a time (the chain's queue).

#include <cstddef>
#include <memory>

#include "platform/media/pixel_buffer.h"

class GlazePicturePool {
 public:
  // spares: buffers kept for reuse beyond those held.
  explicit GlazePicturePool(size_t spares = 3) : spares_(spares) {}

  // A buffer of this size and format that no one else holds, with no attachments; its pixels
  // are what it last held. Null for an invalid size.
  platform::media::PixelBufferRef acquire(int width, int height, platform::media::PixelFormat format);

  // Buffers made for the current size and format.
  size_t created() const { return pool_ ? pool_->created() : 0; }

 private:
  const size_t spares_;
  std::unique_ptr<platform::media::PixelBufferPool> pool_;
};
