// Preloaded into zvlive by a test: the process's first load of a media library (or, with
// ZV_SLOW_LOAD_OF, of the first library whose name holds that text) waits two seconds (or
// ZV_SLOW_LOAD_SECONDS) before it runs, and says on standard output when it starts and when it
// has ended, so a quit that meets the load shows whether it waited for it. A process that runs its static destructors while that
// load is still under way says so too: it should have ended without them.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void say(const char* text) {
  ssize_t ignored = ::write(1, text, std::strlen(text));
  (void)ignored;
}

std::atomic<bool> slowed{false};
std::atomic<bool> underWay{false};

bool slowedLibrary(const char* file) {
  if (!file) return false;
  if (const char* which = std::getenv("ZV_SLOW_LOAD_OF"); which && *which) return std::strstr(file, which);
  return std::strstr(file, "libav") || std::strstr(file, "libsw") || std::strstr(file, "libx264");
}

[[gnu::destructor]] void atTheEnd() {
  if (underWay) say("slow media load: the process's statics go while the load is under way\n");
}

}  // namespace

extern "C" void* dlopen(const char* file, int mode) noexcept {
  using Open = void* (*)(const char*, int);
  static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
  if (!slowedLibrary(file) || slowed.exchange(true)) return real(file, mode);
  underWay = true;
  say("slow media load: started\n");
  const char* seconds = std::getenv("ZV_SLOW_LOAD_SECONDS");
  timespec hold = {seconds && *seconds ? std::atol(seconds) : 2, 0};
  while (::nanosleep(&hold, &hold) != 0) {
  }
  void* handle = real(file, mode);
  underWay = false;
  say("slow media load: ended\n");
  return handle;
}
