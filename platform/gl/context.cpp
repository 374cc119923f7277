/*
 * Runs the shared GL context on one dedicated worker thread. The constructor starts the thread,
 * which runs bringUp() before taking any job and then serves jobs pushed by runSync() and
 * runAsync() in push order. bringUp() sets valid_ only when every EGL step succeeds, and both run
 * calls do nothing while it is false. Program lookup, the active program and the framebuffer cache
 * keep no lock of their own and are used from that thread.
 */
#include "platform/gl/context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/base/log.h"
#include "platform/gl/gl_library.h"
#include "platform/gl/framebuffer.h"
#include "platform/gl/program.h"

namespace platform::gl {

// A serial queue on one thread of its own, so the EGL context stays current on it.
struct Context::Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::thread::id id;
  std::thread thread;

  // Blocks until the worker has stored its id and finished setup, so isOnQueue() and valid_ are
  // settled before the Context constructor returns; the locals the thread captures by reference
  // live until then.
  explicit Queue(std::function<void()> setup) {
    std::mutex readyMutex;
    std::condition_variable readyCv;
    bool ready = false;
    thread = std::thread([&, setup] {
      id = std::this_thread::get_id();
      setup();
      {
        // Notified under the lock: once the constructor sees ready it returns and the
        // condition variable on its stack is gone.
        std::lock_guard lock(readyMutex);
        ready = true;
        readyCv.notify_one();
      }
      loop();
    });
    std::unique_lock lock(readyMutex);
    readyCv.wait(lock, [&] { return ready; });
  }

  // Each job runs outside the lock, so a job may push more jobs; the loop never exits, and the
  // thread lasts as long as the process.
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return !jobs.empty(); });
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      job();
    }
  }

  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    // Notified after unlocking so the woken thread does not block on the mutex at once.
    wake.notify_one();
  }
};

Context& Context::shared() {
  // Never destroyed: the queue thread may still be running work while the process exits.
  static Context* context = new Context();
  return *context;
}

namespace {
// Set before bring-up, so it reads true even when bring-up failed.
std::atomic<bool> contextCreated{false};
}  // namespace

bool Context::created() { return contextCreated.load(); }

Context::Context() {
  contextCreated.store(true);
  queue_ = std::make_unique<Queue>([this] { bringUp(); });
}

Context::~Context() = default;

void Context::bringUp() {
  // The GL libraries load here, on the context's own thread, the first time anything draws with GL.
  if (std::string error; !openGlLibraries(&error)) {
    logf("[gl] %s", error.c_str());
    return;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  // Without the extension entry point the display stays EGL_NO_DISPLAY and bring-up stops below.
  if (getPlatformDisplay)
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    logf("[gl] no surfaceless EGL display (0x%x)", eglGetError());
    return;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  // A surface type of 0 asks for no surface support, since the context is made current with no
  // surfaces and draws into framebuffer objects.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                     EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
    logf("[gl] no EGL config for OpenGL ES 2.0 (0x%x)", eglGetError());
    return;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) {
    logf("[gl] cannot create an OpenGL ES 2.0 context (0x%x)", eglGetError());
    return;
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    logf("[gl] cannot make the context current (0x%x)", eglGetError());
    eglDestroyContext(display, context);
    return;
  }
  display_ = display;
  context_ = context;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString may return null; renderer_ is then empty.
  renderer_ = renderer ? renderer : "";
  cache_ = std::make_unique<FramebufferCache>();
  valid_ = true;
}

bool Context::isOnQueue() const { return std::this_thread::get_id() == queue_->id; }

void Context::runSync(const std::function<void()>& fn) {
  if (!valid_) return;
  // On the queue thread fn must run at once: a pushed job would only run after the current one,
  // which would be waiting for it, and never finish.
  if (isOnQueue()) {
    fn();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneCv;
  bool done = false;
  // Capturing the locals by reference holds because this call does not return until done is set.
  queue_->push([&] {
    fn();
    std::lock_guard lock(doneMutex);
    done = true;
    doneCv.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneCv.wait(lock, [&] { return done; });
}

void Context::runAsync(std::function<void()> fn) {
  if (!valid_) return;
  queue_->push(std::move(fn));
}

void Context::useAsCurrent() {
  if (!valid_) return;
  // Skips eglMakeCurrent when the context is already current on this thread.
  if (eglGetCurrentContext() != context_)
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

std::shared_ptr<Program> Context::program(const std::string& vertex, const std::string& fragment) {
  auto key = std::make_pair(vertex, fragment);
  // Keyed by both shader texts, so each pair is compiled once and later calls share that program.
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second;
  auto program = std::make_shared<Program>(vertex, fragment);
  programs_.emplace(std::move(key), program);
  return program;
}

void Context::setActiveProgram(const std::shared_ptr<Program>& program) {
  useAsCurrent();
  if (!program) return;
  // active_ is weak so it keeps no program alive; glUseProgram is skipped when this program is
  // already active.
  if (active_.lock() != program) {
    active_ = program;
    program->use();
  }
}

// Requires a valid context: cache_ is made only by a successful bringUp().
FramebufferCache& Context::framebufferCache() { return *cache_; }

}  // namespace platform::gl
