#pragma once
// The last step before the output session: tag the encoded buffers for it. The FLV and RTMP
// framing itself is the output session's.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "engine/graph/interfaces.h"
#include "engine/graph/output_slot.h"

namespace avgraph::rtmp {

// What both packetizers share: one output, and a start time that is kept but not used.
class Packetizer : public ITransform {
 public:
  void setOutput(std::shared_ptr<IOutput> output) override { output_.set(output); }
  void setStartTime(std::chrono::steady_clock::time_point t) override;

 protected:
  OutputSlot<IOutput> output_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point startTime_{};
};

class H264Packetizer : public Packetizer {
 public:
  H264Packetizer() = default;
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
};

class AACPacketizer : public Packetizer {
 public:
  AACPacketizer(float sampleRate = 44100.f, int channels = 2);
  // The first delivery out is always the 2-byte configuration (see the .cpp).
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;

 private:
  float sampleRate_;
  int channels_;
  uint8_t asc_[2] = {0, 0};
  bool sentConfig_ = false;
};

}  // namespace avgraph::rtmp
