#pragma once
// Where a recording's clock stands against the graph's, from its pictures matched to those the
// encoder made by their sizes. A recording may begin at any picture (a file opened late, a push
// that connected late) and be rebased to start at any time, so neither its first picture nor its
// first stamp says which of the encoder's pictures it begins with; a run of encoded sizes does,
// as a fingerprint would (the camera's noise makes every picture's size its own). Header only:
// the engine bench and its test share it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "bench/engine/median.h"

namespace zvbench {

struct EncodedPicture {
  double stampMs = 0;  // the graph's clock
  long bytes = 0;
};

struct RecordedPicture {
  double pts = 0;  // seconds, the recording's clock
  long bytes = 0;
};

// The recording's clock less the graph's (ms): the median over the recorded pictures that match
// an encoded one at the step between the two lists most of them agree on (a container may add a
// byte or two to a picture: sizes within `toleranceBytes` match). NaN when no step stands out.
inline double matchedClockShiftMs(const std::vector<RecordedPicture>& recorded,
                                  const std::vector<EncodedPicture>& encoded, long toleranceBytes = 8) {
  if (recorded.empty() || encoded.empty()) return NAN;
  std::vector<std::pair<long, long>> bySize;  // (bytes, index in `encoded`)
  bySize.reserve(encoded.size());
  for (size_t j = 0; j < encoded.size(); ++j) bySize.emplace_back(encoded[j].bytes, static_cast<long>(j));
  std::sort(bySize.begin(), bySize.end());
  // Each of the first recorded pictures votes for the steps at which an encoded one of its size
  // stands; the right step gets nearly all of their votes, any other a chance one or two.
  const size_t voters = std::min<size_t>(recorded.size(), 150);
  std::map<long, int> votes;
  for (size_t i = 0; i < voters; ++i) {
    auto it = std::lower_bound(bySize.begin(), bySize.end(), std::make_pair(recorded[i].bytes - toleranceBytes, -1L));
    for (; it != bySize.end() && it->first <= recorded[i].bytes + toleranceBytes; ++it)
      ++votes[it->second - static_cast<long>(i)];
  }
  long step = 0;
  int best = 0, second = 0;
  for (const auto& [s, n] : votes) {
    if (n > best) {
      second = best;
      best = n;
      step = s;
    } else if (n > second) {
      second = n;
    }
  }
  if (best < 5 || best < static_cast<int>(voters) / 3 || best < 2 * second) return NAN;
  std::vector<double> shifts;
  for (size_t i = 0; i < recorded.size(); ++i) {
    const long j = static_cast<long>(i) + step;
    if (j < 0 || j >= static_cast<long>(encoded.size())) continue;
    if (std::labs(recorded[i].bytes - encoded[size_t(j)].bytes) > toleranceBytes) continue;
    shifts.push_back(recorded[i].pts * 1000.0 - encoded[size_t(j)].stampMs);
  }
  return median(shifts);
}

}  // namespace zvbench
