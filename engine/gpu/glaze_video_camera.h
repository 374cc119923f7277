#pragma once
// The camera of the stream: captures from the front or back camera, converts each Y'CbCr frame
// to RGB on the GPU while turning it (and mirroring the front camera) to the interface
// orientation, and hands the picture to its targets in the filter chain. It also carries the
// camera controls: switching cameras, focus point, zoom, torch and frame rate.
// For the CPU chain it makes no GL at all: its work runs on a serial queue of its own and each
// frame goes to the CPU frame handler with the camera's turn instead.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/gpu/glaze_filter_choice.h"
#include "platform/dispatch/queue.h"
#include "platform/gl/image_chain.h"
#include "platform/gl/pixel_transfer.h"
#include "platform/gl/program.h"
#include "platform/media/camera_device.h"
#include "platform/media/camera_session.h"

class GlazeVideoCamera : public platform::gl::ImageOutput {
 public:
  // Capture-device positions and interface orientations, by their system codes.
  static constexpr long kPositionBack = 1;
  static constexpr long kPositionFront = 2;

  // Null when there is no camera at that position or its output cannot be added.
  static std::shared_ptr<GlazeVideoCamera> initWithSessionSize(platform::gl::Size size, long position,
                                                               GlazeFilterChain chain = GlazeFilterChain::Gpu);
  // The preset is not used: a 1920 x 1080 session at that position.
  static std::shared_ptr<GlazeVideoCamera> initWithSessionPreset(const std::string& preset, long position);
  static std::shared_ptr<GlazeVideoCamera> init();
  ~GlazeVideoCamera() override;

  GlazeFilterChain filterChain() const { return chain_; }
  // Runs fn on the camera's processing queue (the GL context's, or the CPU chain's own) and
  // waits; at once when already there.
  void runSync(const std::function<void()>& fn);
  // The CPU chain's frame handler, on the processing queue: the frame (locked for reading), its
  // capture time on the steady clock and the camera's turn code.
  using CpuFrameHandler = std::function<void(const platform::media::PixelBuffer& frame, platform::media::MediaTime time,
                                             std::chrono::steady_clock::time_point captured, int rotation)>;
  void setCpuFrameHandler(CpuFrameHandler handler);

  void startCameraCapture();
  void stopCameraCapture();
  void pauseCameraCapture() { capturePaused_.store(true); }
  void resumeCameraCapture() { capturePaused_.store(false); }
  bool capturePaused() const { return capturePaused_.load(); }

  // Crops and scales the converted picture to this size in the conversion's own pass, exactly as
  // the transforms filter would (which then has nothing left to do); empty: the camera's own
  // turned size. Synchronous on the context queue.
  void setOutputSize(platform::gl::Size size);
  platform::gl::Size outputSize() const { return outputSize_; }

  void setOutputImageOrientation(long orientation);
  long outputImageOrientation() const { return outputImageOrientation_; }
  void setHorizontallyMirrorFrontFacingCamera(bool mirror);
  void setHorizontallyMirrorRearFacingCamera(bool mirror);
  // The status-bar orientation changed (observed from the application's notification):
  // re-orient on the context queue, without waiting for it.
  void orientationChanged();
  void reorientCamera();

  long cameraPosition() const;
  static bool isFrontFacingCameraPresent();
  static bool isBackFacingCameraPresent();
  // Switches between the front and the back camera. The session takes the other camera at
  // once (position, torch and zoom answer for it on return); the picture turns for it on the
  // processing queue, which the caller does not wait for, and `done` then runs on the main
  // queue, after the switches asked before it.
  void toggleCamera(std::function<void()> done = {});

  bool setFocusPointOfInterest(double x, double y);
  float getVideoZoomMax();
  float getVideoZoom() const;
  bool setVideoZoom(float factor);
  bool isSupportTorch() const;
  // Torch mode 0 off, 1 on, 2 auto; answers whether the torch is on afterwards.
  bool setTorch(long mode);
  void setFrameRate(int rate);
  int frameRate() const { return frameRate_; }

  const std::string& captureSessionPreset() const { return captureSessionPreset_; }
  platform::media::CameraSession& captureSession() { return *captureSession_; }
  platform::media::CameraDeviceRef inputCamera() const;
  bool isFullYUVRange() const { return isFullYUVRange_; }
  // The picture's turn as the processing queue last set it; readable on any thread.
  int outputRotation() const { return outputRotation_.load(); }
  int internalRotation() const { return internalRotation_.load(); }

  // The capture output's frame callback (capture thread): hands the frame to the context queue
  // and returns at once, so the camera keeps its rate whatever the chain costs. At most
  // kMaxWaitingFrames wait for the chain; when one more comes, the oldest waiting one is dropped.
  void captureOutput(const platform::media::PixelBufferRef& frame, platform::media::MediaTime time);
  static constexpr size_t kMaxWaitingFrames = 2;
  uint64_t framesReceived() const { return framesReceived_.load(); }
  uint64_t framesDropped() const { return framesDropped_.load(); }
  // When the picture of `time` that went down the GL chain was taken (the context queue's own:
  // what the chain's end asks as it hands the picture on); none for a time it did not send.
  std::optional<std::chrono::steady_clock::time_point> capturedAt(platform::media::MediaTime time) const;
  // Converts one frame and runs it through the targets (synchronous on the context queue).
  void processVideoSampleBuffer(const platform::media::PixelBufferRef& frame, platform::media::MediaTime time,
                                std::chrono::steady_clock::time_point captured = std::chrono::steady_clock::now());

  // Where the camera learns the interface: the status-bar orientation and the application
  // frame's size; the application object and the main screen unless replaced (tests).
  static void setInterfaceSources(std::function<long()> statusBarOrientation,
                                  std::function<platform::gl::Size()> applicationFrame);
  static long statusBarOrientation();

  GlazeVideoCamera(const GlazeVideoCamera&) = delete;
  GlazeVideoCamera& operator=(const GlazeVideoCamera&) = delete;

 protected:
  void targetAdded(const platform::gl::ImageInputPtr& target, int textureIndex) override;

 private:
  explicit GlazeVideoCamera(GlazeFilterChain chain);
  void runAsync(std::function<void()> fn);
  void processOnCpu(const platform::media::PixelBufferRef& frame, platform::media::MediaTime time,
                    std::chrono::steady_clock::time_point captured);
  bool setUp(platform::gl::Size size, long position);
  void updateOrientationSendToTargets();
  platform::media::CameraDeviceRef sessionInput() const;

  const GlazeFilterChain chain_;
  platform::dispatch::Queue cpuQueue_;
  std::mutex cpuHandlerMutex_;
  CpuFrameHandler cpuHandler_;
  std::unique_ptr<platform::media::CameraSession> captureSession_;
  platform::media::CameraDeviceRef inputCamera_;
  platform::media::CameraDeviceRef videoInput_;
  mutable std::mutex deviceMutex_;
  void processNextWaitingFrame();
  void scheduleNextWaitingFrame();
  // What the context queue's tasks reach the camera through. The camera clears it when it goes
  // away, so a task never holds the camera itself: the camera always dies on its owner's queue.
  struct Handover {
    std::mutex mutex;
    GlazeVideoCamera* camera = nullptr;
  };
  std::shared_ptr<Handover> handover_ = std::make_shared<Handover>();
  struct WaitingFrame {
    platform::media::PixelBufferRef frame;
    platform::media::MediaTime time;
    std::chrono::steady_clock::time_point captured;
  };
  std::mutex waitingMutex_;
  std::deque<WaitingFrame> waiting_;
  // The last pictures sent down the GL chain and when each was taken (context queue only).
  std::deque<std::pair<platform::media::MediaTime, std::chrono::steady_clock::time_point>> sentDown_;
  bool processingScheduled_ = false;
  std::atomic<uint64_t> framesReceived_{0};
  std::atomic<uint64_t> framesDropped_{0};
  std::string captureSessionPreset_;
  platform::gl::Size videoTargetSize_;
  platform::gl::Size outputSize_;
  bool captureAsYUV_ = true;
  bool isFullYUVRange_ = false;
  const float* preferredConversion_ = nullptr;
  int imageBufferWidth_ = 0, imageBufferHeight_ = 0;
  platform::gl::PlaneTexture luminanceTexture_, chrominanceTexture_;
  std::shared_ptr<platform::gl::Program> yuvConversionProgram_;
  GLuint positionAttribute_ = 0, textureCoordinateAttribute_ = 1;
  GLint luminanceUniform_ = -1, chrominanceUniform_ = -1, matrixUniform_ = -1;
  std::atomic<int> outputRotation_{0}, internalRotation_{0};
  long outputImageOrientation_ = 0;
  bool mirrorFront_ = false, mirrorRear_ = false;
  std::atomic<bool> capturePaused_{false};
  int frameRate_ = 0;
  float videoMaxScale_ = 1.0f;
  bool torchOn_ = false;
};

// Y'CbCr-to-RGB matrices, column by column.
extern const float kGlazeColorConversion601[9];         // video range
extern const float kGlazeColorConversion601FullRange[9];
extern const float kGlazeColorConversion709[9];         // video range
extern const float kGlazeColorConversion709FullRange[9];

// The rotation code for a camera position, its mirror flag and an interface orientation.
int glazeRotationFor(long position, bool mirrored, long orientation);
// The capture preset for a stream size.
std::string glazePresetForSize(platform::gl::Size size);
