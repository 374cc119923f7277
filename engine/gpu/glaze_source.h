#pragma once
// The video source of the media graph: owns the camera and the GPU filter chain built from the
// engine's own filters, feeds the preview, and once delivery has started hands every filtered
// picture to the graph as a pixel buffer stamped in milliseconds since the start time.
//
//   camera -> transforms -> [beauty] -> pass-through -> preview
//                                                    -> logo -> buffer output -> graph
//   (the logo branch only while delivery runs)
//
// Where the filter chain runs on the CPU (glaze_filter_choice.h) the same stages are those of
// GlazeCpuChain, fed by the camera on its own queue, and no GL object is made: the GL filters'
// accessors then answer null. Pictures are stamped with the time the camera took them, in whole
// milliseconds; a stream's stamps strictly increase from 1 (frames that arrive in a burst and
// share a millisecond are moved on by one each, and 0 reads as "no stamp" downstream).

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/gpu/glaze_filter_choice.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"
#include "platform/gl/preview_view.h"

class GlazeVideoCamera;
class GlazeTransformsFilter;
class GlazeBeautyFilter;
class GlazeLogoFilter;
class GlazeBufferOutput;
class GlazeCpuChain;
namespace platform::gl {
class ImageFilter;
}

namespace avgraph::iOS {

class GlazeSource : public ISource, public std::enable_shared_from_this<GlazeSource> {
 public:
  GlazeSource(int fps, int width, int height, bool isFront, GlazeFilterChain chain = glazeFilterChain());
  ~GlazeSource() override;

  void setOutput(std::shared_ptr<IOutput> output) override;
  void addPreview(const std::shared_ptr<platform::gl::PreviewView>& preview);
  void startDelivery();
  void stopDelivery();
  void setStartTime(std::chrono::steady_clock::time_point start);
  std::chrono::steady_clock::time_point startTime() const;
  void setPause(bool pause);
  // The camera's switch; `done` runs on the main queue once the picture has turned.
  void toggleCamera(std::function<void()> done = {});
  void setFocusPointOfInterest(float x, float y);
  float videoZoomMax();
  float videoZoom();
  void setVideoZoom(float factor);
  bool setTorch(bool on);
  bool isSupportTorch();
  void setImageFillMode(int mode);
  void setFilters(int mode);
  int getDefaultRGBA(int* r, int* g, int* b, int* a);
  int setRGBAValue(int r, int g, int b, int a);

  // The buffer output's callback: the one entry through which pictures reach the graph.
  static void imageCallback(void* object, platform::media::PixelBuffer* buffer,
                            platform::media::MediaTime elapsed);

  // For the tests and the session: the chain's parts.
  const std::shared_ptr<GlazeVideoCamera>& camera() const { return camera_; }
  const std::shared_ptr<GlazeLogoFilter>& logoFilter() const { return logoFilter_; }
  const std::shared_ptr<GlazeTransformsFilter>& transformsFilter() const { return transformsFilter_; }
  std::shared_ptr<GlazeBeautyFilter> beautyFilter() const;
  GlazeFilterChain filterChain() const { return chain_; }
  const std::shared_ptr<GlazeCpuChain>& cpuChain() const { return cpuChain_; }
  // Whichever chain runs: whether smoothing is on, and the shader parameters it uses.
  bool smoothingOn() const;
  std::array<float, 4> beautyParams() const;
  bool resetPending() const { return resetPending_.load(); }
  // Pictures handed to the graph since the last start time.
  uint64_t picturesDelivered() const { return picturesDelivered_.load(); }

 private:
  void followInterfaceOrientation();
  // A picture taken at `capturedNs` on the steady clock; one taken before the start is dropped.
  void pushBuffer(platform::media::PixelBuffer* buffer, int64_t capturedNs);
  void processOnCpu(const platform::media::PixelBuffer& frame, platform::media::MediaTime time,
                    std::chrono::steady_clock::time_point captured, int rotation);

  const GlazeFilterChain chain_;
  std::shared_ptr<GlazeCpuChain> cpuChain_;
  std::atomic<bool> delivering_{false};
  std::shared_ptr<GlazeVideoCamera> camera_;
  std::shared_ptr<platform::gl::ImageFilter> passThroughFilter_;
  std::shared_ptr<GlazeBeautyFilter> beautyFilter_;
  std::shared_ptr<GlazeBufferOutput> bufferOutput_;
  std::shared_ptr<GlazeLogoFilter> logoFilter_;
  std::shared_ptr<GlazeTransformsFilter> transformsFilter_;
  int width_, height_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> resetPending_{false};
  std::atomic<int64_t> startTimeNs_{0};
  // The last stamp handed out and the start it counts from. Pictures are pushed from one serial
  // queue at a time (the GL context's or the camera's own), so only that queue touches them.
  int64_t stampStartNs_ = 0;
  int64_t lastStampMs_ = 0;
  std::atomic<uint64_t> picturesDelivered_{0};
  OutputSlot<IOutput> output_;
};

}  // namespace avgraph::iOS
