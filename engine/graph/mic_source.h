#pragma once
// The microphone as a graph source: 16-bit PCM from the microphone device, pushed into the
// mixer on the device's capture thread. Capture starts once record permission is granted,
// which may be after the source has been connected.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/graph/audio_counters.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"
#include "platform/media/microphone.h"

namespace avgraph::iOS {

// The capture time of each buffer's first sample. A device hands a buffer over once its last
// sample is recorded, and the thread that takes it may run late but never early: the earliest
// hand-over, less the samples recorded up to it, is when the first sample was recorded. The
// stamps then count the samples, so a late hand-over (a held-up thread, whose backlog comes in a
// burst after it) moves none of them; they step only over samples the device says it lost. The
// earliest hand-over of each second may move the origin later at a device clock's pace (a device
// a little slower than the steady clock), never at a late thread's. One per run of the device.
class MicCaptureClock {
 public:
  using Clock = std::chrono::steady_clock;
  // Milliseconds of the steady clock (since its epoch) at which the first of `frames` frames
  // handed over at `handedOver` was recorded; `lostBefore` frames, recorded just before them,
  // the device lost.
  double firstSampleMs(Clock::time_point handedOver, size_t frames, double rate, size_t lostBefore = 0);
  // Sample frames the device lost so far.
  int64_t lostFrames() const { return lostFrames_; }

 private:
  // How fast the origin may move later: 500 ppm, beyond a sound device's clock error, and a
  // loaded machine's late threads move it no faster.
  static constexpr double kDriftMsPerSecond = 0.5;
  bool started_ = false;
  uint64_t frames_ = 0;  // recorded so far, the lost ones included
  double origin_ = 0, secondMin_ = 0, secondStartMs_ = 0;
  int64_t lostFrames_ = 0;
};

// PCM leaves the source stamped with its first sample's capture time (steady-clock ms).
class MicSource : public ISource, public std::enable_shared_from_this<MicSource> {
 public:
  // deviceCreated: called with the new device right after it is made, before it starts.
  // counters (may be null): where the samples the device lost are counted.
  MicSource(double sampleRate, int channels, bool unusedFlag = false,
            std::function<void(platform::media::MicrophoneDevice*)> deviceCreated = {},
            std::shared_ptr<AudioCounters> counters = nullptr);
  ~MicSource() override;

  // Registers with the output when it is an audio mixer (ring of the default size).
  void setOutput(std::shared_ptr<IOutput> output) override;
  void setPause(bool pause);
  // Ends capture for good: stops the device and waits for its capture thread. The owner calls it
  // on its own queue before it lets the source go, so the source never dies on that thread.
  void stopCapture();

  bool isCapturing() const;
  bool isPaused() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace avgraph::iOS
