#include "engine/gpu/glaze_source.h"

#include <algorithm>

#include "engine/gpu/glaze_beauty_filter.h"
#include "engine/gpu/glaze_buffer_output.h"
#include "engine/gpu/glaze_cpu_chain.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_transforms_filter.h"
#include "engine/gpu/glaze_video_camera.h"
#include "platform/base/log.h"
#include "platform/gl/context.h"
#include "platform/gl/image_filter.h"

namespace avgraph::iOS {

using platform::gl::Context;
using platform::gl::Size;

// The interface's orientation is read on the camera's queue, where the turns the device makes are
// applied too: read here, before that queue ran a turn posted meanwhile (the source is made on
// the graph's queue while a screen opens and turns), it would undo the turn for good.
void GlazeSource::followInterfaceOrientation() {
  camera_->runSync([camera = camera_.get()] { camera->reorientCamera(); });
}

GlazeSource::GlazeSource(int fps, int width, int height, bool isFront, GlazeFilterChain chain)
    : chain_(chain), width_(width), height_(height) {
  const Size size{double(width), double(height)};
  const long position = isFront ? GlazeVideoCamera::kPositionFront : GlazeVideoCamera::kPositionBack;
  if (chain_ == GlazeFilterChain::Cpu) {
    cpuChain_ = std::make_shared<GlazeCpuChain>(width, height);
    camera_ = GlazeVideoCamera::initWithSessionSize(size, position, chain_);
    if (!camera_) return;
    followInterfaceOrientation();
    camera_->setHorizontallyMirrorFrontFacingCamera(true);
    camera_->setHorizontallyMirrorRearFacingCamera(false);
    camera_->setFrameRate(fps);
    camera_->setOutputSize(size);
    // The camera dies before this source (see the destructor), so the handler never outlives it.
    camera_->setCpuFrameHandler([this](const platform::media::PixelBuffer& frame, platform::media::MediaTime time,
                                       std::chrono::steady_clock::time_point captured,
                                       int rotation) { processOnCpu(frame, time, captured, rotation); });
    camera_->startCameraCapture();
    return;
  }
  camera_ = GlazeVideoCamera::initWithSessionSize(size, position);
  transformsFilter_ = std::make_shared<GlazeTransformsFilter>(size);
  if (camera_) {
    followInterfaceOrientation();
    camera_->setHorizontallyMirrorFrontFacingCamera(true);
    camera_->setHorizontallyMirrorRearFacingCamera(false);
    camera_->setFrameRate(fps);
    // Conversion, crop and scale in one pass: the transforms filter gets a picture of its size.
    camera_->setOutputSize(size);
    camera_->addTarget(transformsFilter_);
  }
  passThroughFilter_ = std::make_shared<platform::gl::ImageFilter>();
  transformsFilter_->addTarget(passThroughFilter_);
  logoFilter_ = std::make_shared<GlazeLogoFilter>(size);
  // NV12 straight from the GPU: the encoder takes it as it is, with no conversion on any thread.
  bufferOutput_ = std::make_shared<GlazeBufferOutput>(size, platform::media::PixelFormat::NV12VideoRange);
  logoFilter_->addTarget(bufferOutput_);
  if (camera_) camera_->startCameraCapture();
}

GlazeSource::~GlazeSource() {
  if (chain_ == GlazeFilterChain::Cpu) {
    if (camera_) {
      camera_->setCpuFrameHandler(nullptr);
      camera_->stopCameraCapture();
    }
    camera_.reset();
    output_.set(nullptr);
    return;
  }
  if (beautyFilter_) beautyFilter_->removeTarget(passThroughFilter_);
  passThroughFilter_->removeAllTargets();
  logoFilter_->removeAllTargets();
  if (camera_) {
    camera_->removeAllTargets();
    camera_->stopCameraCapture();
  }
  output_.set(nullptr);
  bufferOutput_.reset();
  beautyFilter_.reset();
  logoFilter_.reset();
  passThroughFilter_.reset();
  camera_.reset();
  transformsFilter_.reset();
}

void GlazeSource::setOutput(std::shared_ptr<IOutput> output) { output_.set(output); }

void GlazeSource::addPreview(const std::shared_ptr<platform::gl::PreviewView>& preview) {
  if (cpuChain_) cpuChain_->addPreview(preview);
  else passThroughFilter_->addTarget(preview);
}

void GlazeSource::startDelivery() {
  if (cpuChain_) {
    delivering_.store(true);
    return;
  }
  bufferOutput_->setupCallBack(&GlazeSource::imageCallback, this);
  passThroughFilter_->addTarget(logoFilter_);
}

void GlazeSource::stopDelivery() {
  if (cpuChain_) delivering_.store(false);
  else passThroughFilter_->removeTarget(logoFilter_);
}

void GlazeSource::setStartTime(std::chrono::steady_clock::time_point start) {
  picturesDelivered_.store(0);
  startTimeNs_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count());
}

std::chrono::steady_clock::time_point GlazeSource::startTime() const {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(startTimeNs_.load()));
}

void GlazeSource::setPause(bool pause) {
  if (paused_.load() && !pause) resetPending_.store(true);
  paused_.store(pause);
  if (!camera_) return;
  if (pause) camera_->pauseCameraCapture();
  else camera_->resumeCameraCapture();
}

void GlazeSource::toggleCamera(std::function<void()> done) {
  if (!camera_) {
    if (done) platform::dispatch::mainQueue().async(std::move(done));
    return;
  }
  camera_->toggleCamera(std::move(done));
  if (cpuChain_) cpuChain_->setCameraPosition(camera_->cameraPosition());
  else logoFilter_->setCameraPosition(camera_->cameraPosition());
}

void GlazeSource::setFocusPointOfInterest(float x, float y) {
  if (camera_) camera_->setFocusPointOfInterest(double(x), double(y));
}

float GlazeSource::videoZoomMax() { return camera_ ? camera_->getVideoZoomMax() : 0.0f; }
float GlazeSource::videoZoom() { return camera_ ? camera_->getVideoZoom() : 0.0f; }
void GlazeSource::setVideoZoom(float factor) {
  if (camera_) camera_->setVideoZoom(factor);
}
bool GlazeSource::setTorch(bool on) { return camera_ ? camera_->setTorch(on ? 1 : 0) : false; }
bool GlazeSource::isSupportTorch() { return camera_ ? camera_->isSupportTorch() : false; }

// The CPU chain's stream picture always has the stream's size already, where every fill mode
// draws it the same.
void GlazeSource::setImageFillMode(int mode) {
  if (logoFilter_) logoFilter_->setImageFillMode(mode);
}

std::shared_ptr<GlazeBeautyFilter> GlazeSource::beautyFilter() const {
  if (cpuChain_) return nullptr;
  std::shared_ptr<GlazeBeautyFilter> filter;
  Context::shared().runSync([&] { filter = beautyFilter_; });
  return filter;
}

bool GlazeSource::smoothingOn() const { return cpuChain_ ? cpuChain_->smoothing() : beautyFilter() != nullptr; }

std::array<float, 4> GlazeSource::beautyParams() const {
  if (cpuChain_) return cpuChain_->beautyParams();
  auto beauty = beautyFilter();
  return beauty ? beauty->beautyLevel() : std::array<float, 4>{};
}

void GlazeSource::setFilters(int mode) {
  if (cpuChain_) {
    // Switched on afresh it starts from the default levels, as a new GL filter does.
    if (mode == 1 && !cpuChain_->smoothing()) cpuChain_->setBeautyParams(glazeBeautyParams(kGlazeDefaultBeautyLevels));
    cpuChain_->setSmoothing(mode == 1);
    return;
  }
  if (mode == 1) {
    if (beautyFilter_) return;
    auto beauty = std::make_shared<GlazeBeautyFilter>();
    beauty->setTexelSize({double(2.0f / float(width_)), double(2.0f / float(height_))});
    Context::shared().runSync([&] {
      transformsFilter_->removeAllTargets();
      transformsFilter_->addTarget(beauty);
      beauty->addTarget(passThroughFilter_);
      beautyFilter_ = beauty;
    });
    return;
  }
  Context::shared().runSync([&] {
    transformsFilter_->removeAllTargets();
    transformsFilter_->addTarget(passThroughFilter_);
    if (beautyFilter_) {
      beautyFilter_->removeAllTargets();
      beautyFilter_.reset();
    }
  });
}

int GlazeSource::getDefaultRGBA(int* r, int* g, int* b, int* a) {
  if (r) *r = 31;
  if (g) *g = 36;
  if (b) *b = 81;
  if (a) *a = 18;
  return 0;
}

int GlazeSource::setRGBAValue(int r, int g, int b, int a) {
  if (cpuChain_) {
    // As the GL filter has it: the levels apply while smoothing is on.
    if (cpuChain_->smoothing())
      cpuChain_->setBeautyParams(glazeBeautyParams({float(r / 100.0), float(g / 100.0), float(b / 100.0),
                                                    float(a / 100.0)}));
  } else if (auto beauty = beautyFilter()) {
    beauty->setBeautyLevel(r, g, b, a);
  }
  return 0;
}

void GlazeSource::imageCallback(void* object, platform::media::PixelBuffer* buffer, platform::media::MediaTime) {
  if (!object) {
    platform::logf("in the imagecallback function ,the object is NULL\n");
    return;
  }
  auto* source = static_cast<GlazeSource*>(object);
  // When the camera took it, as on the CPU chain; the arrival here only for a picture the camera
  // did not send (none in the stream).
  const auto captured = source->camera_ ? source->camera_->capturedAt(source->bufferOutput_->frameTime()) : std::nullopt;
  source->pushBuffer(buffer, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 captured.value_or(std::chrono::steady_clock::now()).time_since_epoch())
                                 .count());
}

void GlazeSource::processOnCpu(const platform::media::PixelBuffer& frame, platform::media::MediaTime time,
                               std::chrono::steady_clock::time_point captured, int rotation) {
  const bool stream = delivering_.load();
  platform::media::PixelBuffer* picture = cpuChain_->process(frame, rotation, time, stream);
  if (!picture || !stream) return;
  // The time the camera took the picture, as the microphone stamps its samples: however long
  // the chain takes, sound and picture stay together.
  pushBuffer(picture, std::chrono::duration_cast<std::chrono::nanoseconds>(captured.time_since_epoch()).count());
}

void GlazeSource::pushBuffer(platform::media::PixelBuffer* buffer, int64_t capturedNs) {
  auto output = output_.lock();
  if (!output) return;
  const int64_t start = startTimeNs_.load();
  if (capturedNs < start) return;  // taken before the stream's start
  // Under load the camera's frames come in bursts, two of them within one millisecond: the
  // encoder and the muxers need each stamp past the one before, so the later one moves on by a
  // millisecond. The stamps catch up with the clock at the next picture that comes on time.
  if (stampStartNs_ != start) {
    stampStartNs_ = start;
    lastStampMs_ = 0;
  }
  const int64_t stampMs = std::max((capturedNs - start) / 1000000, lastStampMs_ + 1);
  lastStampMs_ = stampMs;
  if (resetPending_.exchange(false)) output->reset();
  VideoBufferMetadata metadata(double(stampMs), 0, glm::mat4(1.0f), std::weak_ptr<ISource>());
  ++picturesDelivered_;
  output->deliverBuffer(pixelBufferDelivery(buffer), kPixelBufferDeliverySize, metadata);
}

}  // namespace avgraph::iOS
