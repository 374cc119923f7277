#include "platform/media/microphone.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/dispatch/clock.h"
#include "platform/media/device_libraries.h"

namespace platform::media {

namespace {

void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

class AlsaMicrophone : public MicrophoneDevice {
 public:
  static std::unique_ptr<AlsaMicrophone> open(const std::string& device, int sampleRate, int channels) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return nullptr;
    // 20 ms periods, half a second of buffer.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                           sampleRate, 1, 500000) < 0) {
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::unique_ptr<AlsaMicrophone>(new AlsaMicrophone(pcm, sampleRate, channels));
  }
  ~AlsaMicrophone() override {
    stop();
    snd_pcm_close(pcm_);
  }
  bool start(RenderCallback callback) override {
    std::lock_guard<std::mutex> l(mutex_);
    if (running_ || !callback) return running_;
    if (snd_pcm_prepare(pcm_) < 0 || snd_pcm_start(pcm_) < 0) return false;
    running_ = true;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, callback = std::move(callback), stop = stop_] { run(callback, stop); });
    return true;
  }
  void stop() override {
    std::lock_guard<std::mutex> l(mutex_);
    if (!running_) return;
    running_ = false;
    if (stopCaptureThread(thread_, stop_)) snd_pcm_drop(pcm_);
  }
  bool isRunning() const override { return running_; }
  std::string name() const override { return "alsa"; }
  int sampleRate() const override { return sampleRate_; }
  int channels() const override { return channels_; }

 private:
  AlsaMicrophone(snd_pcm_t* pcm, int rate, int channels) : pcm_(pcm), sampleRate_(rate), channels_(channels) {}

  void run(const RenderCallback& callback, const std::shared_ptr<std::atomic<bool>>& stop) {
    nameThread("zv.mic.capture");
    const snd_pcm_uframes_t chunk = static_cast<snd_pcm_uframes_t>(sampleRate_ / 50);
    std::vector<int16_t> pcm(chunk * channels_);
    snd_pcm_t* device = pcm_;
    // An overrun loses what was recorded from the last read until capture starts again: about
    // the time between them, said with the next buffer.
    auto lastRead = std::chrono::steady_clock::now();
    size_t lost = 0;
    auto recover = [&](int error) {
      const bool overrun = error == -EPIPE;
      if (snd_pcm_recover(device, error, 1) < 0) return false;
      if (overrun)
        lost += static_cast<size_t>(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lastRead).count() * sampleRate_);
      return true;
    };
    // After a callback that stopped the device, nothing of the device is touched again: it may
    // already be gone.
    while (!*stop) {
      int w = snd_pcm_wait(device, 200);  // bounded, so stop is seen
      if (w < 0) {
        if (!recover(w)) {
          platform::logf("[MicrophoneDevice] capture failed: %s", snd_strerror(w));
          return;
        }
        continue;
      }
      if (w == 0) continue;
      snd_pcm_sframes_t n = snd_pcm_readi(device, pcm.data(), chunk);
      if (n == -EAGAIN) continue;
      if (n < 0) {
        if (!recover(static_cast<int>(n))) {
          platform::logf("[MicrophoneDevice] capture failed: %s", snd_strerror(static_cast<int>(n)));
          return;
        }
        continue;
      }
      if (n > 0) {
        lastRead = std::chrono::steady_clock::now();
        callback(pcm.data(), static_cast<size_t>(n), std::exchange(lost, 0));
      }
    }
  }

  snd_pcm_t* pcm_;
  int sampleRate_;
  int channels_;
  std::mutex mutex_;
  std::atomic<bool> running_{false};
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<MicrophoneDevice> MicrophoneDevice::create(int sampleRate, int channels) {
  if (sampleRate < 8000 || sampleRate > 192000 || channels < 1 || channels > 2) return nullptr;
  const std::string choice = Settings::string("media.microphone", "auto");
  std::string missing;
  // Without its library no ALSA device opens: the setting decides as if none did.
  const bool alsaLibrary = choice != "synthetic" && deviceLibrary(DeviceLibrary::Alsa).open(&missing);
  if (choice != "synthetic" && !alsaLibrary)
    platform::logf("[MicrophoneDevice] %s", deviceLibrary(DeviceLibrary::Alsa).describeFailure(missing).c_str());
  if (choice == "alsa" && !alsaLibrary) return nullptr;
  if (alsaLibrary) {
    const std::string device = Settings::string("media.alsa_capture_device", "default");
    // ALSA prints to stderr when no card exists; that is expected on machines without sound.
    snd_lib_error_set_handler(quietAlsaError);
    if (auto alsa = AlsaMicrophone::open(device, sampleRate, channels)) return alsa;
    if (choice == "alsa") {
      platform::logf("[MicrophoneDevice] no capture device \"%s\"", device.c_str());
      return nullptr;
    }
  }
  return std::make_unique<SyntheticMicrophone>(sampleRate, channels, SyntheticMicrophone::optionsFromSettings());
}

SyntheticMicrophone::Options SyntheticMicrophone::optionsFromSettings() {
  Options o;
  o.bufferFrames = static_cast<int>(Settings::integer("media.synthetic_microphone.buffer_frames", o.bufferFrames));
  o.toneHz = Settings::number("media.synthetic_microphone.tone_hz", o.toneHz);
  o.beepHz = Settings::number("media.synthetic_microphone.beep_hz", o.beepHz);
  o.beepMilliseconds = static_cast<int>(Settings::integer("media.synthetic_microphone.beep_ms", o.beepMilliseconds));
  o.rateSkewPpm = Settings::number("media.synthetic_microphone.rate_skew_ppm", o.rateSkewPpm);
  o.beepCycle = static_cast<int>(Settings::integer("media.synthetic_microphone.beep_cycle", o.beepCycle));
  o.stallAtMs = static_cast<int>(Settings::integer("media.synthetic_microphone.stall_at_ms", o.stallAtMs));
  o.stallMs = static_cast<int>(Settings::integer("media.synthetic_microphone.stall_ms", o.stallMs));
  return o;
}

namespace {

// A whole frequency f repeats after rate / gcd(f, rate) samples (441 for 1 kHz at 44.1 kHz):
// one period, read by index, gives every sample without a sine per sample.
std::vector<double> periodTable(double hz, double amplitude, int rate) {
  if (!(hz >= 0) || hz != std::floor(hz) || hz > rate) return {};
  const int64_t period = rate / std::gcd(static_cast<int64_t>(hz), static_cast<int64_t>(rate));
  std::vector<double> table(static_cast<size_t>(period));
  for (int64_t i = 0; i < period; ++i)
    table[static_cast<size_t>(i)] = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
  return table;
}

double periodic(const std::vector<double>& table, double hz, double amplitude, int rate, int64_t n) {
  if (!table.empty()) return table[static_cast<size_t>(n % static_cast<int64_t>(table.size()))];
  return amplitude * std::sin(2 * M_PI * hz * (static_cast<double>(n) / rate));
}

}  // namespace

SyntheticMicrophone::SyntheticMicrophone(int sampleRate, int channels, Options options)
    : sampleRate_(sampleRate), channels_(channels), options_(options) {
  if (options_.bufferFrames < 16) options_.bufferFrames = 16;
  if (options_.bufferFrames > 16384) options_.bufferFrames = 16384;
  if (std::fabs(options_.rateSkewPpm) > 100000) options_.rateSkewPpm = 0;
  options_.beepCycle = std::clamp(options_.beepCycle, 1, 16);
  options_.stallMs = std::clamp(options_.stallMs, 0, 60000);
  toneTable_ = periodTable(options_.toneHz, options_.toneAmplitude, sampleRate_);
  beepTable_ = periodTable(options_.beepHz, options_.beepAmplitude, sampleRate_);
}

namespace {
std::mutex gObserverMutex;
std::function<void(std::chrono::nanoseconds)>& scheduleObserver() {
  static std::function<void(std::chrono::nanoseconds)> observer;
  return observer;
}
}  // namespace

void SyntheticMicrophone::setScheduleObserver(std::function<void(std::chrono::nanoseconds)> observer) {
  std::lock_guard<std::mutex> l(gObserverMutex);
  scheduleObserver() = std::move(observer);
}

SyntheticMicrophone::~SyntheticMicrophone() { stop(); }

bool SyntheticMicrophone::inBeep(int64_t n) const {
  const int64_t inSecond = n % sampleRate_;
  const int64_t lengths = 1 + (n / sampleRate_) % options_.beepCycle;
  // A beep never fills its second: the quiet before the next one marks where it starts.
  return inSecond < std::min<int64_t>(static_cast<int64_t>(sampleRate_) * options_.beepMilliseconds * lengths / 1000,
                                      sampleRate_ * 9 / 10);
}

int16_t SyntheticMicrophone::sampleAt(int64_t n) const {
  double v = periodic(toneTable_, options_.toneHz, options_.toneAmplitude, sampleRate_, n);
  if (inBeep(n)) v += periodic(beepTable_, options_.beepHz, options_.beepAmplitude, sampleRate_, n);
  return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

bool SyntheticMicrophone::start(RenderCallback callback) {
  std::lock_guard<std::mutex> l(mutex_);
  if (running_) return true;
  if (!callback) return false;
  running_ = true;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  // The schedule starts now, on the caller's thread, not whenever the thread gets to run.
  const auto start = platform::dispatch::clock()->now();
  {
    std::lock_guard<std::mutex> o(gObserverMutex);
    if (scheduleObserver()) scheduleObserver()(start);
  }
  thread_ = std::thread([this, callback = std::move(callback), start, stop = stop_] { run(callback, start, stop); });
  return true;
}

void SyntheticMicrophone::stop() {
  std::lock_guard<std::mutex> l(mutex_);
  if (!running_) return;
  running_ = false;
  stopCaptureThread(thread_, stop_);
}

namespace {
// What the synthetic device holds before it overruns: more than a loaded machine's late thread
// ever needs, as much as a sound device holds.
constexpr double kDeviceBufferSeconds = 1.0;
}  // namespace

void SyntheticMicrophone::run(RenderCallback callback, std::chrono::nanoseconds start,
                              std::shared_ptr<std::atomic<bool>> stop) {
  nameThread("zv.mic.synth");  // at most 15 characters, or the name is refused
  // Paced by the process clock: the monotonic clock in the application, a manual clock that
  // tests step (then the thread polls it instead of sleeping until the deadline).
  const std::shared_ptr<platform::dispatch::Clock> clock = platform::dispatch::clock();
  const auto poll = clock->isManual() ? std::chrono::nanoseconds(std::chrono::milliseconds(1))
                                      : std::chrono::nanoseconds(std::chrono::milliseconds(20));
  const double rate = sampleRate_ * (1.0 + options_.rateSkewPpm * 1e-6);
  const size_t frames = static_cast<size_t>(options_.bufferFrames);
  std::vector<int16_t> pcm(frames * channels_);
  int64_t emitted = 0;
  size_t lost = 0;  // said with the next buffer
  const int64_t stallAt = options_.stallAtMs < 0 ? -1 : int64_t(options_.stallAtMs) * sampleRate_ / 1000;
  bool stalled = false;
  // After a callback that stopped the device, nothing of the device is touched again: it may
  // already be gone.
  while (!*stop) {
    if (!stalled && stallAt >= 0 && emitted >= stallAt) {
      // What the stall would have recorded is lost: the samples move on, unheard.
      stalled = true;
      const int64_t stallFrames = int64_t(options_.stallMs) * sampleRate_ / 1000;
      position_ += stallFrames;
      emitted += stallFrames;
      lost += static_cast<size_t>(stallFrames);
    }
    // A thread held up past the device's buffer (the whole process stopped, a machine that
    // slept) finds it overrun, as a real device's: what was recorded up to now is lost, and
    // capture goes on from now, not with a backlog handed over late. The application's clock
    // only: a manual clock's steps are no stall.
    if (!clock->isManual()) {
      const int64_t recorded = static_cast<int64_t>(
          std::chrono::duration<double>(clock->now() - start).count() * rate);
      if (recorded - emitted > static_cast<int64_t>(kDeviceBufferSeconds * sampleRate_)) {
        const int64_t overrun = recorded - emitted;
        position_ += overrun;
        emitted += overrun;
        lost += static_cast<size_t>(overrun);
      }
    }
    // A buffer is ready once its last sample has been "recorded".
    const auto due = start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::duration<double>((emitted + frames) / rate));
    while (!*stop && clock->now() < due) {
      std::this_thread::sleep_for(clock->isManual() ? poll : std::min(due - clock->now(), poll));
    }
    if (*stop) break;
    for (size_t i = 0; i < frames; ++i) {
      const int16_t v = sampleAt(position_ + static_cast<int64_t>(i));
      for (int c = 0; c < channels_; ++c) pcm[i * channels_ + c] = v;
    }
    position_ += static_cast<int64_t>(frames);
    emitted += static_cast<int64_t>(frames);
    callback(pcm.data(), frames, std::exchange(lost, 0));
  }
}

}  // namespace platform::media
