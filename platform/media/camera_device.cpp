/*
 * Models camera devices and the list of them the process sees. Each CameraDevice keeps its
 * configuration (focus, zoom, torch, frame rate) under its own mutex. A setting is accepted only
 * between lockForConfiguration and unlockForConfiguration and only when the device's capabilities
 * allow it, and each accepted change is counted. SyntheticCamera fills frames with the shared test
 * pattern or a per-position replacement pattern. cameraVideoDevices builds the device list from
 * V4L2 or from synthetic settings entries parsed by capabilitiesFromSettings, and caches it per
 * settings document.
 */
#include "platform/media/camera_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_pattern.h"

namespace platform::media {

const char* const kCameraPresetHigh = "High";
const char* const kCameraPreset1280x720 = "1280x720";
const char* const kCameraPreset640x480 = "640x480";
const char* const kCameraPresetMedium = "Medium";

// Names are compared exactly, e.g. "640x480" gives 640 by 480. An unknown name returns false and
// leaves width and height untouched.
bool cameraPresetSize(const std::string& preset, int* width, int* height) {
  struct Entry {
    const char* name;
    int w, h;
  };
  static const Entry kPresets[] = {{kCameraPresetHigh, 1920, 1080},
                                   {kCameraPreset1280x720, 1280, 720},
                                   {kCameraPreset640x480, 640, 480},
                                   {kCameraPresetMedium, 480, 360}};
  for (const auto& e : kPresets)
    if (preset == e.name) {
      *width = e.w;
      *height = e.h;
      return true;
    }
  return false;
}

CameraDevice::CameraDevice(Capabilities caps) : caps_(std::move(caps)) {}
CameraDevice::~CameraDevice() = default;

CameraFormat CameraDevice::activeFormat() const {
  // Reads only the capabilities, so it takes no lock.
  return CameraFormat{caps_.maxZoom, caps_.frameRateRanges};
}

bool CameraDevice::lockForConfiguration(std::string* error) {
  std::lock_guard guard(mutex_);
  // The error pointer may be null; the device then stays unlocked.
  if (caps_.lockFails) {
    if (error) *error = "the device \"" + caps_.name + "\" is in use and cannot be configured";
    return false;
  }
  locked_ = true;
  return true;
}

void CameraDevice::unlockForConfiguration() {
  std::lock_guard guard(mutex_);
  locked_ = false;
}

// Callers must already hold mutex_, since locked_ is read here without locking.
bool CameraDevice::requireLock(const char* what) const {
  if (locked_) return true;
  logf("[camera] %s of \"%s\" changed without the configuration lock; ignored", what,
       caps_.name.c_str());
  return false;
}

bool CameraDevice::isFocusModeSupported(FocusMode mode) const {
  // Locked focus is always allowed; every other mode needs autoFocus.
  if (mode == FocusMode::Locked) return true;
  return caps_.autoFocus;
}

void CameraDevice::setFocusPointOfInterest(double x, double y) {
  std::lock_guard guard(mutex_);
  if (!requireLock("focus point") || !caps_.focusPointOfInterest) return;
  // Coordinates are clamped to the unit square, e.g. (1.4, -0.2) is stored as (1.0, 0.0).
  focusPoint_ = {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
  ++changes_;
}

void CameraDevice::setFocusMode(FocusMode mode) {
  std::lock_guard guard(mutex_);
  if (!requireLock("focus mode") || !isFocusModeSupported(mode)) return;
  focusMode_ = mode;
  ++changes_;
}

std::pair<double, double> CameraDevice::focusPointOfInterest() const {
  std::lock_guard guard(mutex_);
  return focusPoint_;
}

FocusMode CameraDevice::focusMode() const {
  std::lock_guard guard(mutex_);
  return focusMode_;
}

float CameraDevice::videoZoomFactor() const {
  std::lock_guard guard(mutex_);
  return zoom_;
}

void CameraDevice::setVideoZoomFactor(float factor) {
  std::lock_guard guard(mutex_);
  if (!requireLock("zoom")) return;
  // capabilitiesFromSettings keeps maxZoom at least 1, which std::clamp needs. With maxZoom 4, a
  // factor of 0.5 becomes 1 and 6 becomes 4.
  zoom_ = std::clamp(factor, 1.0f, caps_.maxZoom);
  ++changes_;
}

TorchMode CameraDevice::torchMode() const {
  std::lock_guard guard(mutex_);
  return torch_;
}

void CameraDevice::setTorchMode(TorchMode mode) {
  std::lock_guard guard(mutex_);
  if (!requireLock("torch") || !caps_.torch) return;
  torch_ = mode;
  ++changes_;
}

void CameraDevice::setActiveFrameRate(double rate) {
  std::lock_guard guard(mutex_);
  // The rate is stored unchecked; 0 means the device default.
  if (!requireLock("frame rate") || !caps_.activeFrameDuration) return;
  rate_ = rate;
  ++changes_;
}

double CameraDevice::activeFrameRate() const {
  std::lock_guard guard(mutex_);
  return rate_;
}

namespace {

class SyntheticCamera : public CameraDevice {
 public:
  explicit SyntheticCamera(Capabilities caps) : CameraDevice(std::move(caps)) {}

  bool produceFrame(PixelBuffer& frame, uint64_t index, double rate) override {
    // The pattern is copied under its own lock and called after release, so a concurrent
    // setSyntheticCameraPattern cannot change it mid-frame.
    CameraPatternFn custom = patternFor(position());
    if (custom) {
      custom(frame, index);
    } else {
      drawCameraTestPattern(frame, position() == CameraPosition::Front, index, rate);
    }
    // Always succeeds, and tags the frame with 709 when the capabilities say so, else 601.
    frame.setColorMatrix(caps_.bt709 ? YCbCrMatrix::ITU_R_709 : YCbCrMatrix::ITU_R_601);
    return true;
  }

  static CameraPatternFn patternFor(CameraPosition position) {
    std::lock_guard guard(patternMutex());
    // Slot 1 is the front camera; Back and Unspecified both use slot 0.
    return patterns()[position == CameraPosition::Front ? 1 : 0];
  }
  static std::mutex& patternMutex() {
    static std::mutex m;
    return m;
  }
  static CameraPatternFn* patterns() {
    static CameraPatternFn p[2];
    return p;
  }
};

}  // namespace

CameraDevice::Capabilities capabilitiesFromSettings(const Json& entry) {
  CameraDevice::Capabilities caps;
  caps.name = entry.value("name", std::string("Camera"));
  // Only position 2 gives Front; any other value gives Back.
  caps.position = entry.value("position", 1) == 2 ? CameraPosition::Front : CameraPosition::Back;
  caps.maxZoom = std::max(1.0f, entry.value("max_zoom", 1.0f));
  caps.torch = entry.value("torch", false);
  caps.focusPointOfInterest = entry.value("focus_point", false);
  caps.autoFocus = entry.value("auto_focus", false);
  caps.activeFrameDuration = entry.value("active_frame_duration", true);
  caps.lockFails = entry.value("lock_fails", false);
  caps.fullRange = entry.value("full_range", true);
  caps.bt709 = entry.value("matrix", std::string("601")) == "709";
  // Each range must be a two-number array; any other entry is skipped rather than failing the
  // whole device.
  if (entry.contains("frame_rate_ranges") && entry["frame_rate_ranges"].is_array())
    for (const auto& r : entry["frame_rate_ranges"])
      if (r.is_array() && r.size() == 2 && r[0].is_number() && r[1].is_number())
        caps.frameRateRanges.push_back({r[0].get<double>(), r[1].get<double>()});
  return caps;
}

namespace {

// Caches devices against the identity of the settings document they were built from.
struct DeviceList {
  std::mutex mutex;
  std::shared_ptr<const Json> document;
  std::vector<CameraDeviceRef> devices;
};

DeviceList& deviceList() {
  static DeviceList list;
  return list;
}

}  // namespace

std::vector<CameraDeviceRef> openV4L2Cameras(const Json& configured);

void setSyntheticCameraPattern(CameraPosition position, CameraPatternFn pattern) {
  std::lock_guard guard(SyntheticCamera::patternMutex());
  SyntheticCamera::patterns()[position == CameraPosition::Front ? 1 : 0] = std::move(pattern);
}

std::vector<CameraDeviceRef> cameraVideoDevices() {
  DeviceList& list = deviceList();
  std::lock_guard guard(list.mutex);
  auto document = Settings::document();
  // Same document pointer: the same device objects are returned, so their configuration state
  // persists between calls.
  if (list.document == document) return list.devices;
  list.document = document;
  list.devices.clear();
  const std::string backend = Settings::string("camera.backend", "auto");
  if (backend == "v4l2" || backend == "auto")
    list.devices = openV4L2Cameras(Settings::value("camera.v4l2_devices"));
  // Synthetic entries are used when no V4L2 device came back, unless the backend is exactly
  // "v4l2". Entries that are not objects are skipped.
  if (list.devices.empty() && backend != "v4l2") {
    Json synthetic = Settings::value("camera.synthetic");
    if (synthetic.is_array())
      for (const auto& entry : synthetic)
        if (entry.is_object())
          list.devices.push_back(std::make_shared<SyntheticCamera>(capabilitiesFromSettings(entry)));
  }
  return list.devices;
}

void resetCameraDevicesForTests() {
  DeviceList& list = deviceList();
  std::lock_guard guard(list.mutex);
  // Dropping the document forces the next cameraVideoDevices call to rebuild, even under unchanged
  // settings. Devices already handed out stay alive through their shared pointers.
  list.document.reset();
  list.devices.clear();
  setSyntheticCameraPattern(CameraPosition::Back, nullptr);
  setSyntheticCameraPattern(CameraPosition::Front, nullptr);
}

}  // namespace platform::media
