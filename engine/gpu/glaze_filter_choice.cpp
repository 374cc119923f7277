/*
 * Decides whether the filter chain runs on GL or on the CPU. glazeFilterChain reads the
 * "engine.filters" setting on every call, and glazeChooseFilterChain turns that setting and a
 * renderer name into a chain. When the setting is neither "gpu" nor "cpu" (in any case), the
 * process looks once for a DRM render node and, only if one exists, probes the GL renderer name.
 * An empty renderer name or a software rasteriser's name selects the CPU chain. Only the first
 * decision is logged.
 */
#include "engine/gpu/glaze_filter_choice.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace {

// Each byte goes through unsigned char so tolower never sees a negative value from a byte above
// 127; all setting and renderer matching is therefore case-insensitive.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Without a DRM render node no hardware driver can serve a surfaceless display: Mesa would
// give its software rasteriser, so there is nothing to load and ask.
bool hasRenderNode() {
  // A directory that cannot be opened counts as having no render node.
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  // rfind at position 0 is a prefix test, so an entry named like renderD128 counts.
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name).rfind("renderD", 0) == 0) found = true;
  closedir(dir);
  return found;
}

// Brings up a surfaceless GLES 2 context on a thread of its own, reads its renderer and lets it
// go. The display stays initialised: the processing context may share it later.
std::string probeRenderer() {
  std::string renderer;
  // The probe runs on a thread that is joined at once, so the caller's current EGL context and
  // bound API are untouched; the lambda writes renderer by reference, which outlives it because of
  // the join. Each early return leaves renderer empty, which the choice reads as no usable GL.
  std::thread probe([&renderer] {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
    eglBindAPI(EGL_OPENGL_ES_API);
    // A surface type of 0 asks for no surface capability, as a surfaceless context draws to none.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) return;
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) return;
    // GL_RENDERER is read only while the context is current; it is then released before being
    // destroyed, and eglReleaseThread drops the probe thread's EGL state before the thread ends.
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
      const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      renderer = name ? name : "";
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
    eglReleaseThread();
  });
  probe.join();
  return renderer;
}

}  // namespace

// A plain substring test on the lowered name, so "LLVMpipe" anywhere in the string matches.
bool glazeRendererIsSoftware(const std::string& renderer) {
  const std::string r = lower(renderer);
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (r.find(name) != std::string::npos) return true;
  return false;
}

// A forced setting wins whatever the renderer; "auto" and any unknown string fall to the renderer
// test, where an empty name also means CPU.
GlazeFilterChain glazeChooseFilterChain(const std::string& setting, const std::string& renderer) {
  const std::string s = lower(setting);
  if (s == "gpu") return GlazeFilterChain::Gpu;
  if (s == "cpu") return GlazeFilterChain::Cpu;
  return renderer.empty() || glazeRendererIsSoftware(renderer) ? GlazeFilterChain::Cpu : GlazeFilterChain::Gpu;
}

const char* glazeFilterChainName(GlazeFilterChain chain) { return chain == GlazeFilterChain::Cpu ? "cpu" : "gpu"; }

GlazeFilterChain glazeFilterChain() {
  static std::once_flag probed;
  static std::string renderer;
  static std::atomic<bool> logged{false};
  const std::string setting = platform::Settings::string("engine.filters", "auto");
  const std::string s = lower(setting);
  const bool forced = s == "gpu" || s == "cpu";
  // renderNode and renderer are written only inside call_once, which orders those writes before
  // any caller that passes it; calls with a forced setting skip the probe and never read them.
  static bool renderNode = false;
  if (!forced)
    std::call_once(probed, [] {
      renderNode = hasRenderNode();
      if (renderNode) renderer = probeRenderer();
    });
  const GlazeFilterChain chain = glazeChooseFilterChain(setting, forced ? std::string() : renderer);
  // exchange lets exactly one caller log, even under concurrent calls; a later change of the
  // setting is not logged.
  if (!logged.exchange(true)) {
    if (forced)
      platform::logf("[filters] the %s chain, as engine.filters asks", glazeFilterChainName(chain));
    else if (!renderNode)
      platform::logf("[filters] the %s chain: no GPU render node, GL would be software", glazeFilterChainName(chain));
    else
      platform::logf("[filters] the %s chain for the GL renderer \"%s\"", glazeFilterChainName(chain),
                     renderer.empty() ? "(none)" : renderer.c_str());
  }
  return chain;
}
