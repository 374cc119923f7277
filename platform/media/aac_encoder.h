#pragma once
// AAC-LC encoding of interleaved signed 16-bit PCM, 1024 frames per packet, on libavcodec's own
// AAC encoder in bit-exact mode. The encoder holds one packet of delay: the first input yields
// nothing, and from then on each input yields the packet of the input before it. Packets are raw
// AAC frames (no ADTS header).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

class AacEncoder {
 public:
  static constexpr int kFramesPerPacket = 1024;

  // Null (and *error set) for an unsupported rate or channel count or a failed codec set-up.
  static std::unique_ptr<AacEncoder> create(int sampleRate, int channels, int bitRate,
                                            std::string* error = nullptr);
  ~AacEncoder();

  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  int bitRate() const { return bitRate_; }
  // The largest packet the encoder can produce (the format's 6144 bits per channel).
  size_t maxOutputPacketSize() const { return 768u * static_cast<size_t>(channels_); }

  // Encodes exactly kFramesPerPacket interleaved frames. Returns false on a codec error. When a
  // packet came out, it is written to *packet and *produced is true.
  bool encode(const int16_t* pcm, size_t frames, std::vector<uint8_t>* packet, bool* produced);
  // Drains the delayed packets at the end of a stream.
  bool flush(std::vector<std::vector<uint8_t>>* packets);

  // ISO/IEC 14496-3 AudioSpecificConfig of AAC-LC, 1024-frame packets.
  static std::array<uint8_t, 2> audioSpecificConfig(int sampleRate, int channels);
  // 3 for 48000, 4 for 44100, 7 for 22050, 10 for 11025, 11 for 8000; 15 for other rates.
  static int samplingFrequencyIndex(int sampleRate);
  // A valid AAC frame of digital silence for this format (what the encoder makes of zeros).
  // Empty when the format cannot be encoded.
  static std::vector<uint8_t> silentFrame(int sampleRate, int channels, int bitRate = 131072);

  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;

 private:
  AacEncoder() = default;
  bool receive(std::vector<uint8_t>* packet, bool* produced);

  int sampleRate_ = 0;
  int channels_ = 0;
  int bitRate_ = 0;
  int64_t nextPts_ = 0;
  struct Codec;
  std::unique_ptr<Codec> codec_;
};

}  // namespace platform::media
