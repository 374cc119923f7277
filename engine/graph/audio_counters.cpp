/*
 * Turns the shared audio counters into one log line, and finds holes in one stream's AAC frame
 * stamps, counting each sent frame and each hole into those counters.
 */
#include "engine/graph/audio_counters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace avgraph {

std::string AudioCounters::summary(int sampleRate) const {
  // The counters hold sample frames, and this turns them into milliseconds; a rate of 0 or less
  // shows every drop as 0 ms.
  const double msPerFrame = sampleRate > 0 ? 1000.0 / sampleRate : 0;
  char text[320];
  std::snprintf(text, sizeof text,
                "audio: %llu AAC frames sent, %llu holes (%llu frames, longest %lld ms); dropped (ms of sound): "
                "microphone %.0f, mixer %.0f, encoder %.0f, writer %.0f",
                static_cast<unsigned long long>(framesSent.load()), static_cast<unsigned long long>(gaps.load()),
                static_cast<unsigned long long>(gapFrames.load()), static_cast<long long>(longestGapMs.load()),
                double(microphoneDropped.load()) * msPerFrame, double(mixerDropped.load()) * msPerFrame,
                double(encoderDropped.load()) * msPerFrame, double(writerDropped.load()) * msPerFrame);
  return text;
}

int64_t AudioGapWatch::sent(int64_t stampMs, int sampleRate, AudioCounters* counters) {
  if (counters) counters->framesSent.fetch_add(1);
  const int64_t last = lastMs_;
  lastMs_ = stampMs;
  // The first frame, or an unknown rate, has no earlier stamp to compare with, so it reports no
  // hole.
  if (last == INT64_MIN || sampleRate <= 0) return 0;
  const double frameMs = 1000.0 * AudioCounters::kFramesPerPacket / sampleRate;
  const int64_t step = stampMs - last;
  // Stamps are whole milliseconds: one frame apart is 23 or 24 ms at 44.1 kHz.
  if (double(step) <= 1.5 * frameMs) return 0;
  // At 44100 Hz a frame is about 23.2 ms, so a 70 ms step rounds to 3 frames and 2 are missing;
  // any step past the 1.5-frame bar counts at least 1.
  const int64_t missing = std::max<int64_t>(1, std::llround(double(step) / frameMs) - 1);
  if (counters) {
    counters->gaps.fetch_add(1);
    counters->gapFrames.fetch_add(static_cast<uint64_t>(missing));
    int64_t longest = counters->longestGapMs.load();
    // Raises the longest hole only when this step is longer; a failed exchange reloads the current
    // value and tries again.
    while (step > longest && !counters->longestGapMs.compare_exchange_weak(longest, step)) {
    }
  }
  return missing;
}

}  // namespace avgraph
