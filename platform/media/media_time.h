#pragma once
// A rational point or span of media time: value / timescale seconds. An invalid time (timescale
// 0) stands for "no time" (for example "complete every pending frame").

#include <cmath>
#include <cstdint>

namespace platform::media {

struct MediaTime {
  int64_t value = 0;
  int32_t timescale = 0;

  static constexpr MediaTime make(int64_t value, int32_t timescale) { return {value, timescale}; }
  static constexpr MediaTime invalid() { return {0, 0}; }
  static MediaTime fromSeconds(double seconds, int32_t timescale) {
    return {static_cast<int64_t>(std::llround(seconds * timescale)), timescale};
  }

  constexpr bool isValid() const { return timescale > 0; }
  double seconds() const { return isValid() ? static_cast<double>(value) / timescale : 0.0; }
  // The same instant in another timescale, rounded to the nearest unit.
  MediaTime convertScale(int32_t newTimescale) const {
    if (!isValid() || newTimescale <= 0) return invalid();
    return {static_cast<int64_t>(
                std::llround(static_cast<long double>(value) * newTimescale / timescale)),
            newTimescale};
  }
};

inline bool operator==(const MediaTime& a, const MediaTime& b) {
  return a.value == b.value && a.timescale == b.timescale;
}

}  // namespace platform::media
