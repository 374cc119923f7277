/*
 * Turns microphone device buffers into stamped PCM deliveries for the graph's audio mixer. A
 * record-permission answer calls Core::startCapture, which configures the shared audio session,
 * creates and starts the device, and listens for route changes. Core::render then runs on the
 * device's capture thread, stamping each buffer through MicCaptureClock. Core is shared, and every
 * callback reaches it only through a weak link, so it may outlive the MicSource. stopCapture marks
 * it dead under its mutex, which stops a late permission answer or route change from acting.
 */
#include "engine/graph/mic_source.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/base/log.h"
#include "platform/media/audio_session.h"
#include "platform/store/notification_center.h"

namespace avgraph::iOS {

using platform::media::AudioSession;
using platform::media::MicrophoneDevice;

// Example at 48000 Hz, 480 frames (10 ms) per buffer: a first hand-over at 1000 ms gives origin
// 990 and returns 990. An on-time hand-over at 1010 ms gives origin 990 again and returns 1000. A
// late one at 1030 ms gives origin 1010, but origin_ keeps 990, so it still returns 1000.
double MicCaptureClock::firstSampleMs(Clock::time_point handedOver, size_t frames, double rate, size_t lostBefore) {
  const double handedMs = std::chrono::duration<double, std::milli>(handedOver.time_since_epoch()).count();
  frames_ += lostBefore;
  lostFrames_ += static_cast<int64_t>(lostBefore);
  // before counts the frames ahead of this buffer, lost ones included, so the stamp jumps over a
  // gap the device reported.
  const double before = double(frames_) * 1000.0 / rate;
  frames_ += frames;
  const double origin = handedMs - double(frames_) * 1000.0 / rate;
  if (!started_) {
    started_ = true;
    origin_ = secondMin_ = origin;
    secondStartMs_ = handedMs;
  } else if (handedMs >= secondStartMs_ + 1000.0) {
    // Only once a second has passed, and only when that second's earliest hand-over puts the
    // origin later, does origin_ move later: by at most 0.5 ms per elapsed second, e.g. no more
    // than 0.5 ms after 1 s.
    if (secondMin_ > origin_)
      origin_ += std::min(secondMin_ - origin_, kDriftMsPerSecond * (handedMs - secondStartMs_) / 1000.0);
    secondMin_ = origin;
    secondStartMs_ = handedMs;
  }
  secondMin_ = std::min(secondMin_, origin);
  // A hand-over earlier than any seen before moves the origin earlier at once, with no limit.
  origin_ = std::min(origin_, origin);
  return origin_ + before;
}

namespace {
// Raises input gain when no headset is on the route; the result is capped at 1.0, so 0.5 becomes
// 0.85 and 0.7 becomes 1.0.
constexpr float kSpeakerGainFactor = 1.7f;

bool headsetPluggedIn() {
  const std::string route = AudioSession::sharedInstance().currentRouteName();
  // An empty route name counts as no headset.
  if (route.empty()) {
    platform::logf("AudioRoute: SILENT, do nothing!");
    return false;
  }
  platform::logf("AudioRoute: %s", route.c_str());
  return route.find("Headphone") != std::string::npos || route.find("Headset") != std::string::npos;
}
}  // namespace

// What the capture thread, the permission answer and the route listener share; it outlives the
// source object while one of them still runs.
struct MicSource::Core {
  double sampleRate = 44100;
  int channels = 2;
  std::function<void(MicrophoneDevice*)> deviceCreated;
  std::shared_ptr<AudioCounters> counters;  // set before capture starts

  std::mutex mutex;  // device, savedGain, dead
  std::unique_ptr<MicrophoneDevice> device;
  float savedGain = 0;
  bool dead = false;
  bool paused = false;  // under mutex; mirrored in pausedFlag for the capture thread
  std::atomic<bool> pausedFlag{false};

  OutputSlot<IOutput> output;
  std::mutex selfMutex;
  std::weak_ptr<ISource> self;

  MicrophoneDevice::RenderCallback renderCallback() {
    // The capture thread holds the core alive only through this weak link's lock per buffer.
    std::weak_ptr<Core> weak = weakCore;
    // Each start counts its samples from its own first one.
    return [weak, clock = std::make_shared<MicCaptureClock>()](const int16_t* pcm, size_t frames, size_t lost) {
      // Each buffer locks the weak link itself, so after the core is gone the callback does
      // nothing.
      if (auto core = weak.lock()) core->render(pcm, frames, lost, *clock);
    };
  }

  void render(const int16_t* pcm, size_t frames, size_t lost, MicCaptureClock& captureClock) {
    const auto handedOver = std::chrono::steady_clock::now();
    // Read without the mutex, since the capture thread must not wait on the control thread.
    if (pausedFlag) return;
    auto out = output.lock();
    if (!out) return;
    std::weak_ptr<ISource> source;
    {
      std::lock_guard<std::mutex> l(selfMutex);
      // self is copied under selfMutex because setOutput may rewrite it on another thread.
      source = self;
    }
    // Stamped at capture: the steady clock's milliseconds of its first sample.
    const double firstMs = captureClock.firstSampleMs(handedOver, frames, sampleRate, lost);
    if (counters && lost != 0) counters->microphoneDropped.fetch_add(lost);
    AudioBufferMetadata md(firstMs, static_cast<int>(sampleRate), 16, channels, false, source);
    // The size is in bytes: 1024 stereo frames of 16-bit samples is 4096 bytes.
    out->deliverBuffer(reinterpret_cast<const uint8_t*>(pcm), frames * channels * sizeof(int16_t), md);
  }

  // Permission granted: set up the session and start the device.
  void startCapture() {
    std::lock_guard<std::mutex> l(mutex);
    // dead makes a permission answer that arrives after stopCapture do nothing; an existing device
    // blocks a second one.
    if (dead || device) return;
    AudioSession& session = AudioSession::sharedInstance();
    session.setCategory(platform::media::AudioCategory::PlayAndRecord,
                        platform::media::kAudioCategoryMixWithOthers | platform::media::kAudioCategoryDefaultToSpeaker);
    session.setActive(true);
    device = MicrophoneDevice::create(static_cast<int>(sampleRate), channels);
    if (!device) {
      platform::logf("[MicSource] no microphone device");
      return;
    }
    if (deviceCreated) deviceCreated(device.get());
    // A source paused before permission arrived gets its device created but not started;
    // setPause(false) starts it later.
    if (!paused) device->start(renderCallback());
    // The gain found before any boost is kept, so stopCapture can restore it.
    savedGain = session.inputGain();
    float gain = savedGain;
    if (!headsetPluggedIn()) gain *= kSpeakerGainFactor;
    if (session.isInputGainSettable()) session.setInputGain(std::min(gain, 1.0f));
    std::weak_ptr<Core> weak = weakCore;
    // The observer is keyed by the Core's address, the same pointer stopCapture removes it with.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::media::kAudioSessionRouteChangeNotification,
        [weak](const platform::Notification& n) {
          if (auto core = weak.lock()) core->routeChanged(n);
        });
  }

  void routeChanged(const platform::Notification& n) {
    const int reason = static_cast<int>(platform::intValue(platform::member(n.userInfo, "reason")));
    AudioSession& session = AudioSession::sharedInstance();
    std::lock_guard<std::mutex> l(mutex);
    if (dead) return;
    savedGain = session.inputGain();
    float gain = savedGain;
    // A newly available device leaves the current gain as read; only losing the old device (back
    // to the speaker) applies the boost.
    if (reason == platform::media::kRouteChangeNewDeviceAvailable) {
      platform::logf("headset");
    } else if (reason == platform::media::kRouteChangeOldDeviceUnavailable) {
      platform::logf("no headset");
      gain = std::min(savedGain * kSpeakerGainFactor, 1.0f);
    }
    if (session.isInputGainSettable()) session.setInputGain(gain);
  }

  std::weak_ptr<Core> weakCore;
};

// The bool argument is not used.
MicSource::MicSource(double sampleRate, int channels, bool, std::function<void(MicrophoneDevice*)> deviceCreated,
                     std::shared_ptr<AudioCounters> counters)
    : core_(std::make_shared<Core>()) {
  core_->counters = std::move(counters);
  core_->sampleRate = sampleRate;
  core_->channels = channels;
  core_->deviceCreated = std::move(deviceCreated);
  // The core keeps a weak link to itself so renderCallback and startCapture can hand out weak
  // references.
  core_->weakCore = core_;
  std::weak_ptr<Core> weak = core_;
  // Permission is asked for at once; the answer arrives on another thread.
  AudioSession::sharedInstance().requestRecordPermission([weak](bool granted) {
    if (!granted) return;
    if (auto core = weak.lock()) core->startCapture();
  });
}

MicSource::~MicSource() {
  if (auto out = core_->output.lock()) {
    // In the destructor weak_from_this no longer locks, so the mixer is told by identity instead.
    if (auto* mixer = dynamic_cast<IMixer*>(out.get())) mixer->removeSourceIdentity(sourceIdentity(this));
  }
  stopCapture();
}

void MicSource::stopCapture() {
  std::unique_ptr<MicrophoneDevice> device;
  {
    std::lock_guard<std::mutex> l(core_->mutex);
    // Set before the device is taken, so a concurrent startCapture or routeChanged sees dead and
    // does nothing.
    core_->dead = true;
    device = std::move(core_->device);
    if (device) {
      AudioSession& session = AudioSession::sharedInstance();
      if (session.isInputGainSettable()) session.setInputGain(core_->savedGain);
    }
  }
  platform::NotificationCenter::defaultCenter().removeObserver(core_.get());
  // Joins the capture thread (no delivery after this), unless called from a delivery.
  if (device) device->stop();
}

void MicSource::setOutput(std::shared_ptr<IOutput> output) {
  {
    std::lock_guard<std::mutex> l(core_->selfMutex);
    // Empty when the source is not owned by a shared pointer; its deliveries then name no source.
    core_->self = weak_from_this();
  }
  // The output is kept even when it is not an audio mixer; only the registration is skipped.
  core_->output.set(output);
  auto* mixer = dynamic_cast<IAudioMixer*>(output.get());
  if (!mixer) {
    platform::logf("Warning setOutput input arguments is null!");
    return;
  }
  // Registers only when the source is owned by a shared pointer.
  if (auto self = weak_from_this().lock()) mixer->addSource(self, 0);
}

void MicSource::setPause(bool pause) {
  std::lock_guard<std::mutex> l(core_->mutex);
  // A repeated pause or resume is ignored, so the device is not stopped or started twice.
  if (core_->paused == pause) return;
  core_->paused = pause;
  core_->pausedFlag = pause;
  platform::logf("\n[setPause]%d\n", pause ? 1 : 0);
  AudioSession& session = AudioSession::sharedInstance();
  if (pause) {
    if (core_->device) core_->device->stop();
    session.setActive(false);
  } else {
    session.setActive(true);
    // Each resume hands over a fresh callback and with it a fresh MicCaptureClock, so stamps
    // restart from the next first sample.
    if (core_->device) core_->device->start(core_->renderCallback());
  }
}

bool MicSource::isCapturing() const {
  std::lock_guard<std::mutex> l(core_->mutex);
  return core_->device && core_->device->isRunning();
}

bool MicSource::isPaused() const {
  std::lock_guard<std::mutex> l(core_->mutex);
  return core_->paused;
}

}  // namespace avgraph::iOS
