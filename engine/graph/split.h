#pragma once
// Fan-out: every buffer goes to each output that still exists, in the order they were added.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/graph/interfaces.h"

namespace avgraph {

class Split : public ITransform {
 public:
  Split() = default;
  // Adds an output unless the same object is already among the live ones.
  void setOutput(std::shared_ptr<IOutput> output) override;
  void deliverBuffer(const uint8_t* data, size_t size, const IMetadata& metadata) override;
  void reset() override;

 private:
  std::vector<std::shared_ptr<IOutput>> liveOutputs() const;

  mutable std::mutex mutex_;
  std::vector<std::weak_ptr<IOutput>> outputs_;
};

}  // namespace avgraph
