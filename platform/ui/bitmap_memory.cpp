#include "platform/ui/bitmap_memory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace platform::ui {

namespace {

// Only a few everyday-sized buffers stay; bitmaps are let go on any thread, hence the lock.
class BitmapMemory {
 public:
  // A cleared surface of w x h pixels, or null; its memory comes back here when it goes.
  static cairo_surface_t* cleared(cairo_format_t format, int w, int h) {
    // Past cairo's largest side the surface could not use it.
    constexpr int kLargestSide = 32767;
    const int stride = cairo_format_stride_for_width(format, w);
    if (stride <= 0 || h <= 0 || w > kLargestSide || h > kLargestSide) return nullptr;
    const size_t bytes = size_t(stride) * size_t(h);
    Buffer* buffer = shared().take(bytes);
    if (!buffer) return nullptr;
    std::memset(buffer->data.get(), 0, bytes);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(buffer->data.get(), format, w, h, stride);
    static cairo_user_data_key_t key;
    if (cairo_surface_set_user_data(surface, &key, buffer, +[](void* b) { shared().give(static_cast<Buffer*>(b)); }) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      shared().give(buffer);
      return nullptr;
    }
    return surface;
  }

 private:
  struct Buffer {
    std::unique_ptr<unsigned char[]> data;
    size_t capacity = 0;
  };
  static BitmapMemory& shared() {
    static BitmapMemory* memory = new BitmapMemory;  // outlives every bitmap, never destroyed
    return *memory;
  }
  Buffer* take(size_t bytes) {
    {
      std::lock_guard lock(mutex_);
      // The smallest that is large enough, and no more than twice what is asked: a large buffer
      // stays for a large bitmap, and a small bitmap kept long (a cached row) never holds a
      // window's worth of memory.
      auto best = free_.end();
      for (auto it = free_.begin(); it != free_.end(); ++it)
        if ((*it)->capacity >= bytes && (*it)->capacity / 2 <= bytes &&
            (best == free_.end() || (*it)->capacity < (*best)->capacity))
          best = it;
      if (best != free_.end()) {
        Buffer* buffer = best->release();
        free_.erase(best);
        return buffer;
      }
    }
    auto buffer = std::make_unique<Buffer>();
    buffer->data.reset(new (std::nothrow) unsigned char[bytes]);
    if (!buffer->data) return nullptr;
    buffer->capacity = bytes;
    return buffer.release();
  }
  void give(Buffer* given) {
    std::unique_ptr<Buffer> buffer(given);
    if (buffer->capacity > kLargestKept) return;
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
    if (free_.size() > kKept) free_.erase(free_.begin());  // the longest unused goes
  }

  static constexpr size_t kKept = 4;
  static constexpr size_t kLargestKept = 4u << 20;
  std::vector<std::unique_ptr<Buffer>> free_;
  std::mutex mutex_;
};

}  // namespace

cairo_surface_t* clearedBitmap(cairo_format_t format, int w, int h) { return BitmapMemory::cleared(format, w, h); }

}  // namespace platform::ui
