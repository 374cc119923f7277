#pragma once
// AAC-LC encoding of the mixer's 16-bit PCM. The first delivery is the 2-byte
// AudioSpecificConfig, then raw AAC frames (no ADTS header), 1024 input frames each.
// The encoder holds one frame of delay: an input's frame comes out with the next input, and
// each frame is delivered with the metadata of the input it was made from.

#include <cstdint>
#include <deque>
#include <memory>

#include "engine/graph/buffer.h"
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

  const uint8_t* audioSpecificConfig() const { return asc_; }
  bool isReady() const { return encoder_ != nullptr; }

 private:
  struct Pending {
    uint64_t input;  // serial of the input the chunk came from
    std::shared_ptr<const AudioBufferMetadata> metadata;
  };

  std::unique_ptr<platform::media::AacEncoder> encoder_;
  OutputSlot<IOutput> output_;
  size_t bytesPerFrame_;
  size_t maxPacketSize_ = 0;
  Buffer outBuffer_;
  uint8_t asc_[2] = {0, 0};
  bool sentConfig_ = false;
  uint64_t inputSerial_ = 0;
  std::deque<Pending> pending_;  // chunks handed to the encoder whose frame is still inside it
};

}  // namespace avgraph::iOS
