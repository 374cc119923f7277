#pragma once
// The machine's 1-, 5- and 15-minute load averages and the CPUs a run may use, printed beside
// the benchmarks' figures.

#include <sched.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace zvbench {

inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f/%.2f/%.2f", a, b, c);
  return text;
}

// The CPUs this process may run on (its affinity mask, which a pinned run narrows), not the
// machine's count.
inline int cpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

}  // namespace zvbench
