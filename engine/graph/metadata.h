#pragma once
// Metadata that travels with each buffer: a timestamp in milliseconds since the graph's start
// time, and a tag naming the concrete kind with its fields.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include <glm/mat4x4.hpp>

namespace avgraph {

class ISource;

constexpr int32_t fourcc(const char (&s)[5]) {
  return (int32_t(uint8_t(s[0])) << 24) | (int32_t(uint8_t(s[1])) << 16) |
         (int32_t(uint8_t(s[2])) << 8) | int32_t(uint8_t(s[3]));
}

constexpr int32_t kVideoMetadataTag = fourcc("vide");   // 1986618469
constexpr int32_t kAudioMetadataTag = fourcc("soun");   // 1936684398
constexpr int32_t kRTMPMetadataTag = fourcc("rtmp");    // 1920232816
constexpr int32_t kH264PacketMetadataTag = 27;
constexpr int32_t kAACPacketMetadataTag = 15;

class IMetadata {
 public:
  explicit IMetadata(double ts = 0.0) : timestamp(ts) {}
  virtual ~IMetadata() = default;
  virtual int32_t type() const = 0;

  double timestamp;  // milliseconds since the graph's start time
};

template <int32_t Tag, typename... Types>
class MetaData : public IMetadata {
 public:
  using Values = std::tuple<Types...>;
  static constexpr int32_t kTag = Tag;

  explicit MetaData(double ts = 0.0) : IMetadata(ts) {}
  MetaData(double ts, Types... values) : IMetadata(ts), values_(std::move(values)...) {}

  int32_t type() const override { return Tag; }

  void setData(Types... values) { values_ = Values(std::move(values)...); }
  template <size_t I>
  auto& getData() { return std::get<I>(values_); }
  template <size_t I>
  const auto& getData() const { return std::get<I>(values_); }
  const Values& values() const { return values_; }

 private:
  Values values_{};
};

// Raw or encoded video: (0, the identity matrix, no source).
using VideoBufferMetadata = MetaData<kVideoMetadataTag, int, glm::mat4, std::weak_ptr<ISource>>;
// Inside the camera source only, between its filter callback and its push.
using VideoFrameMarker = MetaData<kVideoMetadataTag>;
// PCM: sample rate (Hz), bits per channel, channel count, unused flag, producing source.
using AudioBufferMetadata = MetaData<kAudioMetadataTag, int, int, int, bool, std::weak_ptr<ISource>>;
// Stream parameters: width, height, frame duration (s), video bitrate (bit/s), audio sample
// rate, stereo, application version, device model, system version, time-zone name.
using RTMPMetadata = MetaData<kRTMPMetadataTag, int, int, double, int, double, bool, std::string,
                              std::string, std::string, std::string>;
// Packetized H.264 and AAC for the output session (four zero fields).
using H264PacketMetadata = MetaData<kH264PacketMetadataTag, int, int, uint8_t, int>;
using AACPacketMetadata = MetaData<kAACPacketMetadataTag, int, int, uint8_t, int>;

enum AudioMetadataField { kAudioSampleRate = 0, kAudioBitsPerChannel, kAudioChannels, kAudioUnused, kAudioSource };
enum RTMPMetadataField {
  kRTMPWidth = 0, kRTMPHeight, kRTMPFrameDuration, kRTMPVideoBitrate, kRTMPAudioSampleRate,
  kRTMPStereo, kRTMPAppVersion, kRTMPDeviceModel, kRTMPSystemVersion, kRTMPTimeZone
};

}  // namespace avgraph
