#pragma once
// AAC-LC encoding of the mixer's 16-bit PCM. The first delivery is the 2-byte
// AudioSpecificConfig, then raw AAC frames (no ADTS header), 1024 input frames each.
// The encoder holds one frame of delay, and its first frame is priming (it decodes to silence):
// frame k decodes to the chunk of 1024 that went in before the one that brought it out. Each
// frame is delivered alone, stamped with the capture time of the sound it decodes to (the first
// one frame before the first chunk), so sound and pictures play together.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "engine/graph/audio_counters.h"
#include "engine/graph/buffer.h"
#include "engine/graph/failure_streak.h"
#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"
#include "platform/media/aac_encoder.h"

namespace avgraph::iOS {

class AACEncode : public ITransform {
 public:
  static constexpr int kBitRate = 131072;

  AACEncode(int sampleRate, int channels);
  ~AACEncode() override;

  void setOutput(std::shared_ptr<IOutput> output) override { output_.set(output); }
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  // Told once a second's sound in a row (its frames of 1024) failed to encode, also when the
  // encoder could not be set up at all.
  void setFailureHandler(FailureHandler handler) override { failures_.setHandler(std::move(handler)); }

  // Where the sound not encoded is counted; set before anything is delivered.
  void setCounters(std::shared_ptr<AudioCounters> counters) { counters_ = std::move(counters); }

  const uint8_t* audioSpecificConfig() const { return asc_; }
  bool isReady() const { return encoder_ != nullptr; }

 private:
  void chunkFailed(const std::string& what);

  std::unique_ptr<platform::media::AacEncoder> encoder_;
  std::string setupError_;
  OutputSlot<IOutput> output_;
  std::shared_ptr<AudioCounters> counters_;
  size_t bytesPerFrame_;
  int sampleRate_;
  size_t maxPacketSize_ = 0;
  Buffer outBuffer_;
  uint8_t asc_[2] = {0, 0};
  bool sentConfig_ = false;
  bool started_ = false;  // a chunk has gone into the encoder
  // Times of what the frames still inside the encoder decode to, oldest first.
  std::deque<std::shared_ptr<const AudioBufferMetadata>> pending_;
  FailureStreak failures_;
};

}  // namespace avgraph::iOS
