#include "platform/media/camera_session.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "platform/base/log.h"

namespace platform::media {

CameraSession::CameraSession() = default;

CameraSession::~CameraSession() { stopRunning(); }

void CameraSession::beginConfiguration() {
  std::lock_guard guard(mutex_);
  ++configuring_;
}

void CameraSession::commitConfiguration() {
  std::lock_guard guard(mutex_);
  if (configuring_ > 0) --configuring_;
}

bool CameraSession::canAddInput(const CameraDeviceRef& device) const {
  std::lock_guard guard(mutex_);
  // One camera at a time, and never the same one twice.
  return device && inputs_.empty();
}

void CameraSession::addInput(const CameraDeviceRef& device) {
  if (!canAddInput(device)) return;
  std::lock_guard guard(mutex_);
  inputs_.push_back(device);
}

void CameraSession::removeInput(const CameraDeviceRef& device) {
  std::lock_guard guard(mutex_);
  inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), device), inputs_.end());
}

std::vector<CameraDeviceRef> CameraSession::inputs() const {
  std::lock_guard guard(mutex_);
  return inputs_;
}

std::vector<PixelFormat> CameraSession::availablePixelFormats() const {
  std::lock_guard guard(mutex_);
  std::vector<PixelFormat> formats{PixelFormat::NV12VideoRange};
  if (inputs_.empty() || inputs_.front()->offersFullRange())
    formats.push_back(PixelFormat::NV12FullRange);
  formats.push_back(PixelFormat::BGRA);
  return formats;
}

void CameraSession::setPixelFormat(PixelFormat format) {
  std::lock_guard guard(mutex_);
  format_ = format;
}

bool CameraSession::canAddOutput() const {
  std::lock_guard guard(mutex_);
  return !hasOutput_;
}

void CameraSession::addOutput(FrameHandler handler) {
  std::lock_guard guard(mutex_);
  if (hasOutput_) return;
  handler_ = std::move(handler);
  hasOutput_ = true;
}

void CameraSession::removeOutput() {
  std::lock_guard guard(mutex_);
  handler_ = nullptr;
  hasOutput_ = false;
}

void CameraSession::setPreset(const std::string& preset) {
  int w = 0, h = 0;
  if (!cameraPresetSize(preset, &w, &h)) {
    logf("[camera] unknown preset \"%s\"", preset.c_str());
    return;
  }
  std::lock_guard guard(mutex_);
  preset_ = preset;
}

std::string CameraSession::preset() const {
  std::lock_guard guard(mutex_);
  return preset_;
}

void CameraSession::setConnectionFrameRate(double rate) {
  std::lock_guard guard(mutex_);
  connectionRate_ = rate;
}

double CameraSession::connectionFrameRate() const {
  std::lock_guard guard(mutex_);
  return connectionRate_;
}

double CameraSession::currentRate() const {
  std::lock_guard guard(mutex_);
  double rate = 0;
  if (!inputs_.empty()) {
    const auto& device = inputs_.front();
    if (device->supportsActiveFrameDuration()) rate = device->activeFrameRate();
    if (rate <= 0) {
      auto ranges = device->activeFormat().frameRateRanges;
      if (!ranges.empty()) rate = std::min(30.0, ranges.back().maxFrameRate);
    }
  }
  if (connectionRate_ > 0 && (inputs_.empty() || !inputs_.front()->supportsActiveFrameDuration()))
    rate = connectionRate_;
  return rate > 0 ? rate : 30.0;
}

void CameraSession::startRunning() {
  if (running_.exchange(true)) return;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, stop = stop_] { run(stop); });
}

void CameraSession::stopRunning() {
  if (!running_.exchange(false)) return;
  {
    std::lock_guard guard(wakeMutex_);
    *stop_ = true;
  }
  wake_.notify_all();
  stopCaptureThread(thread_, stop_);
}

void CameraSession::run(std::shared_ptr<std::atomic<bool>> stop) {
  // A name of its own: unnamed, it would carry its creator's (the graph queue's).
  pthread_setname_np(pthread_self(), "zv.camera");
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  scheduleStart_.store(start.time_since_epoch().count());
  auto next = start;
  std::shared_ptr<PixelBufferPool> pool;
  CameraDeviceRef opened;
  uint64_t index = 0;
  double slippedFrames = 0;
  // Stopped from the frame handler, the session may be gone when the handler returns: after it
  // only the run's own stop flag and locals are touched.
  while (!*stop) {
    {
      std::unique_lock lock(wakeMutex_);
      wake_.wait_until(lock, next, [&stop] { return stop->load(); });
    }
    if (*stop) break;
    const double rate = currentRate();
    // The picture is taken at the schedule's time (a thread that wakes late does not make it
    // later), or now when the schedule moved on past it.
    const auto period = std::chrono::nanoseconds(int64_t(1e9 / rate));
    auto taken = next;
    next += period;
    if (const auto now = Clock::now(); next < now) {
      taken = now;
      // The schedule moves on: the frames it had due in the time lost are never taken, and the
      // next one is a period after this one (at `now` itself it would carry this one's stamp).
      const auto whole = static_cast<uint64_t>(slippedFrames);
      slippedFrames += std::chrono::duration<double>(now - next).count() * rate;
      slipped_.fetch_add(static_cast<uint64_t>(slippedFrames) - whole);
      next = now + period;
    }

    CameraDeviceRef device;
    FrameHandler handler;
    PixelFormat format;
    int w = 0, h = 0;
    {
      std::lock_guard guard(mutex_);
      if (!inputs_.empty()) device = inputs_.front();
      handler = handler_;
      format = format_;
      cameraPresetSize(preset_, &w, &h);
    }
    if (device != opened) {
      if (opened) opened->close();
      opened = device && device->open(w, h) ? device : nullptr;
    }
    if (!opened || !handler) continue;
    if (!pool || pool->width() != w || pool->height() != h || pool->format() != format)
      pool = std::make_shared<PixelBufferPool>(w, h, format, 3);
    PixelBufferRef frame = pool->acquire();
    // Stamped when it was taken, not when drawn: drawing takes time a real sensor does not.
    const auto pts = std::chrono::duration_cast<std::chrono::nanoseconds>(taken - start);
    if (!frame || !opened->produceFrame(*frame, index, rate)) continue;
    ++index;
    ++produced_;
    handler(frame, MediaTime::make(pts.count(), 1000000000));
  }
  if (opened) opened->close();
}

}  // namespace platform::media
