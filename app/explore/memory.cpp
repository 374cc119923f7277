#include "app/explore/memory.h"

#include <unistd.h>

#include <cstdio>

// The sanitizers' allocator says what it holds live; absent in other builds.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace explore {

int64_t heldBytes() {
  if (&__sanitizer_get_current_allocated_bytes) return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
  long long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  const int got = std::fscanf(f, "%lld %lld", &pages, &resident);
  std::fclose(f);
  return got == 2 ? static_cast<int64_t>(resident) * ::sysconf(_SC_PAGESIZE) : 0;
}

std::optional<std::string> MemoryWatch::opened(const std::string& name, int64_t bytes) {
  auto& seen = openings_[name];
  seen.push_back(bytes);
  // The first opening fills what a screen keeps once (caches, a lazily loaded picture): the
  // openings judged come after it, each against the one before.
  if (reported_.count(name) || seen.size() < kMemoryOpenings + 2) return std::nullopt;
  const size_t from = seen.size() - kMemoryOpenings - 1;
  for (size_t i = from + 1; i < seen.size(); ++i)
    if (seen[i] < seen[i - 1] - kMemoryNoiseBytes) return std::nullopt;
  const int64_t grown = seen.back() - seen[from];
  if (grown <= kMemoryGrowthBytes) return std::nullopt;
  reported_.insert(name);
  char text[200];
  std::snprintf(text, sizeof text, "each opening of %s keeps memory: +%.0f MB over its last %d openings (%.0f to %.0f MB)",
                name.c_str(), grown / 1048576.0, kMemoryOpenings, seen[from] / 1048576.0, seen.back() / 1048576.0);
  return std::string(text);
}

}  // namespace explore
