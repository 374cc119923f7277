// Preloaded into zvlive by a test: the process's first load of a media library waits two seconds
// before it runs, and says on standard output when it starts and when it has ended, so a quit
// that meets the load shows whether it waited for it.

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

void say(const char* text) {
  ssize_t ignored = ::write(1, text, std::strlen(text));
  (void)ignored;
}

std::atomic<bool> slowed{false};

}  // namespace

extern "C" void* dlopen(const char* file, int mode) noexcept {
  using Open = void* (*)(const char*, int);
  static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "dlopen"));
  const bool media = file && (std::strstr(file, "libav") || std::strstr(file, "libsw") || std::strstr(file, "libx264"));
  if (!media || slowed.exchange(true)) return real(file, mode);
  say("slow media load: started\n");
  timespec two = {2, 0};
  while (::nanosleep(&two, &two) != 0) {
  }
  void* handle = real(file, mode);
  say("slow media load: ended\n");
  return handle;
}
