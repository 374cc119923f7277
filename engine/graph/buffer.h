#pragma once
// Owned byte arrays with a capacity and a filled size.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace avgraph {

template <typename Storage>
class TBuffer {
 public:
  virtual ~TBuffer() = default;
  // Copies min(n, capacity) bytes to the start (it does not append); that count is the new
  // filled size and the result.
  virtual size_t put(const uint8_t* src, size_t n) = 0;
  // Stores the storage address in *out and returns min(filled size, n); consumes nothing.
  virtual size_t read(const uint8_t** out, size_t n) = 0;
  // Sets the filled size (clamped to the capacity).
  virtual void setSize(size_t size) = 0;

 protected:
  Storage storage_;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

class Buffer : public TBuffer<std::unique_ptr<uint8_t[]>> {
 public:
  Buffer() = default;
  explicit Buffer(size_t capacity) { resize(capacity); }

  size_t put(const uint8_t* src, size_t n) override;
  size_t read(const uint8_t** out, size_t n) override;
  void setSize(size_t size) override;
  // New storage of that capacity (none for 0), contents not kept, filled size 0.
  virtual size_t resize(size_t capacity);
  virtual size_t size() const { return size_; }
  virtual size_t capacity() const { return capacity_; }
  virtual void clear() { size_ = 0; }
  virtual uint8_t* data() { return storage_.get(); }
  const uint8_t* data() const { return storage_.get(); }
};

}  // namespace avgraph
