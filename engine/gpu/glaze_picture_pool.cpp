/*
 * Replaces the pool whenever the requested size or format differs from its own, then hands out
 * that pool's next buffer.
 */
#include "engine/gpu/glaze_picture_pool.h"

using platform::media::PixelBufferPool;
using platform::media::PixelBufferRef;
using platform::media::PixelFormat;

PixelBufferRef GlazePicturePool::acquire(int width, int height, PixelFormat format) {
  if (!pool_ || pool_->width() != width || pool_->height() != height || pool_->format() != format)
    pool_ = std::make_unique<PixelBufferPool>(width, height, format, spares_);
  return pool_->acquire();
}
