#pragma once
// Framebuffers of the filter chain: a texture of a given size attached to a framebuffer
// object. A framebuffer is locked by each stage that still reads it and goes back to the
// context's cache when the last lock is released, so a new frame reuses it (context queue only).

#include <GLES2/gl2.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace platform::gl {

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
  bool empty() const { return width <= 0 || height <= 0; }
};

struct TextureOptions {
  GLenum minFilter = GL_LINEAR;
  GLenum magFilter = GL_LINEAR;
  GLenum wrapS = GL_CLAMP_TO_EDGE;
  GLenum wrapT = GL_CLAMP_TO_EDGE;
  auto key() const { return std::make_tuple(minFilter, magFilter, wrapS, wrapT); }
};

// Sets the filters and wrapping of the texture bound to GL_TEXTURE_2D.
void applyTextureOptions(const TextureOptions& options = {});

// Binds an input texture to the active unit for a draw. When the draw maps its texels one to
// one onto the output (the full quad at the same size), sampling takes the nearest texel: the
// result is the same and llvmpipe does it at about half the cost of linear filtering.
void bindInputTexture(GLuint texture, bool oneToOne);
bool isFullQuad(const float vertices[8]);

class FramebufferCache;

class Framebuffer : public std::enable_shared_from_this<Framebuffer> {
 public:
  Framebuffer(int width, int height, const TextureOptions& options);
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  Size size() const { return {double(width_), double(height_)}; }
  GLuint texture() const { return texture_; }
  const TextureOptions& options() const { return options_; }

  // Binds it as the render target with a viewport of its size.
  void activate();

  void lock();
  void unlock();
  int lockCount() const;

 private:
  friend class FramebufferCache;
  int width_, height_;
  TextureOptions options_;
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  mutable std::mutex mutex_;
  int locks_ = 0;
  FramebufferCache* cache_ = nullptr;
};

using FramebufferPtr = std::shared_ptr<Framebuffer>;

class FramebufferCache {
 public:
  // A framebuffer of that size, locked once for the caller.
  FramebufferPtr fetch(int width, int height, const TextureOptions& options = {});
  void giveBack(FramebufferPtr framebuffer);
  void purge();
  size_t cachedCount() const;

 private:
  using Key = std::tuple<int, int, GLenum, GLenum, GLenum, GLenum>;
  mutable std::mutex mutex_;
  std::map<Key, std::vector<FramebufferPtr>> free_;
};

}  // namespace platform::gl
