#pragma once
// The capture session: one camera input at a time, one picture output, a preset. While it runs
// a thread of its own produces the input's frames at the frame rate and hands each one to the
// frame handler (a stand-in for the system's high-priority queue), synchronously.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/camera_device.h"
#include "platform/media/capture_thread.h"

namespace platform::media {

class CameraSession {
 public:
  using FrameHandler = std::function<void(const PixelBufferRef& frame, MediaTime presentation)>;

  CameraSession();
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  void beginConfiguration();
  void commitConfiguration();

  bool canAddInput(const CameraDeviceRef& device) const;
  void addInput(const CameraDeviceRef& device);
  void removeInput(const CameraDeviceRef& device);
  std::vector<CameraDeviceRef> inputs() const;

  // The output: pixel formats it offers, the one chosen, and whether it can be added.
  std::vector<PixelFormat> availablePixelFormats() const;
  void setPixelFormat(PixelFormat format);
  bool canAddOutput() const;
  void addOutput(FrameHandler handler);
  void removeOutput();

  void setPreset(const std::string& preset);
  std::string preset() const;

  // The output connection's frame rate, used when the device cannot take one (0: default).
  void setConnectionFrameRate(double rate);
  double connectionFrameRate() const;

  void startRunning();
  // Called from the frame handler it does not wait for the thread, which ends when the handler
  // returns; the session may then be destroyed.
  void stopRunning();
  bool isRunning() const { return running_.load(); }
  uint64_t framesProduced() const { return produced_.load(); }
  // Frames of the nominal rate never taken because the capture thread came late (all runs).
  uint64_t framesSlipped() const { return slipped_.load(); }
  // Where the running schedule began on the steady clock: a frame's presentation time counts
  // from it, so the two give the moment the frame was taken.
  std::chrono::steady_clock::time_point scheduleStart() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(scheduleStart_.load()));
  }

 private:
  void run(std::shared_ptr<std::atomic<bool>> stop);
  double currentRate() const;

  mutable std::mutex mutex_;
  std::vector<CameraDeviceRef> inputs_;
  FrameHandler handler_;
  bool hasOutput_ = false;
  PixelFormat format_ = PixelFormat::NV12VideoRange;
  std::string preset_ = "High";
  double connectionRate_ = 0;
  int configuring_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> produced_{0};
  std::atomic<uint64_t> slipped_{0};
  std::atomic<std::chrono::steady_clock::rep> scheduleStart_{0};
  std::shared_ptr<std::atomic<bool>> stop_;  // one per run, shared with its thread
  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
};

}  // namespace platform::media
