#pragma once
// What became of one push's sound on its way to the viewer, counted as the pictures' losses are:
// the sample frames (one per sampling instant, all channels) each stage lost, the AAC frames
// sent, and the holes in the stamps of what was sent. A hole is sound the viewer never gets: it
// is counted (and logged) where it shows, whether or not a stage saw the sound go.

#include <atomic>
#include <cstdint>
#include <string>

namespace avgraph {

struct AudioCounters {
  static constexpr int kFramesPerPacket = 1024;  // sample frames per AAC frame

  // Sample frames the microphone device says it lost (its buffer overran).
  std::atomic<uint64_t> microphoneDropped{0};
  // Sample frames the mixer could not take (its ring full, or a format it could not convert).
  std::atomic<uint64_t> mixerDropped{0};
  // Sample frames the AAC encoder did not encode (a failed frame, a part of a window).
  std::atomic<uint64_t> encoderDropped{0};
  // Sample frames (whole AAC frames) the push's writer left out (its queue full, a failed or
  // refused write, a stamp not past the last).
  std::atomic<uint64_t> writerDropped{0};

  // AAC frames that went to the push's muxer, the holes in their stamps (a step of more than one
  // and a half frames), the AAC frames those holes lack, and the longest hole.
  std::atomic<uint64_t> framesSent{0};
  std::atomic<uint64_t> gaps{0};
  std::atomic<uint64_t> gapFrames{0};
  std::atomic<int64_t> longestGapMs{0};

  uint64_t dropped() const {
    return microphoneDropped.load() + mixerDropped.load() + encoderDropped.load() + writerDropped.load();
  }
  // One line for logs and benches.
  std::string summary(int sampleRate) const;
};

// The stamps (ms) of one stream's AAC frames as they are sent, one after the other; one thread.
class AudioGapWatch {
 public:
  // Notes a frame sent at `stampMs`; returns the AAC frames missing just before it (0: none),
  // and counts the frame and any hole in `counters` (may be null).
  int64_t sent(int64_t stampMs, int sampleRate, AudioCounters* counters);

 private:
  int64_t lastMs_ = INT64_MIN;
};

}  // namespace avgraph
