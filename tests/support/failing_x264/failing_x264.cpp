// x264 passed through to the real library, but for its encode call, which fails from picture N
// of each encoder on (N from ZV_X264_FAIL_FROM as the encoder opens; unset or not a number: never),
// and whose first picture of each encoder is held ZV_X264_HOLD_FIRST_MS before it is encoded (a
// loaded machine's slow first encode; unset: not held).
// FFmpeg's codec library binds every x264 symbol it names as it loads, so each of those is here
// too; the level table is copied from the real one as this library loads.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

// The header declares the level table constant; this one is filled at load.
#define x264_levels x264_levels_of_the_header
#include <x264.h>
#undef x264_levels

#define ZV_TEXT2(x) #x
#define ZV_TEXT(x) ZV_TEXT2(x)

namespace {

void* real() {
  static void* handle = [] {
    // A path: the loader opens the real file beside this one, not this one again.
    void* h = dlopen(ZV_REAL_X264_DIR "/libx264.so." ZV_TEXT(X264_BUILD), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::fprintf(stderr, "failing x264: the real library does not open: %s\n", dlerror());
      std::abort();
    }
    return h;
  }();
  return handle;
}

template <typename F>
F realFunction(const char* name) {
  void* f = dlsym(real(), name);
  if (!f) {
    std::fprintf(stderr, "failing x264: the real library lacks %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

#define ZV_REAL_NAMED(name, symbol) static const auto real_##name = realFunction<decltype(&name)>(symbol)
#define ZV_REAL(name) ZV_REAL_NAMED(name, #name)

std::mutex gMutex;
bool gFailing = false;  // every picture fails from now on (see zv_failing_x264_fail)
std::map<x264_t*, long> gFailFrom;  // each open encoder's first failing picture (-1: none)
std::map<x264_t*, long> gPictures;  // pictures handed to each so far
std::map<x264_t*, long> gHoldFirstMs;  // how long each one's first picture is held (-1: not)

long numberFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return -1;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return *end == '\0' && n >= 0 ? n : -1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) x264_level_t x264_levels[64];

__attribute__((constructor)) static void copyLevels() {
  const auto* levels = static_cast<const x264_level_t*>(dlsym(real(), "x264_levels"));
  for (size_t i = 0; levels && i + 1 < sizeof x264_levels / sizeof x264_levels[0]; ++i) {
    x264_levels[i] = levels[i];
    if (levels[i].level_idc == 0) break;
  }
}

#define ZV_EXPORT __attribute__((visibility("default")))

ZV_EXPORT x264_t* x264_encoder_open(x264_param_t* param) {
  // The header names the call after the build: x264_encoder_open_<build>.
  ZV_REAL_NAMED(x264_encoder_open, "x264_encoder_open_" ZV_TEXT(X264_BUILD));
  x264_t* h = real_x264_encoder_open(param);
  if (h) {
    std::lock_guard lock(gMutex);
    gFailFrom[h] = numberFromEnvironment("ZV_X264_FAIL_FROM");
    gHoldFirstMs[h] = numberFromEnvironment("ZV_X264_HOLD_FIRST_MS");
    gPictures[h] = 0;
  }
  return h;
}

// A test in the process that loaded this library (it finds the call with dlsym) makes every
// picture fail from the next one on, at the moment it chooses; false ends that for encoders
// opened later.
ZV_EXPORT void zv_failing_x264_fail(bool failing) {
  std::lock_guard lock(gMutex);
  gFailing = failing;
}

ZV_EXPORT void x264_encoder_close(x264_t* h) {
  ZV_REAL(x264_encoder_close);
  {
    std::lock_guard lock(gMutex);
    gFailFrom.erase(h);
    gPictures.erase(h);
    gHoldFirstMs.erase(h);
  }
  real_x264_encoder_close(h);
}

ZV_EXPORT int x264_encoder_encode(x264_t* h, x264_nal_t** nals, int* count, x264_picture_t* in, x264_picture_t* out) {
  ZV_REAL(x264_encoder_encode);
  long holdMs = -1;
  if (in) {
    std::lock_guard lock(gMutex);
    if (gPictures[h] == 0 && gHoldFirstMs.count(h)) holdMs = gHoldFirstMs[h];
    long from = gFailFrom.count(h) ? gFailFrom[h] : -1;
    const long picture = gPictures[h]++;
    if (gFailing && (from < 0 || from > picture)) from = gFailFrom[h] = picture;
    if (from >= 0 && picture >= from) {
      // When the failures began, on the steady clock, for whoever measures how soon they are told.
      if (picture == from) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "failing x264: picture %ld fails at %.3f s (steady clock)\n", picture,
                     double(now.tv_sec) + now.tv_nsec / 1e9);
      }
      if (nals) *nals = nullptr;
      if (count) *count = 0;
      return -1;
    }
  }
  // Held on the encoding thread alone, outside the lock: other encoders go on meanwhile.
  if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  return real_x264_encoder_encode(h, nals, count, in, out);
}

ZV_EXPORT int x264_encoder_headers(x264_t* h, x264_nal_t** nals, int* count) {
  ZV_REAL(x264_encoder_headers);
  return real_x264_encoder_headers(h, nals, count);
}

ZV_EXPORT int x264_encoder_delayed_frames(x264_t* h) {
  ZV_REAL(x264_encoder_delayed_frames);
  return real_x264_encoder_delayed_frames(h);
}

ZV_EXPORT int x264_encoder_maximum_delayed_frames(x264_t* h) {
  ZV_REAL(x264_encoder_maximum_delayed_frames);
  return real_x264_encoder_maximum_delayed_frames(h);
}

ZV_EXPORT int x264_encoder_reconfig(x264_t* h, x264_param_t* param) {
  ZV_REAL(x264_encoder_reconfig);
  return real_x264_encoder_reconfig(h, param);
}

ZV_EXPORT void x264_encoder_parameters(x264_t* h, x264_param_t* param) {
  ZV_REAL(x264_encoder_parameters);
  real_x264_encoder_parameters(h, param);
}

ZV_EXPORT void x264_param_default(x264_param_t* param) {
  ZV_REAL(x264_param_default);
  real_x264_param_default(param);
}

ZV_EXPORT int x264_param_default_preset(x264_param_t* param, const char* preset, const char* tune) {
  ZV_REAL(x264_param_default_preset);
  return real_x264_param_default_preset(param, preset, tune);
}

ZV_EXPORT int x264_param_apply_profile(x264_param_t* param, const char* profile) {
  ZV_REAL(x264_param_apply_profile);
  return real_x264_param_apply_profile(param, profile);
}

ZV_EXPORT void x264_param_apply_fastfirstpass(x264_param_t* param) {
  ZV_REAL(x264_param_apply_fastfirstpass);
  real_x264_param_apply_fastfirstpass(param);
}

ZV_EXPORT int x264_param_parse(x264_param_t* param, const char* name, const char* value) {
  ZV_REAL(x264_param_parse);
  return real_x264_param_parse(param, name, value);
}

ZV_EXPORT void x264_param_cleanup(x264_param_t* param) {
  ZV_REAL(x264_param_cleanup);
  real_x264_param_cleanup(param);
}

ZV_EXPORT void x264_picture_init(x264_picture_t* picture) {
  ZV_REAL(x264_picture_init);
  real_x264_picture_init(picture);
}

}  // extern "C"
