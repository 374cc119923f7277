// Preloaded into zvlive by a test: the process's first load of a media library waits two seconds
// before it runs, and says on standard output when it starts and when it has ended, so a quit
// that meets the load shows whether it waited for it.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void say(const char* text) {
  ssize_t ignored = write(1, text, strlen(text));
  (void)ignored;
}

void* dlopen(const char* file, int mode) {
  static atomic_int slowed;
  void* (*real)(const char*, int) = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  const int media = file && (strstr(file, "libav") || strstr(file, "libsw") || strstr(file, "libx264"));
  if (!media || atomic_exchange(&slowed, 1)) return real(file, mode);
  say("slow media load: started\n");
  struct timespec two = {2, 0};
  while (nanosleep(&two, &two) != 0) {
  }
  void* handle = real(file, mode);
  say("slow media load: ended\n");
  return handle;
}
