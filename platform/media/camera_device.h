#pragma once
// Camera devices and the capture session that runs one of them. A device is a V4L2 camera when
// one is configured and present, else one of the synthetic back and front cameras (test
// patterns with a frame counter and a once-a-second flash). What each device can do (focus
// point, zoom range, torch, frame-rate ranges) comes from the "camera" settings, so every
// branch of the camera code can be driven here.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

namespace platform::media {

enum class CameraPosition : long { Unspecified = 0, Back = 1, Front = 2 };
enum class TorchMode : long { Off = 0, On = 1, Auto = 2 };
enum class FocusMode : long { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };

struct FrameRateRange {
  double minFrameRate = 0;
  double maxFrameRate = 0;
};

struct CameraFormat {
  float maxZoomFactor = 1.0f;
  std::vector<FrameRateRange> frameRateRanges;
};

// Capture presets by picture size.
extern const char* const kCameraPresetHigh;      // 1920 x 1080
extern const char* const kCameraPreset1280x720;
extern const char* const kCameraPreset640x480;
extern const char* const kCameraPresetMedium;    // 480 x 360
// The capture size of a preset; false for an unknown name.
bool cameraPresetSize(const std::string& preset, int* width, int* height);

class CameraDevice {
 public:
  struct Capabilities {
    std::string name;
    CameraPosition position = CameraPosition::Back;
    float maxZoom = 1.0f;
    bool torch = false;
    bool focusPointOfInterest = false;
    bool autoFocus = false;
    bool activeFrameDuration = true;  // the device itself takes the frame rate
    bool lockFails = false;           // configuration lock refused (a device busy elsewhere)
    bool fullRange = true;            // offers full-range Y'CbCr besides video range
    bool bt709 = false;               // frames carry the ITU-R 709 matrix attachment
    std::vector<FrameRateRange> frameRateRanges;
  };

  virtual ~CameraDevice();

  const std::string& name() const { return caps_.name; }
  CameraPosition position() const { return caps_.position; }
  CameraFormat activeFormat() const;
  bool offersFullRange() const { return caps_.fullRange; }

  // Settings below are changed only between lock and unlock.
  bool lockForConfiguration(std::string* error);
  void unlockForConfiguration();

  bool isFocusPointOfInterestSupported() const { return caps_.focusPointOfInterest; }
  bool isFocusModeSupported(FocusMode mode) const;
  void setFocusPointOfInterest(double x, double y);
  void setFocusMode(FocusMode mode);
  std::pair<double, double> focusPointOfInterest() const;
  FocusMode focusMode() const;

  float videoZoomFactor() const;
  void setVideoZoomFactor(float factor);

  bool hasTorch() const { return caps_.torch; }
  bool isTorchAvailable() const { return caps_.torch; }
  TorchMode torchMode() const;
  void setTorchMode(TorchMode mode);

  // The device's own frame rate (0: its default). Without it the session's connection rate
  // applies.
  bool supportsActiveFrameDuration() const { return caps_.activeFrameDuration; }
  void setActiveFrameRate(double rate);
  double activeFrameRate() const;

  // Fills one frame at the given index; false when the device has no picture for it.
  virtual bool produceFrame(PixelBuffer& frame, uint64_t index, double rate) = 0;
  // Opens and closes the underlying capture (V4L2 streaming); nothing for synthetic devices.
  virtual bool open(int, int) { return true; }
  virtual void close() {}

  // Counts of successful configuration changes, for tests to see what reached the device.
  int configurationChanges() const { return changes_.load(); }

 protected:
  explicit CameraDevice(Capabilities caps);
  Capabilities caps_;

 private:
  bool requireLock(const char* what) const;
  mutable std::mutex mutex_;
  bool locked_ = false;
  std::pair<double, double> focusPoint_{0.5, 0.5};
  FocusMode focusMode_ = FocusMode::ContinuousAutoFocus;
  float zoom_ = 1.0f;
  TorchMode torch_ = TorchMode::Off;
  double rate_ = 0;
  std::atomic<int> changes_{0};
};

using CameraDeviceRef = std::shared_ptr<CameraDevice>;

// The video devices, in a stable order (the settings' order). Chosen by "camera.backend":
// "synthetic", "v4l2", or "auto" (V4L2 devices when any configured one opens, else synthetic).
// The list is built once per settings document; resetCameraDevicesForTests() drops it.
std::vector<CameraDeviceRef> cameraVideoDevices();
void resetCameraDevicesForTests();

// A synthetic device draws its test pattern; tests may replace the picture.
using CameraPatternFn = std::function<void(PixelBuffer& frame, uint64_t index)>;
void setSyntheticCameraPattern(CameraPosition position, CameraPatternFn pattern);

}  // namespace platform::media
