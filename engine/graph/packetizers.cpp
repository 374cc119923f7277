#include "engine/graph/packetizers.h"

namespace avgraph::rtmp {

void Packetizer::setStartTime(std::chrono::steady_clock::time_point t) {
  std::lock_guard<std::mutex> l(mutex_);
  startTime_ = t;
}

void H264Packetizer::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  auto output = output_.lock();
  if (!output) return;
  H264PacketMetadata md(metadata.timestamp, 0, 0, 0, 0);
  output->deliverBuffer(data, size, md);
}

AACPacketizer::AACPacketizer(float sampleRate, int channels)
    : sampleRate_(sampleRate), channels_(channels) {}

void AACPacketizer::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  // Deliveries come from one thread (the mixer's); the lock only guards against a stray second.
  std::lock_guard<std::mutex> l(mutex_);
  if (size == 2 && data && asc_[0] == 0 && asc_[1] == 0) {
    asc_[0] = data[0];
    asc_[1] = data[1];
  }
  auto output = output_.lock();
  if (!output) return;
  AACPacketMetadata md(metadata.timestamp, 0, 0, 0, 0);
  if (sentConfig_) {
    output->deliverBuffer(data, size, md);
  } else {
    // The configuration goes first; a first buffer that is not one is dropped in its favour.
    sentConfig_ = true;
    output->deliverBuffer(asc_, 2, md);
  }
}

}  // namespace avgraph::rtmp
