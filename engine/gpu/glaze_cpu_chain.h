#pragma once
// The filter chain on the CPU, for machines whose GL driver is a software one: the same stages
// and pictures as the GL chain, in SIMD library calls and vectorised loops.
//
//   camera NV12 -> crop, turn, scale (I420) -> [smoothing of the luma] -> preview (when shown)
//               -> front camera mirrored back -> NV12 for the stream, watermark
//
// A streamed camera picture that needs no crop, turn, scale, mirror or level change is copied
// into the stream's NV12 and smoothed there.
//
// The stream's picture never leaves Y'CbCr: the watermark is blended into its own rectangle
// only. The previews' BGRA is made only when one of them is shown. One frame at a time (the camera's processing queue); the settings may change
// from any thread and take effect with the next frame.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/gpu/glaze_cpu_smoothing.h"
#include "engine/gpu/glaze_logo_filter.h"
#include "engine/gpu/glaze_picture_pool.h"
#include "engine/gpu/glaze_row_pool.h"
#include "platform/gl/preview_view.h"
#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

// What a turn code of the GL chain does, in the CPU's terms: a clockwise turn (0, 90, 180, 270)
// followed by a left-right mirror or not.
struct GlazeCpuTurn {
  int degrees;
  bool mirror;
};
GlazeCpuTurn glazeCpuTurnFor(int rotation);

// A planar 4:2:0 picture owned by the chain.
struct GlazeI420 {
  int width = 0, height = 0;
  std::vector<uint8_t> data;
  uint8_t* y() { return data.data(); }
  uint8_t* u() { return data.data() + size_t(width) * size_t(height); }
  uint8_t* v() { return u() + size_t(chromaWidth()) * size_t(chromaHeight()); }
  int chromaWidth() const { return (width + 1) / 2; }
  int chromaHeight() const { return (height + 1) / 2; }
  void resize(int w, int h);
};

// Rewrites a picture of another matrix or range in the stream's: BT.601, video range.
void glazeToStreamLevels(GlazeI420& picture, bool bt709, bool fullRange);

class GlazeCpuChain {
 public:
  GlazeCpuChain(int width, int height);

  void setSmoothing(bool on) { smoothing_.store(on); }
  bool smoothing() const { return smoothing_.load(); }
  // The shader's parameters (glazeBeautyParams of the streamer's levels).
  void setBeautyParams(const std::array<float, 4>& params);
  std::array<float, 4> beautyParams() const;
  // Capture-device position: 1 back, 2 front (whose stream picture is mirrored back).
  void setCameraPosition(long position) { cameraPosition_.store(position); }
  long cameraPosition() const { return cameraPosition_.load(); }
  void addPreview(const std::shared_ptr<platform::gl::PreviewView>& preview);

  // Runs one camera frame (NV12, locked by the caller) through the chain with the camera's turn
  // code; the previews get their picture; the stream picture (video-range NV12, BT.601) is
  // returned when asked for, else null. Each stream picture is a buffer of the chain's pool: a
  // receiver that keeps one holds its reference (and a read lock while it reads), and the chain
  // writes the next frame into another.
  platform::media::PixelBuffer* process(const platform::media::PixelBuffer& frame, int rotation,
                                        const platform::media::MediaTime& time, bool stream);

  int threads() const { return pool_.threads(); }

 private:
  bool cropTurnScale(const platform::media::PixelBuffer& frame, int rotation);
  // The camera's picture is the stream's as it is: its size, levels and orientation.
  bool handsOnUnchanged(const platform::media::PixelBuffer& frame, int rotation) const;
  // output_ taken from the pool and locked for writing, the watermark ready; null if it cannot be.
  platform::media::PixelBuffer* streamOutput();
  void toBGRA(GlazeI420& picture, std::vector<uint8_t>& bgra);
  void feedPreviews(const platform::media::MediaTime& time);
  void prepareWatermark();
  void blendWatermarkBGRA(uint8_t* bgra, int stride);
  void blendWatermarkNV12(platform::media::PixelBuffer& picture);

  const int width_, height_;
  std::atomic<bool> smoothing_{false};
  std::atomic<long> cameraPosition_{1};
  mutable std::mutex mutex_;
  std::array<float, 4> params_;
  // Each preview with the buffers of its pictures (those used on the chain's queue only).
  struct PreviewFeed {
    std::weak_ptr<platform::gl::PreviewView> view;
    std::shared_ptr<GlazePicturePool> pictures;
  };
  std::vector<PreviewFeed> previews_;

  GlazeRowPool pool_;
  GlazeCpuSmoothing smoother_;
  GlazeI420 turned_, scaled_, mirrored_;
  std::vector<uint8_t> bgra_;
  bool bgraCurrent_ = false;  // bgra_ holds this frame's picture
  // This frame's picture in NV12 where the chain made no planar one (see handsOnUnchanged).
  const platform::media::PixelBuffer* shownNV12_ = nullptr;
  std::unique_ptr<platform::media::PixelBufferPool> outputPool_;
  platform::media::PixelBufferRef output_;  // this frame's stream picture, from outputPool_
  // The watermark scaled to its rectangle, and where that lies.
  bool watermarkReady_ = false;
  std::vector<uint8_t> watermark_;
  int markX_ = 0, markY_ = 0, markW_ = 0, markH_ = 0;
  std::vector<uint8_t> markScratch_;
};
