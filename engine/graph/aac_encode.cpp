#include "engine/graph/aac_encode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/log.h"

namespace avgraph::iOS {

AACEncode::AACEncode(int sampleRate, int channels)
    : bytesPerFrame_(static_cast<size_t>(channels > 0 ? channels : 1) * 2),
      sampleRate_(sampleRate > 0 ? sampleRate : 44100),
      failures_(std::max(1, sampleRate_ / platform::media::AacEncoder::kFramesPerPacket)) {
  auto asc = platform::media::AacEncoder::audioSpecificConfig(sampleRate, channels);
  asc_[0] = asc[0];
  asc_[1] = asc[1];
  std::string error;
  encoder_ = platform::media::AacEncoder::create(sampleRate, channels, kBitRate, &error);
  if (!encoder_) {
    setupError_ = error;
    platform::logf("Error setting up audio encoder %d: %s", -1, error.c_str());
    return;
  }
  maxPacketSize_ = encoder_->maxOutputPacketSize();
}

AACEncode::~AACEncode() = default;

void AACEncode::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  if (!data) return;
  const size_t frameBytes = bytesPerFrame_ * platform::media::AacEncoder::kFramesPerPacket;
  const size_t chunks = size / frameBytes;  // frames beyond the last whole 1024 are dropped
  if (!encoder_) {
    // No encoder: every chunk of sound is lost, as a failed encode loses it.
    for (size_t c = 0; c < chunks; ++c) chunkFailed("could not be set up (" + setupError_ + ")");
    return;
  }
  if (counters_ && size % frameBytes) counters_->encoderDropped.fetch_add((size % frameBytes) / bytesPerFrame_);
  if (chunks == 0) return;
  if (outBuffer_.capacity() < chunks * maxPacketSize_) outBuffer_.resize(chunks * maxPacketSize_);

  const auto* audio = dynamic_cast<const AudioBufferMetadata*>(&metadata);
  const double frameMs = 1000.0 * platform::media::AacEncoder::kFramesPerPacket / sampleRate_;
  // The time of chunk c of this input (0 stays "not stamped").
  auto chunkMetadata = [&](size_t c) {
    auto md = audio ? std::make_shared<AudioBufferMetadata>(*audio) : std::make_shared<AudioBufferMetadata>(0.0);
    md->timestamp = metadata.timestamp > 0 ? metadata.timestamp + double(c) * frameMs : metadata.timestamp;
    return md;
  };

  // Frames produced by this call, each with the time of the sound it decodes to.
  struct Out {
    size_t offset, length;
    std::shared_ptr<const AudioBufferMetadata> metadata;
  };
  std::vector<Out> produced;
  size_t used = 0;
  std::vector<uint8_t> packet;
  // The PCM is 16-bit interleaved; alignment of the caller's bytes is not guaranteed.
  std::vector<int16_t> pcm(frameBytes / 2);
  for (size_t c = 0; c < chunks; ++c) {
    auto md = chunkMetadata(c);
    // The encoder's first frame is its priming (it decodes to silence): it goes one frame before
    // the first chunk's time. Stamped sound starts once that frame can carry a stamp of 1 or more,
    // since further on a stamp below 1 means "not stamped".
    if (!started_ && md->timestamp > 0 && md->timestamp - frameMs < 1.0) continue;
    std::memcpy(pcm.data(), data + c * frameBytes, frameBytes);
    if (!started_) {
      auto priming = chunkMetadata(c);
      if (priming->timestamp > 0) priming->timestamp -= frameMs;
      pending_.push_back(priming);
    }
    pending_.push_back(md);
    bool got = false;
    if (!encoder_->encode(pcm.data(), platform::media::AacEncoder::kFramesPerPacket, &packet, &got)) {
      pending_.pop_back();  // that chunk never entered the encoder
      if (!started_) pending_.pop_back();
      if (counters_) counters_->encoderDropped.fetch_add(platform::media::AacEncoder::kFramesPerPacket);
      chunkFailed("failed");
      continue;
    }
    failures_.succeeded();
    started_ = true;
    if (!got || pending_.empty()) continue;
    if (packet.size() > outBuffer_.capacity() - used) continue;  // cannot happen: max packet size
    std::memcpy(outBuffer_.data() + used, packet.data(), packet.size());
    // Frames decode to what went in one frame before: the priming first, then each chunk in turn.
    produced.push_back({used, packet.size(), pending_.front()});
    pending_.pop_front();
    used += packet.size();
  }
  if (produced.empty()) return;
  auto out = output_.lock();
  if (!out) return;
  if (!sentConfig_) {
    sentConfig_ = true;
    out->deliverBuffer(asc_, 2, *produced.front().metadata);
  }
  // One frame per delivery, each with its own time.
  for (const auto& frame : produced)
    out->deliverBuffer(outBuffer_.data() + frame.offset, frame.length, *frame.metadata);
}

void AACEncode::chunkFailed(const std::string& what) {
  failures_.failed("the audio encoder (AAC) " + what + ": " + std::to_string(failures_.limit()) +
                   " frames of sound in a row not encoded");
}

}  // namespace avgraph::iOS
