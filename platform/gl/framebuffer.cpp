/*
 * Creates texture-backed framebuffer objects and recycles them through a free list keyed by size
 * and texture options. fetch() hands out a framebuffer locked once, taking a free one of the same
 * key or making a new one; further readers lock it again. When unlock() brings the count to zero
 * it goes back onto the free list through giveBack(). GL names are deleted on the context queue
 * when the last shared pointer goes, whichever thread drops it.
 */
#include "platform/gl/framebuffer.h"

#include <GLES2/gl2ext.h>

#include "platform/base/log.h"
#include "platform/gl/context.h"
#include "platform/gl/pixel_transfer.h"

namespace platform::gl {

void applyTextureOptions(const TextureOptions& options) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(options.minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(options.magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(options.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(options.wrapT));
}

void bindInputTexture(GLuint texture, bool oneToOne) {
  glBindTexture(GL_TEXTURE_2D, texture);
  // Overrides the texture's own filters for this draw: nearest when one to one, linear otherwise.
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

bool isFullQuad(const float vertices[8]) {
  // Exact float comparison: only these corner values count as the full quad.
  static const float kFull[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  for (int i = 0; i < 8; ++i)
    if (vertices[i] != kFull[i]) return false;
  return true;
}

Framebuffer::Framebuffer(int width, int height, const TextureOptions& options)
    : width_(width), height_(height), options_(options) {
  glActiveTexture(GL_TEXTURE1);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  applyTextureOptions(options);
  // BGRA storage where the GL has it: the pixel buffers are BGRA, so reading a picture back is
  // a plain copy instead of a swizzle (half the time on llvmpipe), and copies between
  // framebuffers (glCopyTexSubImage2D) stay plain copies too.
  const GLenum format = canStoreBGRA() ? GL_BGRA_EXT : GL_RGBA;
  // Null data only allocates storage; the contents are undefined until drawn.
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // An incomplete framebuffer is only logged; it is still returned and used.
  if (status != GL_FRAMEBUFFER_COMPLETE)
    logf("[gl] incomplete framebuffer %dx%d (0x%x)", width, height, status);
  glBindTexture(GL_TEXTURE_2D, 0);
}

Framebuffer::~Framebuffer() {
  // GL names belong to the context: the last reference may go on another thread.
  GLuint framebuffer = framebuffer_, texture = texture_;
  auto release = [framebuffer, texture] {
    Context::shared().useAsCurrent();
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
  };
  // Zero names are skipped, as release() checks each one.
  if (Context::shared().isOnQueue()) release();
  else Context::shared().runAsync(release);
}

void Framebuffer::activate() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

void Framebuffer::lock() {
  std::lock_guard guard(mutex_);
  ++locks_;
}

void Framebuffer::unlock() {
  FramebufferCache* cache = nullptr;
  {
    std::lock_guard guard(mutex_);
    // An extra unlock is logged and ignored, so the count never goes below zero.
    if (locks_ <= 0) {
      logf("[gl] framebuffer unlocked more often than locked");
      return;
    }
    // Only framebuffers made by fetch() have cache_ set; others just reach zero. giveBack() runs
    // after mutex_ is released and needs the framebuffer owned by a shared_ptr for
    // shared_from_this().
    if (--locks_ == 0) cache = cache_;
  }
  if (cache) cache->giveBack(shared_from_this());
}

int Framebuffer::lockCount() const {
  std::lock_guard guard(mutex_);
  return locks_;
}

FramebufferPtr FramebufferCache::fetch(int width, int height, const TextureOptions& options) {
  // Same key as in giveBack(): size plus the four texture options.
  Key key{width, height, options.minFilter, options.magFilter, options.wrapS, options.wrapT};
  FramebufferPtr framebuffer;
  {
    std::lock_guard guard(mutex_);
    auto it = free_.find(key);
    if (it != free_.end() && !it->second.empty()) {
      // Takes the most recently returned framebuffer of that key.
      framebuffer = std::move(it->second.back());
      it->second.pop_back();
    }
  }
  if (!framebuffer) {
    framebuffer = std::make_shared<Framebuffer>(width, height, options);
    framebuffer->cache_ = this;
  }
  // The caller's lock; without it the caller's first unlock() would find zero locks and be
  // ignored.
  framebuffer->lock();
  return framebuffer;
}

void FramebufferCache::giveBack(FramebufferPtr framebuffer) {
  const auto& o = framebuffer->options();
  Key key{framebuffer->width(), framebuffer->height(), o.minFilter, o.magFilter, o.wrapS, o.wrapT};
  std::lock_guard guard(mutex_);
  free_[key].push_back(std::move(framebuffer));
}

void FramebufferCache::purge() {
  std::lock_guard guard(mutex_);
  // Drops the cache's references; a framebuffer with no other owner is destroyed and its names
  // deleted through the context queue.
  free_.clear();
}

size_t FramebufferCache::cachedCount() const {
  std::lock_guard guard(mutex_);
  size_t n = 0;
  for (const auto& [key, list] : free_) n += list.size();
  return n;
}

}  // namespace platform::gl
