/*
 * Keeps a byte ring in the Buffer base's storage under its own mutex. readPos_ and writePos_ wrap
 * modulo capacity_, and size_ counts the filled bytes. put and get each copy in at most two
 * pieces: the run up to the end of storage, then the rest from the start.
 */
#include "engine/graph/ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace avgraph {

size_t RingBuffer::put(const uint8_t* src, size_t n) {
  std::lock_guard<std::mutex> l(mutex_);
  if (!src || capacity_ == 0) return 0;
  // Clamps the count to the free room; for example, with capacity 8 and 6 bytes filled, a put of 5
  // copies 2 and returns 2.
  n = std::min(n, capacity_ - size_);
  const size_t first = std::min(n, capacity_ - writePos_);
  std::memcpy(storage_.get() + writePos_, src, first);
  std::memcpy(storage_.get(), src + first, n - first);
  writePos_ = (writePos_ + n) % capacity_;
  size_ += n;
  return n;
}

size_t RingBuffer::get(uint8_t* dst, size_t n, bool zero) {
  std::lock_guard<std::mutex> l(mutex_);
  if (!dst || capacity_ == 0) return 0;
  const size_t m = std::min(size_, n);
  // When the bytes wrap, first covers the tail and m − first the part at the start; with no wrap,
  // the second copy has length zero.
  const size_t first = std::min(m, capacity_ - readPos_);
  std::memcpy(dst, storage_.get() + readPos_, first);
  std::memcpy(dst + first, storage_.get(), m - first);
  if (zero) {
    std::memset(storage_.get() + readPos_, 0, first);
    std::memset(storage_.get(), 0, m - first);
  }
  readPos_ = (readPos_ + m) % capacity_;
  size_ -= m;
  return m;
}

size_t RingBuffer::read(const uint8_t** out, size_t n) {
  std::lock_guard<std::mutex> l(mutex_);
  if (out) *out = storage_.get();
  return std::min(size_, n);
}

void RingBuffer::clear() {
  std::lock_guard<std::mutex> l(mutex_);
  size_ = 0;
  readPos_ = 0;
  writePos_ = 0;
}

size_t RingBuffer::size() const {
  std::lock_guard<std::mutex> l(mutex_);
  return size_;
}

}  // namespace avgraph
