// Loaded by the dynamic loader as an audit module (LD_AUDIT): the load of the library whose path
// holds ZV_HOLD_LOAD_OF stops inside the loader, its locks held, as a slow library's set-up or a
// tool that watches loads holds them. It creates the file ZV_HOLD_LOAD_MARK, holds the load until
// that file is removed or ZV_HOLD_LOAD_MS have passed, and removes the file itself when the bound
// ends the hold: a test that finds the file still there knows the load was held all along.
// With ZV_HOLD_LOAD_SAY naming a file it appends there every object the process opens and the
// hold's start and end (monotonic ms).

#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void hold(const char* mark, long long bound) {
  int fd = open(mark, O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) return;
  close(fd);
  const long long end = nowMs() + bound;
  while (access(mark, F_OK) == 0 && nowMs() < end) {
    timespec step = {0, 5 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  unlink(mark);
}

}  // namespace

extern "C" unsigned la_version(unsigned version) { return version < LAV_CURRENT ? version : LAV_CURRENT; }

extern "C" unsigned la_objopen(link_map* map, Lmid_t, uintptr_t*) {
  const char* which = std::getenv("ZV_HOLD_LOAD_OF");
  const char* mark = std::getenv("ZV_HOLD_LOAD_MARK");
  const char* bound = std::getenv("ZV_HOLD_LOAD_MS");
  const bool held = which && *which && mark && *mark && map->l_name && std::strstr(map->l_name, which);
  const long long from = nowMs();
  if (held) hold(mark, bound ? std::atoll(bound) : 4000);
  // When, on the monotonic clock, for a measurement that sets it beside what it watches: every
  // object this process opens, the held one with its hold.
  const char* say = std::getenv("ZV_HOLD_LOAD_SAY");
  if (!say || !*say) return 0;
  char line[512];
  const int n = held ? std::snprintf(line, sizeof line, "held load of %s: from %lld to %lld ms\n", map->l_name, from, nowMs())
                     : std::snprintf(line, sizeof line, "process %d opened %s at %lld ms\n", static_cast<int>(getpid()),
                                     map->l_name ? map->l_name : "", from);
  const int fd = n > 0 ? open(say, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    ssize_t ignored = write(fd, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    (void)ignored;
    close(fd);
  }
  return 0;
}
