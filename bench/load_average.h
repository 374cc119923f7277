#pragma once
// The machine's 1-, 5- and 15-minute load averages, printed beside the benchmarks' figures.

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

}  // namespace zvbench
