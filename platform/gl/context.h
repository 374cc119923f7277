#pragma once
// The one OpenGL ES 2.0 processing context of the process. There is no window here: the
// context lives on EGL's surfaceless platform and renders only into framebuffer objects
// (llvmpipe draws on the CPU on these machines). All GL work runs on the context's serial
// queue, a thread of its own where the context stays current.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform::gl {

class Program;
class FramebufferCache;

class Context {
 public:
  // The shared processing context; created on first use and kept for the life of the process.
  static Context& shared();
  // Whether the shared context has been made (brought up or tried) in this process.
  static bool created();

  // False when EGL or GLES could not be brought up; every run then does nothing.
  bool valid() const { return valid_; }
  std::string renderer() const { return renderer_; }

  // Runs fn on the context queue and waits for it; runs it at once when already there, so
  // code on the queue may call setters that themselves run synchronously.
  void runSync(const std::function<void()>& fn);
  void runAsync(std::function<void()> fn);
  bool isOnQueue() const;

  // Makes the context current on the calling thread (only ever the queue's thread).
  void useAsCurrent();

  // Program for these shader texts, built once and shared (queue only).
  std::shared_ptr<Program> program(const std::string& vertex, const std::string& fragment);
  void setActiveProgram(const std::shared_ptr<Program>& program);
  FramebufferCache& framebufferCache();

  // Textures can be made from pixel-buffer planes and render targets read back into pixel
  // buffers. Both go through copies: this Mesa offers no import of CPU memory (no dma-buf),
  // so nothing is shared between the GPU and the pixel buffers without a copy.
  static bool supportsPlaneTextures() { return true; }

  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  Context();
  ~Context();
  void bringUp();

  struct Queue;
  std::unique_ptr<Queue> queue_;
  void* display_ = nullptr;
  void* context_ = nullptr;
  bool valid_ = false;
  std::string renderer_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Program>> programs_;
  std::weak_ptr<Program> active_;
  std::unique_ptr<FramebufferCache> cache_;
};

}  // namespace platform::gl
