/*
 * Implements picture memory as one zero-filled byte vector holding its planes back to back, each
 * row padded to kRowAlignment, with a readers/writer lock built on a mutex and condition variable
 * and attachments under a second mutex. PixelBufferPool keeps its free list in a shared State that
 * each handed-out buffer's deleter holds only weakly. A returning buffer goes back on that list
 * while the pool lives and the list has room; otherwise it is deleted.
 */
#include "platform/media/pixel_buffer.h"

#include <algorithm>
#include <cstring>

namespace platform::media {

namespace {
// Checked by create and acquire; the private constructor checks no size.
constexpr int kMaxSide = 16384;

// Rounds n up to a multiple of a: alignUp(100, 16) is 112, alignUp(112, 16) stays 112.
size_t alignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }
}  // namespace

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  size_t offset = 0;
  // Each plane starts where the previous one ended, so offset ends as the total byte size.
  auto addPlane = [&](int w, int h, size_t bytesPerSample) {
    Plane p;
    p.width = w;
    p.height = h;
    // For NV12 of width 101, luma rows take 101 bytes padded to 112, and chroma rows take 51 pairs
    // of 2 bytes, 102 padded to 112.
    p.bytesPerRow = alignUp(static_cast<size_t>(w) * bytesPerSample, kRowAlignment);
    p.offset = offset;
    offset += p.bytesPerRow * static_cast<size_t>(h);
    planes_.push_back(p);
  };
  if (format == PixelFormat::BGRA) {
    addPlane(width, height, 4);
  } else {
    addPlane(width, height, 1);
    // Chroma plane of interleaved byte pairs at half resolution rounded up: height 101 gives 51
    // rows.
    addPlane((width + 1) / 2, (height + 1) / 2, 2);
  }
  storage_.assign(offset, 0);
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  return std::shared_ptr<PixelBuffer>(new PixelBuffer(width, height, format));
}

uint8_t* PixelBuffer::planeData(size_t plane) {
  return plane < planes_.size() ? storage_.data() + planes_[plane].offset : nullptr;
}

const uint8_t* PixelBuffer::planeData(size_t plane) const {
  return plane < planes_.size() ? storage_.data() + planes_[plane].offset : nullptr;
}

size_t PixelBuffer::bytesPerRow(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].bytesPerRow : 0;
}

int PixelBuffer::planeWidth(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].width : 0;
}

int PixelBuffer::planeHeight(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].height : 0;
}

bool PixelBuffer::lock(LockMode mode, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(lockMutex_);
  if (mode == LockMode::ReadOnly) {
    // Readers wait only for a writer to leave; a writer waits until there is neither a writer nor
    // any reader.
    if (!lockChanged_.wait_for(l, timeout, [&] { return !writer_; })) return false;
    ++readers_;
  } else {
    if (!lockChanged_.wait_for(l, timeout, [&] { return !writer_ && readers_ == 0; }))
      return false;
    writer_ = true;
  }
  return true;
}

void PixelBuffer::unlock(LockMode mode) {
  {
    std::lock_guard<std::mutex> l(lockMutex_);
    if (mode == LockMode::ReadOnly) {
      // An unmatched read unlock leaves the count at zero; a write unlock clears the writer flag
      // whatever its state.
      if (readers_ > 0) --readers_;
    } else {
      writer_ = false;
    }
  }
  // notify_all, since several readers may become able to proceed at once.
  lockChanged_.notify_all();
}

void PixelBuffer::setColorMatrix(YCbCrMatrix matrix) {
  std::lock_guard<std::mutex> l(attachmentMutex_);
  matrix_ = matrix;
}

YCbCrMatrix PixelBuffer::colorMatrix() const {
  std::lock_guard<std::mutex> l(attachmentMutex_);
  return matrix_;
}

void PixelBuffer::setAttachment(const std::string& key, Json value) {
  std::lock_guard<std::mutex> l(attachmentMutex_);
  attachments_[key] = std::move(value);
}

Json PixelBuffer::attachment(const std::string& key) const {
  std::lock_guard<std::mutex> l(attachmentMutex_);
  auto it = attachments_.find(key);
  return it == attachments_.end() ? Json() : it->second;
}

void PixelBuffer::removeAllAttachments() {
  std::lock_guard<std::mutex> l(attachmentMutex_);
  attachments_.clear();
  // Resets the matrix too, so a recycled buffer starts again at ITU-R 601.
  matrix_ = YCbCrMatrix::ITU_R_601;
}

bool PixelBuffer::copyPixelsFrom(const PixelBuffer& other) {
  if (&other == this) return true;
  if (other.width_ != width_ || other.height_ != height_ || other.format_ != format_) return false;
  for (size_t p = 0; p < planes_.size(); ++p) {
    // Copies at most the shorter stride, so neither buffer's row is overrun.
    const size_t rowBytes = std::min(planes_[p].bytesPerRow, other.planes_[p].bytesPerRow);
    for (int y = 0; y < planes_[p].height; ++y) {
      std::memcpy(planeData(p) + y * planes_[p].bytesPerRow,
                  other.planeData(p) + y * other.planes_[p].bytesPerRow, rowBytes);
    }
  }
  return true;
}

struct PixelBufferPool::State {
  std::mutex mutex;
  std::vector<PixelBuffer*> free;
  size_t maxFree = 8;
  size_t created = 0;
  bool closed = false;
};

PixelBufferPool::PixelBufferPool(int width, int height, PixelFormat format, size_t maxFree)
    : width_(width), height_(height), format_(format), state_(std::make_shared<State>()) {
  state_->maxFree = maxFree;
}

PixelBufferPool::~PixelBufferPool() {
  // Marking closed makes outstanding buffers' deleters free themselves; the freed buffers are
  // deleted outside the lock.
  std::vector<PixelBuffer*> free;
  {
    std::lock_guard<std::mutex> l(state_->mutex);
    state_->closed = true;
    free.swap(state_->free);
  }
  for (PixelBuffer* b : free) delete b;
}

PixelBufferRef PixelBufferPool::acquire() {
  PixelBuffer* raw = nullptr;
  {
    std::lock_guard<std::mutex> l(state_->mutex);
    if (!state_->free.empty()) {
      raw = state_->free.back();
      state_->free.pop_back();
    }
  }
  if (!raw) {
    // Checked here because the private constructor does not validate the size.
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) return nullptr;
    raw = new PixelBuffer(width_, height_, format_);
    std::lock_guard<std::mutex> l(state_->mutex);
    ++state_->created;
  }
  // The deleter holds State weakly, so outstanding buffers do not keep the pool's state alive;
  // once it is gone they are deleted.
  std::weak_ptr<State> weakState = state_;
  return PixelBufferRef(raw, [weakState](PixelBuffer* b) {
    if (auto state = weakState.lock()) {
      // Attachments are cleared before taking the pool mutex; the buffer's own mutex guards them.
      b->removeAllAttachments();
      std::lock_guard<std::mutex> l(state->mutex);
      // With maxFree 0 no buffer is kept and every returning one is deleted.
      if (!state->closed && state->free.size() < state->maxFree) {
        state->free.push_back(b);
        return;
      }
    }
    delete b;
  });
}

size_t PixelBufferPool::freeCount() const {
  std::lock_guard<std::mutex> l(state_->mutex);
  return state_->free.size();
}

size_t PixelBufferPool::created() const {
  std::lock_guard<std::mutex> l(state_->mutex);
  return state_->created;
}

}  // namespace platform::media
