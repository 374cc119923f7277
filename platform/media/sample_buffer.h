#pragma once
// An encoded media sample: its bytes, its times, whether it stands alone (a key frame), and the
// format description of its stream (codec parameter sets for H.264, the configuration for AAC).
// The bytes belong to the sample and may be changed in place by whoever holds it (the H.264
// path rewrites length prefixes into start codes without a copy).

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/media_time.h"

namespace platform::media {

enum class MediaCodec { H264, AAC };

class FormatDescription {
 public:
  FormatDescription(MediaCodec codec, int width, int height,
                    std::vector<std::vector<uint8_t>> parameterSets)
      : codec_(codec), width_(width), height_(height), parameterSets_(std::move(parameterSets)) {}

  MediaCodec codec() const { return codec_; }
  int width() const { return width_; }
  int height() const { return height_; }
  size_t parameterSetCount() const { return parameterSets_.size(); }
  // H.264: index 0 the sequence parameter set, 1 the picture parameter set (NAL units without
  // start code or length). Null when the index is out of range.
  const std::vector<uint8_t>* parameterSet(size_t index) const {
    return index < parameterSets_.size() ? &parameterSets_[index] : nullptr;
  }

 private:
  MediaCodec codec_;
  int width_;
  int height_;
  std::vector<std::vector<uint8_t>> parameterSets_;
};

class SampleBuffer {
 public:
  SampleBuffer(std::vector<uint8_t> data, MediaTime presentationTime, MediaTime duration,
               bool dependsOnOthers, std::shared_ptr<const FormatDescription> format)
      : data_(std::move(data)),
        pts_(presentationTime),
        duration_(duration),
        dependsOnOthers_(dependsOnOthers),
        format_(std::move(format)) {}

  // H.264: NAL units each behind a 4-byte big-endian length.
  uint8_t* data() { return data_.empty() ? nullptr : data_.data(); }
  const uint8_t* data() const { return data_.empty() ? nullptr : data_.data(); }
  size_t size() const { return data_.size(); }
  std::vector<uint8_t>& bytes() { return data_; }

  MediaTime presentationTime() const { return pts_; }
  MediaTime duration() const { return duration_; }
  // False for a key frame (the sample decodes on its own).
  bool dependsOnOthers() const { return dependsOnOthers_; }
  const std::shared_ptr<const FormatDescription>& formatDescription() const { return format_; }

 private:
  std::vector<uint8_t> data_;
  MediaTime pts_;
  MediaTime duration_;
  bool dependsOnOthers_;
  std::shared_ptr<const FormatDescription> format_;
};

using SampleBufferRef = std::shared_ptr<SampleBuffer>;

}  // namespace platform::media
