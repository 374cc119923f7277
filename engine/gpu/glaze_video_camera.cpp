/*
 * Drives a capture session and turns each frame into the chain's input. The session's callback
 * queues frames in a short buffer that drops its oldest when full. One task at a time, on the GL
 * context's queue or a private serial queue for the CPU chain, takes the next frame. It either
 * hands the frame to the CPU handler or converts its Y and CbCr planes to RGB in one rotated,
 * cropped draw whose framebuffer goes to the targets. A shared handover record with its own mutex
 * lets queued tasks find the camera or learn it is gone.
 */
#include "engine/gpu/glaze_video_camera.h"

#include <cmath>

#include "engine/gpu/glaze_transforms_filter.h"
#include "platform/base/log.h"
#include "platform/gl/context.h"
#include "platform/gl/image_filter.h"
#include "platform/store/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"

using platform::gl::Context;
using platform::gl::Size;
using platform::media::CameraDeviceRef;
using platform::media::CameraPosition;
using platform::media::MediaTime;
using platform::media::PixelBufferRef;
using platform::media::PixelFormat;

// Column-major matrices for the shader's colorConversionMatrix, uploaded untransposed: each group
// of three is one column, so the first multiplies luma and the other two the centred Cb and Cr.
// The video-range pair scales luma by 1.164 after the shader's offset; the full-range pair leaves
// it at 1.0.
const float kGlazeColorConversion601[9] = {1.164f, 1.164f, 1.164f, 0.0f, -0.392f, 2.017f, 1.596f, -0.813f, 0.0f};
const float kGlazeColorConversion601FullRange[9] = {1.0f, 1.0f, 1.0f, 0.0f, -0.343f, 1.765f, 1.4f, -0.711f, 0.0f};
const float kGlazeColorConversion709[9] = {1.164f, 1.164f, 1.164f, 0.0f, -0.213f, 2.112f, 1.793f, -0.533f, 0.0f};
const float kGlazeColorConversion709FullRange[9] = {1.0f, 1.0f, 1.0f, 0.0f, -0.187f, 1.856f, 1.575f, -0.468f, 0.0f};

namespace {

// Full range: only chroma is centred by 0.5. The chroma plane is sampled as luminance-alpha, so
// its two channels arrive in .r and .a.
const char* const kYUVFullRangeConversionShader =
    "varying highp vec2 textureCoordinate;"
    "uniform sampler2D luminanceTexture; uniform sampler2D chrominanceTexture;"
    "uniform mediump mat3 colorConversionMatrix;"
    "void main() {"
    "  mediump vec3 yuv;"
    "  yuv.x = texture2D(luminanceTexture, textureCoordinate).r;"
    "  yuv.yz = texture2D(chrominanceTexture, textureCoordinate).ra - vec2(0.5, 0.5);"
    "  lowp vec3 rgb = colorConversionMatrix * yuv;"
    "  gl_FragColor = vec4(rgb, 1.0);"
    "}";

// Video range: as the full-range shader, except that luma first loses its 16/255 floor before the
// matrix scales it.
const char* const kYUVVideoRangeConversionShader =
    "varying highp vec2 textureCoordinate;"
    "uniform sampler2D luminanceTexture; uniform sampler2D chrominanceTexture;"
    "uniform mediump mat3 colorConversionMatrix;"
    "void main() {"
    "  mediump vec3 yuv;"
    "  yuv.x = texture2D(luminanceTexture, textureCoordinate).r - (16.0 / 255.0);"
    "  yuv.yz = texture2D(chrominanceTexture, textureCoordinate).ra - vec2(0.5, 0.5);"
    "  lowp vec3 rgb = colorConversionMatrix * yuv;"
    "  gl_FragColor = vec4(rgb, 1.0);"
    "}";

// Optional replacements for the orientation and screen-size reads, set through
// setInterfaceSources. The mutex guards both and stays held while a replacement runs.
struct InterfaceSources {
  std::mutex mutex;
  std::function<long()> orientation;
  std::function<Size()> frame;
};

InterfaceSources& interfaceSources() {
  static InterfaceSources sources;
  return sources;
}

// Uses the injected orientation source when one is set, otherwise the application's status-bar
// orientation.
long currentStatusBarOrientation() {
  auto& s = interfaceSources();
  std::lock_guard guard(s.mutex);
  if (s.orientation) return s.orientation();
  return long(platform::ui::Application::shared().statusBarOrientation());
}

Size applicationFrame() {
  auto& s = interfaceSources();
  std::lock_guard guard(s.mutex);
  if (s.frame) return s.frame();
  const auto bounds = platform::ui::Screen::main().bounds();
  return Size{bounds.size.width, bounds.size.height};
}

// Keeps the last match, so where several devices share a position the list's final one wins; the
// ref is empty when none matches.
CameraDeviceRef lastDeviceAt(CameraPosition position) {
  CameraDeviceRef found;
  for (const auto& device : platform::media::cameraVideoDevices())
    if (device->position() == position) found = device;
  return found;
}

}  // namespace

long GlazeVideoCamera::statusBarOrientation() { return currentStatusBarOrientation(); }

void GlazeVideoCamera::setInterfaceSources(std::function<long()> statusBarOrientation,
                                           std::function<Size()> applicationFrame) {
  auto& s = interfaceSources();
  std::lock_guard guard(s.mutex);
  s.orientation = std::move(statusBarOrientation);
  s.frame = std::move(applicationFrame);
}

// Picks the rotation code from the camera position, its mirroring and an orientation of 1 to 4,
// which indexes the row; any other orientation gives 0. Example: a front camera, unmirrored, at
// orientation 3 reads kFront[2], which is 7. Any position other than the front one reads a back
// row.
int glazeRotationFor(long position, bool mirrored, long orientation) {
  // Columns: portrait, upside down, landscape right, landscape left.
  static const int kBack[4] = {2, 1, 0, 7};
  static const int kBackMirrored[4] = {5, 7, 3, 4};
  static const int kFront[4] = {2, 1, 7, 0};
  static const int kFrontMirrored[4] = {5, 6, 3, 4};
  if (orientation < 1 || orientation > 4) return 0;
  const int* row = position == GlazeVideoCamera::kPositionFront ? (mirrored ? kFrontMirrored : kFront)
                                                                : (mirrored ? kBackMirrored : kBack);
  return row[orientation - 1];
}

// Each bound is exclusive except the lowest. 1920x1080 (2073600) gets the high preset, and
// 1280x720 (921600) the 1280x720 one. 640x480 (307200) gets the 640x480 one, and anything under
// 230400 the medium one.
std::string glazePresetForSize(Size size) {
  const long n = long(size.width * size.height);
  if (n > 921600) return platform::media::kCameraPresetHigh;
  if (n > 307200) return platform::media::kCameraPreset1280x720;
  if (n >= 230400) return platform::media::kCameraPreset640x480;
  return platform::media::kCameraPresetMedium;
}

std::shared_ptr<GlazeVideoCamera> GlazeVideoCamera::init() {
  return initWithSessionPreset(platform::media::kCameraPreset640x480, kPositionBack);
}

// The preset name is ignored: every camera made this way asks for 1920x1080.
std::shared_ptr<GlazeVideoCamera> GlazeVideoCamera::initWithSessionPreset(const std::string&, long position) {
  return initWithSessionSize({1920, 1080}, position);
}

// Only the CPU chain gets its own serial queue, and its presence is what routes runSync and
// runAsync away from the GL context.
GlazeVideoCamera::GlazeVideoCamera(GlazeFilterChain chain) : chain_(chain) {
  if (chain_ == GlazeFilterChain::Cpu) cpuQueue_ = platform::dispatch::Queue::serial("glaze.cpu");
}

void GlazeVideoCamera::runSync(const std::function<void()>& fn) {
  if (cpuQueue_) cpuQueue_.runSync(fn);
  else Context::shared().runSync(fn);
}

void GlazeVideoCamera::runAsync(std::function<void()> fn) {
  if (cpuQueue_) cpuQueue_.async(std::move(fn));
  else Context::shared().runAsync(std::move(fn));
}

// Swapped under its mutex, which processOnCpu also takes to copy the handler, so clearing it from
// another thread cannot land in the middle of that copy.
void GlazeVideoCamera::setCpuFrameHandler(CpuFrameHandler handler) {
  std::lock_guard guard(cpuHandlerMutex_);
  cpuHandler_ = std::move(handler);
}

std::shared_ptr<GlazeVideoCamera> GlazeVideoCamera::initWithSessionSize(Size size, long position,
                                                                        GlazeFilterChain chain) {
  // The handover record points at the camera before setUp, so any task queued from here on can
  // find it. If setUp fails, the only owner is dropped on return and the destructor clears the
  // record again.
  std::shared_ptr<GlazeVideoCamera> camera(new GlazeVideoCamera(chain));
  camera->handover_->camera = camera.get();
  if (!camera->setUp(size, position)) return nullptr;
  // Held weakly by the centre, which keeps the camera alive while the callback runs.
  GlazeVideoCamera* self = camera.get();
  platform::NotificationCenter::defaultCenter().addObserver(
      camera, platform::ui::kStatusBarOrientationDidChangeNotification,
      [self](const platform::Notification&) { self->orientationChanged(); });
  return camera;
}

// The target size is kept landscape, so 720x1280 becomes 1280x720 and the preset below depends
// only on the pixel count. Returns false when no camera sits at the position or the session takes
// no output. An input the session refuses leaves videoInput_ unset.
bool GlazeVideoCamera::setUp(Size size, long position) {
  preferredConversion_ = kGlazeColorConversion709;
  videoTargetSize_ = size.width < size.height ? Size{size.height, size.width} : size;
  inputCamera_ = lastDeviceAt(position == kPositionFront ? CameraPosition::Front : CameraPosition::Back);
  if (!inputCamera_) return false;
  videoMaxScale_ = inputCamera_->activeFormat().maxZoomFactor;

  captureSession_ = std::make_unique<platform::media::CameraSession>();
  captureSession_->beginConfiguration();
  if (captureSession_->canAddInput(inputCamera_)) {
    captureSession_->addInput(inputCamera_);
    videoInput_ = inputCamera_;
  }
  // The CPU chain always takes video-range NV12. The GPU chain takes full-range NV12 when the
  // session offers it and plane textures exist, video-range NV12 when only plane textures exist,
  // and BGRA otherwise.
  if (chain_ == GlazeFilterChain::Cpu) {
    // The stream's own levels: without smoothing the picture then passes in Y'CbCr untouched.
    isFullYUVRange_ = false;
    captureSession_->setPixelFormat(PixelFormat::NV12VideoRange);
  } else if (captureAsYUV_ && Context::supportsPlaneTextures()) {
    bool full = false;
    for (auto format : captureSession_->availablePixelFormats())
      if (format == PixelFormat::NV12FullRange) full = true;
    isFullYUVRange_ = full;
    captureSession_->setPixelFormat(full ? PixelFormat::NV12FullRange : PixelFormat::NV12VideoRange);
  } else {
    captureSession_->setPixelFormat(PixelFormat::BGRA);
  }

  // The context may hand back a program already linked for the same shader pair, in which case
  // attributes are not bound again. A failed link returns before yuvConversionProgram_ is set, and
  // each later frame is then skipped where that program is checked.
  if (captureAsYUV_ && chain_ == GlazeFilterChain::Gpu) {
    Context::shared().runSync([&] {
      Context::shared().useAsCurrent();
      auto program = Context::shared().program(
          platform::gl::kStandardVertexShader,
          isFullYUVRange_ ? kYUVFullRangeConversionShader : kYUVVideoRangeConversionShader);
      if (!program->linked()) {
        program->addAttribute("position");
        program->addAttribute("inputTextureCoordinate");
        if (!program->link()) {
          platform::logf("Program link log: %s", program->programLog().c_str());
          platform::logf("Fragment shader compile log: %s", program->fragmentShaderLog().c_str());
          platform::logf("Vertex shader compile log: %s", program->vertexShaderLog().c_str());
          return;
        }
      }
      yuvConversionProgram_ = program;
      positionAttribute_ = program->attributeIndex("position");
      textureCoordinateAttribute_ = program->attributeIndex("inputTextureCoordinate");
      luminanceUniform_ = program->uniformIndex("luminanceTexture");
      chrominanceUniform_ = program->uniformIndex("chrominanceTexture");
      matrixUniform_ = program->uniformIndex("colorConversionMatrix");
      Context::shared().setActiveProgram(program);
      glEnableVertexAttribArray(positionAttribute_);
      glEnableVertexAttribArray(textureCoordinateAttribute_);
    });
  }

  if (!captureSession_->canAddOutput()) {
    platform::logf("Couldn't add video output");
    return false;
  }
  // The session's thread only runs between start and stop, and the destructor stops it first.
  captureSession_->addOutput([this](const PixelBufferRef& frame, MediaTime time) { captureOutput(frame, time); });
  captureSessionPreset_ = glazePresetForSize(videoTargetSize_);
  captureSession_->setPreset(captureSessionPreset_);
  captureSession_->commitConfiguration();
  return true;
}

// The observer goes first, so no orientation callback reaches a dying object. Stopping waits for a
// frame in progress, and nulling the handover pointer under its mutex makes every task still
// queued find no camera. Inputs and the output leave the session last.
GlazeVideoCamera::~GlazeVideoCamera() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (captureSession_) stopCameraCapture();
  {
    std::lock_guard guard(handover_->mutex);
    handover_->camera = nullptr;
  }
  if (!captureSession_) return;
  captureSession_->beginConfiguration();
  captureSession_->removeOutput();
  for (const auto& input : captureSession_->inputs()) captureSession_->removeInput(input);
  captureSession_->commitConfiguration();
}

void GlazeVideoCamera::startCameraCapture() {
  if (!captureSession_->isRunning()) captureSession_->startRunning();
}

// The bare lock at the end takes the handover mutex, which each queued frame task holds while it
// draws, so the call returns only after a frame in progress is done. Waiting frames are swapped
// out under their own lock and released when the method returns.
void GlazeVideoCamera::stopCameraCapture() {
  if (captureSession_->isRunning()) captureSession_->stopRunning();
  // Frames still waiting were taken before the stop but are not drawn after it, and a frame
  // in the chain is finished before the stop returns.
  std::deque<WaitingFrame> stale;
  {
    std::lock_guard guard(waitingMutex_);
    stale.swap(waiting_);
  }
  std::lock_guard finished(handover_->mutex);
}

CameraDeviceRef GlazeVideoCamera::inputCamera() const {
  std::lock_guard guard(deviceMutex_);
  return inputCamera_;
}

CameraDeviceRef GlazeVideoCamera::sessionInput() const {
  auto inputs = captureSession_->inputs();
  return inputs.empty() ? nullptr : inputs.front();
}

// Returns 0 when no input was ever added. The mutex is needed because toggleCamera swaps
// videoInput_ from the caller's thread.
long GlazeVideoCamera::cameraPosition() const {
  std::lock_guard guard(deviceMutex_);
  return videoInput_ ? long(videoInput_->position()) : 0;
}

bool GlazeVideoCamera::isFrontFacingCameraPresent() { return lastDeviceAt(CameraPosition::Front) != nullptr; }
bool GlazeVideoCamera::isBackFacingCameraPresent() { return lastDeviceAt(CameraPosition::Back) != nullptr; }

void GlazeVideoCamera::setOutputSize(Size size) {
  runSync([&] { outputSize_ = size; });
}

void GlazeVideoCamera::setOutputImageOrientation(long orientation) {
  platform::logf("[setOutputImageOrientation]%ld", orientation);
  runSync([&] {
    outputImageOrientation_ = orientation;
    updateOrientationSendToTargets();
  });
}

void GlazeVideoCamera::setHorizontallyMirrorFrontFacingCamera(bool mirror) {
  runSync([&] {
    mirrorFront_ = mirror;
    updateOrientationSendToTargets();
  });
}

void GlazeVideoCamera::setHorizontallyMirrorRearFacingCamera(bool mirror) {
  runSync([&] {
    mirrorRear_ = mirror;
    updateOrientationSendToTargets();
  });
}

// With plane textures, the conversion pass itself turns the picture through internalRotation_ and
// the targets are told 0. Otherwise each target does the turn through outputRotation_. All current
// targets are told the new value at once.
void GlazeVideoCamera::updateOrientationSendToTargets() {
  runSync([&] {
    const long position = cameraPosition();
    const bool mirrored = position == kPositionFront ? mirrorFront_ : mirrorRear_;
    const int rotation = glazeRotationFor(position, mirrored, outputImageOrientation_);
    if (captureAsYUV_ && Context::supportsPlaneTextures()) {
      internalRotation_ = rotation;
      outputRotation_ = 0;
    } else {
      outputRotation_ = rotation;
    }
    for (const auto& t : targetList()) t.input->setInputRotation(outputRotation_, t.textureIndex);
  });
}

// A target added later starts with the rotation in force rather than its default.
void GlazeVideoCamera::targetAdded(const platform::gl::ImageInputPtr& target, int textureIndex) {
  target->setInputRotation(outputRotation_, textureIndex);
}

void GlazeVideoCamera::orientationChanged() {
  // Posted on the main thread, which must not wait behind the context queue's work (the
  // chain's set-up while a camera screen opens, frames): the camera turns when the queue gets
  // there, to the orientation of that moment, and not at all once it is gone.
  runAsync([handover = handover_] {
    std::lock_guard guard(handover->mutex);
    if (handover->camera) handover->camera->reorientCamera();
  });
}

// An orientation of 0, 5 or 6 is read once more; if it stays so, a frame wider than tall makes it
// 3. The map then folds 0, 5 and 6 into 1 and keeps 1 to 4, so a still unusable reading on a
// portrait frame gives 1.
void GlazeVideoCamera::reorientCamera() {
  auto unusable = [](long o) { return o == 0 || o == 5 || o == 6; };
  long o = statusBarOrientation();
  if (unusable(o)) {
    o = statusBarOrientation();
    if (unusable(o)) {
      Size frame = applicationFrame();
      if (long(frame.width) > long(frame.height)) o = 3;
    }
  }
  static const long kMap[7] = {1, 1, 2, 3, 4, 1, 1};
  if (o >= 0 && o <= 6) o = kMap[o];
  setOutputImageOrientation(o);
}

void GlazeVideoCamera::toggleCamera(std::function<void()> done) {
  // Handed back on the main queue in every case, so a caller that waits for it is never left.
  auto finish = [done = std::move(done)] {
    if (done) platform::dispatch::mainQueue().async(done);
  };
  // Without a front camera there is nothing to switch to. done still runs, after the work already
  // queued.
  if (!isFrontFacingCameraPresent()) {
    runAsync(std::move(finish));
    return;
  }
  // The session's current input decides the direction: anything but a back camera, or no input at
  // all, leads to the back one.
  CameraDeviceRef current = sessionInput();
  const bool atBack = current && current->position() == CameraPosition::Back;
  CameraDeviceRef next = lastDeviceAt(atBack ? CameraPosition::Front : CameraPosition::Back);
  // If the session refuses the new device, the old one goes back in and videoInput_ keeps pointing
  // at it. inputCamera_, which focus, zoom and frame rate read, takes next in every case.
  if (next) {
    captureSession_->beginConfiguration();
    if (current) captureSession_->removeInput(current);
    if (captureSession_->canAddInput(next)) {
      captureSession_->addInput(next);
      std::lock_guard guard(deviceMutex_);
      videoInput_ = next;
    } else if (current) {
      captureSession_->addInput(current);
    }
    captureSession_->commitConfiguration();
  }
  {
    std::lock_guard guard(deviceMutex_);
    inputCamera_ = next;
  }
  if (next) videoMaxScale_ = next->activeFormat().maxZoomFactor;
  // Torch, zoom range and frame rate belong to the device, so they are read or set again for the
  // new one. The torch is set only if it was on and the new device supports it.
  if (torchOn_ && isSupportTorch()) setTorch(1);
  setFrameRate(frameRate_);
  // The turn for the new camera is the processing queue's work, behind the frames it has: a
  // busy chain must not hold the caller (the main thread, at a tap) for seconds.
  runAsync([handover = handover_, finish = std::move(finish)] {
    {
      std::lock_guard guard(handover->mutex);
      if (auto* camera = handover->camera) camera->setOutputImageOrientation(camera->outputImageOrientation_);
    }
    finish();
  });
}

// Focus changes need the device's configuration lock. Auto focus is chosen only where the device
// supports it, and the lock is released either way.
bool GlazeVideoCamera::setFocusPointOfInterest(double x, double y) {
  CameraDeviceRef device = inputCamera();
  if (!device || !device->isFocusPointOfInterestSupported()) {
    platform::logf("Focus POI not supported");
    return false;
  }
  std::string error;
  if (!device->lockForConfiguration(&error)) {
    platform::logf("Error while locking device for focus POI: %s", error.c_str());
    return false;
  }
  device->setFocusPointOfInterest(x, y);
  if (device->isFocusModeSupported(platform::media::FocusMode::AutoFocus))
    device->setFocusMode(platform::media::FocusMode::AutoFocus);
  device->unlockForConfiguration();
  return true;
}

// Refreshes the cached maximum that setVideoZoom clamps against; with no device, the last cached
// value is returned.
float GlazeVideoCamera::getVideoZoomMax() {
  CameraDeviceRef device = inputCamera();
  if (device) videoMaxScale_ = device->activeFormat().maxZoomFactor;
  return videoMaxScale_;
}

float GlazeVideoCamera::getVideoZoom() const {
  CameraDeviceRef device = inputCamera();
  return device ? device->videoZoomFactor() : 0.0f;
}

// Factors below 1 become 1 and the rest are capped at the cached maximum: with a maximum of 10,
// 0.5 becomes 1 and 20 becomes 10. The clamped value is logged before the device is checked.
bool GlazeVideoCamera::setVideoZoom(float factor) {
  const float applied = factor < 1.0f ? 1.0f : std::min(factor, videoMaxScale_);
  platform::logf("Zoom ret:%f", double(applied));
  CameraDeviceRef device = inputCamera();
  if (!device) return false;
  std::string error;
  if (!device->lockForConfiguration(&error)) {
    platform::logf("Error while locking device for Zoom : %s", error.c_str());
    return false;
  }
  device->setVideoZoomFactor(applied);
  device->unlockForConfiguration();
  return true;
}

bool GlazeVideoCamera::isSupportTorch() const {
  CameraDeviceRef device = sessionInput();
  return device && device->hasTorch() && device->isTorchAvailable();
}

// The mode reaches the device as it is. The result and torchOn_ record whether the device reports
// the torch on afterwards, so a refused lock or an absent torch leaves both false.
bool GlazeVideoCamera::setTorch(long mode) {
  if (!captureSession_) return false;
  captureSession_->beginConfiguration();
  bool on = false;
  CameraDeviceRef device = sessionInput();
  if (device && device->isTorchAvailable()) {
    std::string error;
    if (device->lockForConfiguration(&error)) {
      device->setTorchMode(static_cast<platform::media::TorchMode>(mode));
      device->unlockForConfiguration();
      on = device->torchMode() == platform::media::TorchMode::On;
    } else {
      platform::logf("Error while locking device for torch: %s", error.c_str());
    }
  } else {
    platform::logf("Torch not available in current camera input");
  }
  captureSession_->commitConfiguration();
  torchOn_ = on;
  return on;
}

void GlazeVideoCamera::setFrameRate(int rate) {
  CameraDeviceRef device = inputCamera();
  double minimum = 2, maximum = 30;
  if (device) {
    auto ranges = device->activeFormat().frameRateRanges;
    if (!ranges.empty()) {
      minimum = ranges.back().minFrameRate;
      maximum = ranges.back().maxFrameRate;
    }
  }
  double applied = rate;
  if (applied < minimum) applied = minimum;
  applied = std::trunc(applied);
  if (applied >= maximum) applied = std::trunc(maximum);
  frameRate_ = int(applied);
  const double deviceRate = frameRate_ >= 1 ? frameRate_ : 0;
  if (device && device->supportsActiveFrameDuration()) {
    std::string error;
    if (!device->lockForConfiguration(&error)) {
      platform::logf("[setFrameRate] %s", error.c_str());
      return;
    }
    device->setActiveFrameRate(deviceRate);
    device->unlockForConfiguration();
  } else {
    captureSession_->setConnectionFrameRate(deviceRate);
  }
}

// Runs on the session's thread. A full buffer drops its oldest frame, whose reference is moved out
// and released only after the lock is gone. The processing flag is read and set under the same
// lock, so at most one chain of processing tasks exists; a frame arriving meanwhile just joins the
// buffer.
void GlazeVideoCamera::captureOutput(const PixelBufferRef& frame, MediaTime time) {
  if (!captureSession_->isRunning() || !frame) return;
  ++framesReceived_;
  PixelBufferRef dropped;  // let go outside the lock
  bool schedule = false;
  {
    std::lock_guard guard(waitingMutex_);
    if (waiting_.size() >= kMaxWaitingFrames) {
      dropped = std::move(waiting_.front().frame);
      waiting_.pop_front();
      ++framesDropped_;
    }
    // Taken at the schedule's time, before the device drew it: the drawing's cost is no part of
    // the moment (the handler runs on the schedule's own thread, so its start is this run's).
    const auto captured = captureSession_->scheduleStart() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::nanoseconds(time.convertScale(1000000000).value));
    waiting_.push_back({frame, time, captured});
    schedule = !processingScheduled_;
    processingScheduled_ = true;
  }
  if (schedule) scheduleNextWaitingFrame();
}

void GlazeVideoCamera::scheduleNextWaitingFrame() {
  // A frame still waiting when the camera goes away is simply not drawn.
  runAsync([handover = handover_] {
    std::lock_guard guard(handover->mutex);
    if (handover->camera) handover->camera->processNextWaitingFrame();
  });
}

// One frame per task, so other work for the context queue is not held up behind a backlog.
void GlazeVideoCamera::processNextWaitingFrame() {
  // The flag is cleared only under the buffer's lock after finding the buffer empty, both before
  // and after the frame. A frame queued while this one was drawn is therefore seen and scheduled,
  // and never left waiting with the flag still set.
  WaitingFrame next;
  {
    std::lock_guard guard(waitingMutex_);
    if (waiting_.empty()) {
      processingScheduled_ = false;
      return;
    }
    next = std::move(waiting_.front());
    waiting_.pop_front();
  }
  processVideoSampleBuffer(next.frame, next.time, next.captured);
  next.frame.reset();
  {
    std::lock_guard guard(waitingMutex_);
    if (waiting_.empty()) {
      processingScheduled_ = false;
      return;
    }
  }
  scheduleNextWaitingFrame();
}

void GlazeVideoCamera::processOnCpu(const PixelBufferRef& frame, MediaTime time,
                                    std::chrono::steady_clock::time_point captured) {
  // The handler is copied under its mutex and called without it. Frames that are not NV12 or
  // cannot be locked for reading are skipped. The buffer stays locked only while the handler runs,
  // and the handler gets the rotation the GPU conversion would have used.
  runSync([&] {
    CpuFrameHandler handler;
    {
      std::lock_guard guard(cpuHandlerMutex_);
      handler = cpuHandler_;
    }
    if (!handler || !frame->isNV12() || !frame->lock(platform::media::LockMode::ReadOnly)) return;
    handler(*frame, time, captured, internalRotation_);
    frame->unlock(platform::media::LockMode::ReadOnly);
  });
}

void GlazeVideoCamera::processVideoSampleBuffer(const PixelBufferRef& frame, MediaTime time,
                                                std::chrono::steady_clock::time_point captured) {
  // Paused capture drops frames here, after they were queued.
  if (capturePaused_.load() || !frame) return;
  if (chain_ == GlazeFilterChain::Cpu) {
    processOnCpu(frame, time, captured);
    return;
  }
  Context::shared().runSync([&] {
    const int width = frame->width(), height = frame->height();
    const bool bt601 = frame->colorMatrix() == platform::media::YCbCrMatrix::ITU_R_601;
    // The matrix follows each frame's tagged colour matrix: anything not tagged 601 gets the 709
    // pair, and the session's chosen range picks within the pair.
    if (bt601) {
      preferredConversion_ = isFullYUVRange_ ? kGlazeColorConversion601FullRange : kGlazeColorConversion601;
    } else {
      // Full-range 709 frames take the full-range matrix: the video-range one would stretch
      // their levels a second time.
      preferredConversion_ = isFullYUVRange_ ? kGlazeColorConversion709FullRange : kGlazeColorConversion709;
    }
    Context& context = Context::shared();
    context.useAsCurrent();
    if (!frame->isNV12() || !yuvConversionProgram_) return;
    if (!frame->lock(platform::media::LockMode::ReadOnly)) return;
    // The stored size follows every change of either side.
    if (width != imageBufferWidth_ || height != imageBufferHeight_) {
      imageBufferWidth_ = width;
      imageBufferHeight_ = height;
    }
    // Luma goes to texture unit 4 and chroma to unit 5, matching the sampler uniforms set below. A
    // failed upload is only logged, and the draw still runs.
    glActiveTexture(GL_TEXTURE4);
    bool uploaded = luminanceTexture_.upload(*frame, 0, GL_LUMINANCE);
    glActiveTexture(GL_TEXTURE5);
    uploaded = chrominanceTexture_.upload(*frame, 1, GL_LUMINANCE_ALPHA) && uploaded;
    frame->unlock(platform::media::LockMode::ReadOnly);
    if (!uploaded) platform::logf("[GlazeVideoCamera] frame planes could not be uploaded");

    // The conversion turns the picture, so its framebuffer takes the turned size, or the crop's.
    const bool swapped = platform::gl::rotationSwapsWidthAndHeight(internalRotation_);
    const int turnedW = swapped ? imageBufferHeight_ : imageBufferWidth_;
    const int turnedH = swapped ? imageBufferWidth_ : imageBufferHeight_;
    int outW = turnedW, outH = turnedH;
    float cropped[8];
    const float* vertices = platform::gl::kFullQuadVertices;
    if (!outputSize_.empty()) {
      outW = int(outputSize_.width);
      outH = int(outputSize_.height);
      glazeCropVertices(outputSize_, {double(turnedW), double(turnedH)}, cropped);
      vertices = cropped;
    }
    // One to one means the quad fills the output exactly at the turned size, so luma texels land
    // straight on pixels.
    const bool oneToOne = vertices == platform::gl::kFullQuadVertices || (platform::gl::isFullQuad(vertices) &&
                                                                          outW == turnedW && outH == turnedH);
    context.setActiveProgram(yuvConversionProgram_);
    outputFramebuffer_ = context.framebufferCache().fetch(outW, outH);
    outputFramebuffer_->activate();
    // A quad that covers the output writes every pixel (alpha 1): no clear first.
    if (vertices[2] < 1 || vertices[5] < 1) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glActiveTexture(GL_TEXTURE4);
    // Luma maps one to one onto an uncropped picture in every rotation; chroma is upsampled.
    platform::gl::bindInputTexture(luminanceTexture_.name(), oneToOne);
    glUniform1i(luminanceUniform_, 4);
    glActiveTexture(GL_TEXTURE5);
    platform::gl::bindInputTexture(chrominanceTexture_.name(), false);
    glUniform1i(chrominanceUniform_, 5);
    glUniformMatrix3fv(matrixUniform_, 1, GL_FALSE, preferredConversion_);
    glVertexAttribPointer(positionAttribute_, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(textureCoordinateAttribute_, 2, GL_FLOAT, GL_FALSE, 0,
                          platform::gl::textureCoordinatesForRotation(internalRotation_));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Every target gets size, rotation and framebuffer before any is told a frame is ready, so a
    // target that renders at once already finds its inputs set. The framebuffer is unlocked only
    // after the targets took it.
    const Size size{double(outW), double(outH)};
    auto targets = targetList();
    for (const auto& t : targets) {
      if (!t.input->enabled()) continue;
      t.input->setInputRotation(outputRotation_, t.textureIndex);
      t.input->setInputSize(size, t.textureIndex);
      if (t.input->wantsMonochromeInput() && captureAsYUV_) t.input->setCurrentlyReceivingMonochromeInput(true);
      setInputFramebufferForTarget(t.input, t.textureIndex);
    }
    auto own = std::move(outputFramebuffer_);
    own->unlock();
    // The chain's end stamps the picture with the time it was taken, not the time it got there.
    sentDown_.emplace_back(time, captured);
    // Only the latest kMaxWaitingFrames + 2 pairs are kept; capturedAt finds a picture's capture
    // time here by its media time.
    if (sentDown_.size() > kMaxWaitingFrames + 2) sentDown_.pop_front();
    for (const auto& t : targets)
      if (t.input->enabled()) t.input->newFrameReadyAtTime(time, t.textureIndex);
  });
}

// Searches newest first for a pair whose media time equals the one given. A time pushed out of the
// bounded list, or never sent, gives nullopt.
std::optional<std::chrono::steady_clock::time_point> GlazeVideoCamera::capturedAt(MediaTime time) const {
  for (auto it = sentDown_.rbegin(); it != sentDown_.rend(); ++it)
    if (it->first == time) return it->second;  // the very time the chain was handed
  return std::nullopt;
}
