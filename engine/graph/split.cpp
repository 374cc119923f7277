/*
 * Holds its outputs as weak references, so it never keeps one alive. deliverBuffer and reset copy
 * the live ones into strong references under the lock and then call them with the lock released,
 * so an output may call setOutput on this Split without deadlock.
 */
#include "engine/graph/split.h"

namespace avgraph {

void Split::setOutput(std::shared_ptr<IOutput> output) {
  if (!output) return;
  std::lock_guard<std::mutex> l(mutex_);
  for (auto& weak : outputs_) {
    if (auto held = weak.lock(); held && held.get() == output.get()) return;
  }
  outputs_.push_back(output);
}

std::vector<std::shared_ptr<IOutput>> Split::liveOutputs() const {
  std::vector<std::shared_ptr<IOutput>> live;
  std::lock_guard<std::mutex> l(mutex_);
  live.reserve(outputs_.size());
  for (auto& weak : outputs_) {
    if (auto o = weak.lock()) live.push_back(std::move(o));
  }
  return live;
}

void Split::deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) {
  for (auto& o : liveOutputs()) o->deliverBuffer(data, size, metadata);
}

void Split::reset() {
  for (auto& o : liveOutputs()) o->reset();
}

}  // namespace avgraph
