#pragma once
// Reference-counted picture memory shared by the camera, the GPU chain and the encoders.
// Planes are laid out row by row; rows may be padded (read bytesPerRow, never assume width).
// Locking says how a holder uses the memory: any number of readers or one writer at a time.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/settings.h"

namespace platform::media {

enum class PixelFormat { BGRA, NV12VideoRange, NV12FullRange };
enum class YCbCrMatrix { ITU_R_601, ITU_R_709 };

enum class LockMode { ReadOnly, ReadWrite };

class PixelBuffer : public std::enable_shared_from_this<PixelBuffer> {
 public:
  // Rows are aligned to this many bytes; sizes that are already multiples of 16 pixels have
  // no padding at all.
  static constexpr size_t kRowAlignment = 16;

  // Null for a non-positive or absurd size (either side above 16384).
  static std::shared_ptr<PixelBuffer> create(int width, int height, PixelFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool isNV12() const { return format_ != PixelFormat::BGRA; }

  size_t planeCount() const { return planes_.size(); }
  // Null for a plane index out of range.
  uint8_t* planeData(size_t plane);
  const uint8_t* planeData(size_t plane) const;
  size_t bytesPerRow(size_t plane) const;
  int planeWidth(size_t plane) const;   // in samples of that plane (NV12 chroma: pairs)
  int planeHeight(size_t plane) const;
  size_t dataSize() const { return storage_.size(); }

  // Readers share, a writer is alone. Waits at most `timeout`; false when it ran out.
  bool lock(LockMode mode, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  void unlock(LockMode mode);

  // Attachments travel with the picture. The colour matrix says how its YCbCr was made (or is
  // to be made from BGRA); default ITU-R 601.
  void setColorMatrix(YCbCrMatrix matrix);
  YCbCrMatrix colorMatrix() const;
  void setAttachment(const std::string& key, Json value);
  Json attachment(const std::string& key) const;  // null when absent
  void removeAllAttachments();

  // Copies the pixels of another buffer of the same size and format (rows may differ).
  bool copyPixelsFrom(const PixelBuffer& other);

  ~PixelBuffer() = default;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

 private:
  friend class PixelBufferPool;
  PixelBuffer(int width, int height, PixelFormat format);

  struct Plane {
    size_t offset = 0;
    size_t bytesPerRow = 0;
    int width = 0;
    int height = 0;
  };

  int width_;
  int height_;
  PixelFormat format_;
  std::vector<Plane> planes_;
  std::vector<uint8_t> storage_;

  mutable std::mutex lockMutex_;
  std::condition_variable lockChanged_;
  int readers_ = 0;
  bool writer_ = false;

  mutable std::mutex attachmentMutex_;
  YCbCrMatrix matrix_ = YCbCrMatrix::ITU_R_601;
  std::map<std::string, Json> attachments_;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// Hands out buffers of one size and format and takes them back when their last reference goes
// away. The pool may be destroyed before the buffers it handed out; they are then freed.
class PixelBufferPool {
 public:
  // maxFree: buffers kept for reuse; more returning buffers are freed.
  PixelBufferPool(int width, int height, PixelFormat format, size_t maxFree = 8);
  ~PixelBufferPool();

  // Null only when the size is invalid. A recycled buffer comes back without attachments.
  PixelBufferRef acquire();

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  size_t freeCount() const;
  size_t created() const;

  PixelBufferPool(const PixelBufferPool&) = delete;
  PixelBufferPool& operator=(const PixelBufferPool&) = delete;

 private:
  struct State;
  int width_;
  int height_;
  PixelFormat format_;
  std::shared_ptr<State> state_;
};

}  // namespace platform::media
