/*
 * A thread-safe IOutput fake. Each deliverBuffer call is copied into a Delivery that holds the
 * bytes, the metadata's type() as tag and its timestamp, and reset calls are counted. Tests read
 * the results from other threads through take and count.
 */
#pragma once
// Small recording fakes for graph tests.

#include <mutex>
#include <string>
#include <vector>

#include "engine/graph/interfaces.h"

namespace zvtest {

struct Delivery {
  std::vector<uint8_t> bytes;
  int32_t tag = 0;
  double timestamp = 0;
};

class RecordingOutput : public avgraph::IOutput {
 public:
  void deliverBuffer(const uint8_t* data, size_t size, const avgraph::IMetadata& md) override {
    std::lock_guard<std::mutex> l(mutex);
    Delivery d;
    // Null or empty data is still recorded, with its tag and timestamp and an empty byte vector.
    if (data && size) d.bytes.assign(data, data + size);
    d.tag = md.type();
    d.timestamp = md.timestamp;
    deliveries.push_back(std::move(d));
    onDelivery(md);
  }
  void reset() override {
    std::lock_guard<std::mutex> l(mutex);
    ++resets;
  }
  // Returns a copy and leaves the recorded deliveries in place, so repeated calls see everything
  // delivered so far.
  std::vector<Delivery> take() {
    std::lock_guard<std::mutex> l(mutex);
    return deliveries;
  }
  size_t count() {
    std::lock_guard<std::mutex> l(mutex);
    return deliveries.size();
  }
  // A hook for subclasses; it is called with the mutex still held.
  virtual void onDelivery(const avgraph::IMetadata&) {}

  std::mutex mutex;
  std::vector<Delivery> deliveries;
  int resets = 0;
};

}  // namespace zvtest
