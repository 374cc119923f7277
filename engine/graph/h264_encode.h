#pragma once
// H.264 encoding of the camera's pixel buffers through the compression session. Output is
// Annex B: the SPS and the PPS each alone behind a 4-byte prefix (00 00 00 01), once, before
// the first key frame; then one coded picture per buffer. Encoded buffers travel downstream on
// the session's output thread, with the encoded frame's own time in whole milliseconds.

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/graph/failure_streak.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"
#include "platform/media/h264_compression_session.h"

namespace avgraph::Apple {

class H264Encode : public IEncoder {
 public:
  H264Encode(int width, int height, int fps, int bitrate);
  ~H264Encode() override;

  void setOutput(std::shared_ptr<IOutput> output) override { output_.set(output); }
  // Told once a second's pictures in a row (the frame rate's count) failed to encode.
  void setFailureHandler(FailureHandler handler) override { failures_.setHandler(std::move(handler)); }
  // data/size: a pixel-buffer delivery (see pixelBufferFromDelivery).
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  // Drops the compression session; the next picture builds a new one (the parameter sets are
  // not sent again).
  void reset() override;
  void setBitrate(int bitrate) override;
  int bitrate() const override;

  // Pictures the encoder's queue refused, over every session.
  uint64_t framesDropped() const;
  // Whether an encoder is built (none between a reset and the next picture).
  bool hasSession() const;

 private:
  void setupCompressionSession();  // under both locks
  void compressionOutputCallback(int status, platform::media::SampleBufferRef sample);
  void deliverEncoded(const uint8_t* data, size_t size, double timestampMs);
  void pictureFailed(int status);

  mutable std::mutex encodeMutex_;
  std::mutex callbackMutex_;
  OutputSlot<IOutput> output_;
  std::shared_ptr<platform::media::H264CompressionSession> session_;
  int width_;
  int height_;
  int fps_;
  int bitrate_;
  bool forceKeyFrame_ = false;
  bool sentConfig_ = false;  // under callbackMutex_
  std::atomic<bool> sessionDue_{false};  // set under both locks
  uint64_t droppedBefore_ = 0;  // by sessions reset away, under encodeMutex_
  FailureStreak failures_;
};

}  // namespace avgraph::Apple
