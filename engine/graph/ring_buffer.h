#pragma once
// A byte ring with its own lock: one thread puts, another gets. A put that does not fit keeps
// the oldest bytes and drops the part of the new ones that has no room.

#include <mutex>

#include "engine/graph/buffer.h"

namespace avgraph {

class RingBuffer : public Buffer {
 public:
  explicit RingBuffer(size_t capacity) : Buffer(capacity) {}

  size_t put(const uint8_t* src, size_t n) override;
  // Copies up to n bytes out, oldest first, and consumes them; zero: overwrite them with zeros
  // in the ring as well. Returns the count.
  size_t get(uint8_t* dst, size_t n, bool zero = false);
  // Not a consuming read: the storage address and min(filled, n), as for Buffer.
  size_t read(const uint8_t** out, size_t n) override;
  void clear() override;
  size_t size() const override;

 private:
  mutable std::mutex mutex_;
  size_t readPos_ = 0;
  size_t writePos_ = 0;
};

}  // namespace avgraph
