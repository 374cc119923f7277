#pragma once
// The median the engine bench reports its ratios and offsets by.

#include <algorithm>
#include <cmath>
#include <vector>

namespace zvbench {

// The middle value; of an even count, the mean of the middle two (NaN for none).
inline double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  const size_t half = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half), v.end());
  const double upper = v[half];
  if (v.size() % 2) return upper;
  return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half)) + upper) / 2;
}

}  // namespace zvbench
