#pragma once
// The audio mixer: each source's PCM is buffered in a ring; on the mixer's own thread
// ("com.avgraph.audiomixer") one window is handed downstream per step of a fixed grid that
// starts at the graph's start time. A source is drained only once its ring holds the buffer
// duration's worth of audio.
//
// A source that stamps its PCM with the capture time of the first sample (milliseconds of the
// steady clock since its epoch; 0: not stamped) has its windows stamped with the capture time
// of their first sample, less the start time (1 at the earliest, and each at least a whole
// millisecond past the one before); what it recorded before the start is left out.
// Such windows need no steady grid: every whole window such a source holds goes on at the next
// tick, without the buffer duration's wait (which would only make the audio later, and the
// muxer holds each picture until the audio has reached its time). Windows of a source without
// stamps carry the grid time.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/graph/audio_counters.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"
#include "engine/graph/ring_buffer.h"
#include "platform/media/audio_converter.h"

namespace avgraph {

class GenericAudioMixer : public IAudioMixer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr const char* kThreadName = "com.avgraph.audiomixer";

  // frameDuration: seconds per mixing window. startThread false: no mixer thread; a test drives
  // the ticks with mixDue.
  GenericAudioMixer(int outChannels, int outSampleRate, int bitsPerChannel, double frameDuration,
                    bool startThread = true);
  ~GenericAudioMixer() override;

  // IOutput
  void setStartTime(Clock::time_point start) override;
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  // ITransform
  void setOutput(std::shared_ptr<IOutput> output) override { output_.set(output); }
  // IMixer
  void addSource(std::shared_ptr<ISource> source, size_t ringBytes = 0) override;
  void removeSource(std::shared_ptr<ISource> source) override;
  void removeSourceIdentity(size_t identity) override;
  // IAudioMixer
  void setInputGain(std::weak_ptr<ISource> source, float gain) override;
  void setChannels(int channels) override;
  void setSampleRate(float sampleRate) override;
  void setBufferDuration(double seconds) override;
  // The base converts nothing: null (the chunk is dropped).
  std::shared_ptr<Buffer> resample(const uint8_t* data, size_t size, const IMetadata& metadata) override;

  // Runs every tick that is due at `now` (late ticks one after the other, on the grid).
  // Returns how many ran. The mixer thread calls it; tests without a thread call it directly.
  int mixDue(Clock::time_point now);
  // Hands on, between ticks, every whole window that stamping sources hold. The mixer thread
  // calls it when such a source delivers; tests without a thread call it directly.
  void handOnWholeWindows();

  // Where the sound the mixer cannot take is counted (null: nowhere).
  void setCounters(std::shared_ptr<AudioCounters> counters);

  // Readings for tests and diagnostics.
  bool hasSource(size_t identity) const;
  float gain(size_t identity) const;
  size_t ringSize(size_t identity) const;
  size_t ringCapacity(size_t identity) const;
  size_t windowBytes() const;
  size_t thresholdBytes() const;
  std::chrono::microseconds step() const;

 protected:
  // The mixer's output format (rate, channels, 16 bits).
  platform::media::AudioFormat mixerFormat() const;
  // The identity of the source a delivery names; 0 when it is not a source of this mixer.
  size_t deliveringSource(const std::weak_ptr<ISource>& source) const;

 private:
  void run();
  size_t thresholdBytesLocked() const;
  // One pass over the rings under the mixer lock; stampedOnly leaves the grid's sources alone.
  void handOnLocked(bool stampedOnly);
  // Wakes the mixer thread (a new start, a whole stamped window, the end).
  void poke();

  // Mixer lock: the grid, the format and the mixing buffer; held for a whole tick.
  mutable std::mutex mixMutex_;
  std::condition_variable wake_;
  Clock::time_point startTime_{};
  Clock::time_point nextMixTime_{};
  double frameDuration_;
  double bufferDuration_;
  int outChannels_;
  int outSampleRate_;
  int bitsPerChannel_ = 16;
  int bytesPerSample_;
  std::vector<uint8_t> mixBuffer_;
  std::atomic<bool> exiting_{false};
  const bool threaded_;
  // Wake-up of the mixer thread; never held across a tick, so a delivery never waits for one.
  std::mutex wakeMutex_;
  bool poked_ = false;

  // The identity of the source a weak reference names, found without locking it: a delivery
  // must never hold the source alive, or its last release could land on the capture thread,
  // whose device would then stop (and join) itself. 0 when it is not a source of this mixer.
  size_t identityOf(const std::weak_ptr<ISource>& source) const;

  // Table lock: rings, gains and the sources' weak references. Never held across a delivery,
  // so the capture thread never waits for a tick.
  mutable std::mutex tableMutex_;
  std::map<size_t, std::shared_ptr<RingBuffer>> rings_;
  std::map<size_t, float> gains_;
  std::map<size_t, std::weak_ptr<ISource>> owners_;
  // Stamping sources: the capture time (steady-clock ms) just past the newest byte in the ring.
  std::map<size_t, double> capturedUntilMs_;
  // The start in steady-clock ms (NaN: not known yet), for what a full ring lets go.
  double startedAtMs_ = NAN;
  std::shared_ptr<AudioCounters> counters_;
  // Under the mixer lock.
  std::vector<uint8_t> discard_;
  double lastCapturedTs_ = -1;  // the last stamped window's stamp; -1: none since the start

  OutputSlot<IOutput> output_;
  std::thread thread_;
};

namespace Apple {

// The mixer whose resample converts rate, width and channel count (libswresample). Each source
// keeps its converter while its format stays, so its chunks join as one stream: a converter per
// chunk would pad every chunk's end and start the next from silence (a click at each edge).
class AudioMixer : public GenericAudioMixer {
 public:
  using GenericAudioMixer::GenericAudioMixer;
  // Empty when the input already has the mixer's format; otherwise the converted PCM (a filled
  // size of 0 while the converter's filter fills); null when it cannot be converted.
  std::shared_ptr<Buffer> resample(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  // A source added again or removed starts over with a new converter.
  void addSource(std::shared_ptr<ISource> source, size_t ringBytes = 0) override;
  void removeSourceIdentity(size_t identity) override;

 private:
  std::mutex convertersMutex_;
  std::map<size_t, std::unique_ptr<platform::media::AudioConverter>> converters_;
};

}  // namespace Apple
}  // namespace avgraph
