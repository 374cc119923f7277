#pragma once
// The microphone: interleaved signed 16-bit PCM handed to a callback on the device's own
// capture thread, one hardware buffer at a time. ALSA capture when a device opens; otherwise a
// synthetic microphone. The setting "media.microphone" chooses: "auto" (ALSA, else synthetic),
// "alsa" (ALSA only, none when it fails) or "synthetic".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/capture_thread.h"

namespace platform::media {

class MicrophoneDevice {
 public:
  // pcm: frames x channels samples, valid during the call. lostBefore: sample frames the device
  // recorded just before these and lost (its buffer overran), 0 almost always: a buffer handed
  // over late lost nothing unless the device says so.
  using RenderCallback = std::function<void(const int16_t* pcm, size_t frames, size_t lostBefore)>;

  // By the setting; null only when "alsa" is asked for and no device opens.
  static std::unique_ptr<MicrophoneDevice> create(int sampleRate, int channels);

  virtual ~MicrophoneDevice() = default;
  // Starts capture; callbacks run on the device's thread until stop. False when it cannot run.
  virtual bool start(RenderCallback callback) = 0;
  // After stop returns no callback runs. start may be called again. Called from a callback (on
  // the device's own thread) it does not wait: the thread ends when that callback returns, and
  // the device may be destroyed meanwhile.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  virtual std::string name() const = 0;
  virtual int sampleRate() const = 0;
  virtual int channels() const = 0;
};

// A deterministic test signal: a quiet tone with a 1 kHz beep at the start of every second of
// samples. With a beep cycle above 1 the beep of second k lasts (1 + k % cycle) beep lengths,
// so a measurement can tell which second a beep belongs to. Buffers are paced by the monotonic clock at the nominal rate times (1 + skew), so a
// skewed device delivers slightly more or fewer samples per wall-clock second. A capture thread
// held up for more than a second of samples (the process stopped) finds the device overrun: what
// it recorded meanwhile is lost, said with the next buffer, and capture goes on from then.
class SyntheticMicrophone : public MicrophoneDevice {
 public:
  struct Options {
    int bufferFrames = 1024;
    double toneHz = 440.0;
    double toneAmplitude = 0.1;   // of full scale
    double beepHz = 1000.0;
    double beepAmplitude = 0.5;
    int beepMilliseconds = 50;
    int beepCycle = 1;
    double rateSkewPpm = 0.0;
    // A device that stops for stallMs once its schedule reaches stallAtMs and loses what it would
    // have recorded meanwhile, as a real one whose buffer overran (negative: never); it says so
    // with its next buffer.
    int stallAtMs = -1;
    int stallMs = 0;
  };
  // Told of every run's schedule start (the clock's time of its first sample), on the thread
  // that starts it: a bench sets the beeps it hears against when they were recorded. Null: none.
  static void setScheduleObserver(std::function<void(std::chrono::nanoseconds start)> observer);
  static Options optionsFromSettings();

  SyntheticMicrophone(int sampleRate, int channels, Options options);
  ~SyntheticMicrophone() override;

  bool start(RenderCallback callback) override;
  void stop() override;
  bool isRunning() const override { return running_; }
  std::string name() const override { return "synthetic"; }
  int sampleRate() const override { return sampleRate_; }
  int channels() const override { return channels_; }

  // The value of sample n (every channel carries the same value).
  int16_t sampleAt(int64_t n) const;
  // Whether sample n lies inside a beep.
  bool inBeep(int64_t n) const;

 private:
  void run(RenderCallback callback, std::chrono::nanoseconds start, std::shared_ptr<std::atomic<bool>> stop);

  int sampleRate_;
  int channels_;
  Options options_;
  std::mutex mutex_;  // start/stop
  std::atomic<bool> running_{false};
  std::shared_ptr<std::atomic<bool>> stop_;  // one per run, shared with its thread
  std::thread thread_;
  int64_t position_ = 0;  // next sample index; touched by the capture thread while running
  // One period of the tone and of the beep (amplitude applied), for whole frequencies: sample n
  // reads index n % size. Empty for a frequency that repeats within no whole number of samples,
  // which is computed sample by sample.
  std::vector<double> toneTable_;
  std::vector<double> beepTable_;
};

}  // namespace platform::media
