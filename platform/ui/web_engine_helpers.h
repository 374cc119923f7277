#pragma once
// The web engine's helper processes, found among this process's children by name. Used by the
// application (a crash or an _exit ends them) and by the engine module (its close ends those
// that did not go by themselves). Async-signal-safe: system calls and fixed buffers only.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace platform::ui::web::helpers {

// Calls `fn(pid)` for each process this one started whose name is one of the engine's helpers
// and that has not ended.
template <typename Fn>
void forEach(Fn fn) {
  const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const pid_t self = ::getpid();
  alignas(8) char entries[4096];
  for (long n; (n = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(entries + at);
      at += e->d_reclen;
      pid_t pid = 0;
      const char* c = e->d_name;
      for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      if (*c || pid <= 0) continue;
      char path[40] = "/proc/";
      size_t len = 6;
      for (const char* d = e->d_name; *d && len < sizeof path - 6; ++d) path[len++] = *d;
      std::memcpy(path + len, "/stat", 6);
      const int f = ::open(path, O_RDONLY | O_CLOEXEC);
      if (f < 0) continue;
      char stat[256];
      const ssize_t got = ::read(f, stat, sizeof stat - 1);
      ::close(f);
      if (got <= 0) continue;
      stat[got] = 0;
      // "pid (name) state ppid ...": the name may hold spaces and parentheses.
      const char* open = std::strchr(stat, '(');
      const char* close = std::strrchr(stat, ')');
      if (!open || !close || close - stat + 4 >= got) continue;
      const char state = close[2];
      pid_t parent = 0;
      for (const char* d = close + 4; *d >= '0' && *d <= '9'; ++d) parent = parent * 10 + (*d - '0');
      if (parent != self || state == 'Z' || state == 'X' || std::strncmp(open + 1, "WPE", 3) != 0) continue;
      fn(pid);
    }
  }
  ::close(dir);
}

// SIGKILL ends a stopped helper too.
inline void killAll() {
  forEach([](pid_t pid) { ::kill(pid, SIGKILL); });
}

inline bool any() {
  bool found = false;
  forEach([&](pid_t) { found = true; });
  return found;
}

}  // namespace platform::ui::web::helpers
