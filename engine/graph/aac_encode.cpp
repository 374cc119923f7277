#include "engine/graph/aac_encode.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace avgraph::iOS {

AACEncode::AACEncode(int sampleRate, int channels)
    : bytesPerFrame_(static_cast<size_t>(channels > 0 ? channels : 1) * 2) {
  auto asc = platform::media::AacEncoder::audioSpecificConfig(sampleRate, channels);
  asc_[0] = asc[0];
  asc_[1] = asc[1];
  std::string error;
  encoder_ = platform::media::AacEncoder::create(sampleRate, channels, kBitRate, &error);
  if (!encoder_) {
    std::fprintf(stderr, "Error setting up audio encoder %d\n", -1);
    return;
  }
  maxPacketSize_ = encoder_->maxOutputPacketSize();
}

AACEncode::~AACEncode() = default;

void AACEncode::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  if (!encoder_ || !data) return;
  const size_t frameBytes = bytesPerFrame_ * platform::media::AacEncoder::kFramesPerPacket;
  const size_t chunks = size / frameBytes;  // frames beyond the last whole 1024 are dropped
  if (chunks == 0) return;
  if (outBuffer_.capacity() < chunks * maxPacketSize_) outBuffer_.resize(chunks * maxPacketSize_);

  std::shared_ptr<const AudioBufferMetadata> md;
  if (auto* audio = dynamic_cast<const AudioBufferMetadata*>(&metadata)) {
    md = std::make_shared<AudioBufferMetadata>(*audio);
  } else {
    md = std::make_shared<AudioBufferMetadata>(metadata.timestamp);
  }
  const uint64_t serial = ++inputSerial_;

  // Frames produced by this call, with the input each belongs to.
  struct Out {
    size_t offset, length;
    Pending from;
  };
  std::vector<Out> produced;
  size_t used = 0;
  std::vector<uint8_t> packet;
  // The PCM is 16-bit interleaved; alignment of the caller's bytes is not guaranteed.
  std::vector<int16_t> pcm(frameBytes / 2);
  for (size_t c = 0; c < chunks; ++c) {
    std::memcpy(pcm.data(), data + c * frameBytes, frameBytes);
    pending_.push_back({serial, md});
    bool got = false;
    if (!encoder_->encode(pcm.data(), platform::media::AacEncoder::kFramesPerPacket, &packet, &got)) {
      pending_.pop_back();  // that chunk never entered the encoder
      continue;
    }
    if (!got || pending_.empty()) continue;
    if (packet.size() > outBuffer_.capacity() - used) continue;  // cannot happen: max packet size
    std::memcpy(outBuffer_.data() + used, packet.data(), packet.size());
    produced.push_back({used, packet.size(), pending_.front()});
    pending_.pop_front();
    used += packet.size();
  }
  if (produced.empty()) return;
  auto out = output_.lock();
  if (!out) return;
  if (!sentConfig_) {
    sentConfig_ = true;
    out->deliverBuffer(asc_, 2, *produced.front().from.metadata);
  }
  // Frames of one input go out together, with that input's metadata.
  size_t i = 0;
  while (i < produced.size()) {
    size_t j = i + 1;
    while (j < produced.size() && produced[j].from.input == produced[i].from.input) ++j;
    const size_t begin = produced[i].offset;
    const size_t end = produced[j - 1].offset + produced[j - 1].length;
    out->deliverBuffer(outBuffer_.data() + begin, end - begin, *produced[i].from.metadata);
    i = j;
  }
}

}  // namespace avgraph::iOS
