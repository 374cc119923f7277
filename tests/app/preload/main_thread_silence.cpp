// Preloaded into zvlive by a measurement (ZV_SILENCE_LOG names the file it appends to; only the
// program named by ZV_SILENCE_OF, zvlive-app by default, is watched): how long the main thread goes
// without coming back to a wait of its loop. The main loop waits on one condition variable between
// its rounds; every stretch of 50 ms or more between two of its waits on the same one is written
// with its end on the monotonic clock, and each 32 waits on a condition variable say so (the loop's
// is the one waited on most). Thread starts and library loads the main thread makes itself are
// written too, with their length; with ZV_SILENCE_STACKS set, each thread start with its caller's
// stack, one "  at <object>+0x<offset>" line a frame (addr2line reads them).

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long nowUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// -1 off, else the log's descriptor; decided at the main thread's first call.
int logFd = -2;

bool onMain() { return ::syscall(SYS_gettid) == ::getpid(); }

int logFile() {
  if (logFd != -2) return logFd;
  logFd = -1;
  const char* path = std::getenv("ZV_SILENCE_LOG");
  const char* of = std::getenv("ZV_SILENCE_OF");
  char comm[64] = {};
  int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n = ::read(fd, comm, sizeof comm - 1);
    ::close(fd);
    if (n > 0 && comm[n - 1] == '\n') comm[n - 1] = 0;
  }
  if (path && *path && std::strcmp(comm, of && *of ? of : "zvlive-app") == 0)
    logFd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  return logFd;
}

void note(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) {
    ssize_t ignored = ::write(logFile(), line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    (void)ignored;
  }
}

struct Waited {
  const void* cond = nullptr;
  long long lastExit = 0;
  long long count = 0;
};
// Main thread only, by address (waits on condition variables of a call's own come and go by
// the thousand, the loop's stays).
constexpr size_t kSlots = 1 << 16;
Waited waited[kSlots];

Waited* slotOf(const void* cond) {
  size_t at = (reinterpret_cast<uintptr_t>(cond) >> 3) * 0x9E3779B97F4A7C15ull % kSlots;
  for (size_t probes = 0; probes < kSlots; ++probes, at = (at + 1) % kSlots) {
    Waited& w = waited[at];
    if (w.cond == cond) return &w;
    if (!w.cond) {
      w.cond = cond;
      return &w;
    }
  }
  return nullptr;
}

// Called on the main thread as it enters a wait on `cond`; answers its slot.
Waited* entering(const void* cond) {
  if (!onMain() || logFile() < 0) return nullptr;
  Waited* w = slotOf(cond);
  if (!w) return nullptr;
  const long long now = nowUs();
  if (w->lastExit && now - w->lastExit >= 50000)
    note("stretch %p %lld ms ending %lld\n", cond, (now - w->lastExit) / 1000, now / 1000);
  if (++w->count % 32 == 0) note("waits %p %lld\n", cond, w->count);
  return w;
}

void left(Waited* w) {
  if (w) w->lastExit = nowUs();
}

// The stack of a thread start, one line a frame. backtrace() loads its unwinder at its first
// call: made once as the preload is loaded, not inside the start it notes.
bool gStacks = false;
__attribute__((constructor)) void warmStacks() {
  const char* stacks = std::getenv("ZV_SILENCE_STACKS");
  gStacks = stacks && *stacks;
  void* frames[2];
  if (gStacks) backtrace(frames, 2);
}

void noteStack() {
  if (!gStacks) return;
  void* frames[32];
  const int n = backtrace(frames, 32);
  for (int i = 1; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) && info.dli_fname)
      note("  at %s+0x%lx\n", info.dli_fname,
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(info.dli_fbase) - 1));
    else
      note("  at %p\n", frames[i]);
  }
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                                      const timespec* abstime) {
  using Fn = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
  static const Fn real = next<Fn>("pthread_cond_clockwait");
  Waited* w = entering(cond);
  int result = real(cond, mutex, clock, abstime);
  left(w);
  return result;
}

extern "C" int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* abstime) {
  using Fn = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
  static const Fn real = next<Fn>("pthread_cond_timedwait");
  Waited* w = entering(cond);
  int result = real(cond, mutex, abstime);
  left(w);
  return result;
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Fn real = next<Fn>("pthread_create");
  if (!onMain() || logFile() < 0) return real(thread, attr, start, arg);
  const long long from = nowUs();
  int result = real(thread, attr, start, arg);
  const long long to = nowUs();
  note("thread start on the main thread: %lld ms ending %lld\n", (to - from) / 1000, to / 1000);
  noteStack();
  return result;
}

extern "C" void* dlopen(const char* file, int mode) noexcept {
  using Fn = void* (*)(const char*, int);
  static const Fn real = next<Fn>("dlopen");
  if (!onMain() || logFile() < 0) return real(file, mode);
  const long long from = nowUs();
  void* handle = real(file, mode);
  const long long to = nowUs();
  note("load on the main thread of %s: %lld ms ending %lld\n", file ? file : "(the program)", (to - from) / 1000,
       to / 1000);
  return handle;
}
