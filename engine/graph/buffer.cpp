/*
 * A fixed-capacity byte store: writes are clipped to the capacity, and resizing drops the
 * contents.
 */
#include "engine/graph/buffer.h"

#include <algorithm>
#include <cstring>

namespace avgraph {

size_t Buffer::put(const uint8_t* src, size_t n) {
  n = std::min(n, capacity_);
  if (n > 0 && src) std::memcpy(storage_.get(), src, n);
  // A null source leaves the buffer empty rather than holding n old bytes.
  size_ = src ? n : 0;
  return size_;
}

size_t Buffer::read(const uint8_t** out, size_t n) {
  if (out) *out = storage_.get();
  return std::min(size_, n);
}

void Buffer::setSize(size_t size) { size_ = std::min(size, capacity_); }

size_t Buffer::resize(size_t capacity) {
  storage_.reset(capacity ? new uint8_t[capacity] : nullptr);
  capacity_ = capacity;
  size_ = 0;
  return capacity_;
}

}  // namespace avgraph
