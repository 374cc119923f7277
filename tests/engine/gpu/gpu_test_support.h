#pragma once
// Shared pieces of the GPU filter tests: capturing the pixel buffers a chain produces and
// waiting, with a bound, for something to happen on the capture or context threads.

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/gpu/glaze_buffer_output.h"
#include "platform/media/pixel_buffer.h"
#include "tests/platform/gl/gl_test_support.h"
#include "tests/platform/gl/png_snapshot.h"

namespace zvtest {

// Collects copies of what a GlazeBufferOutput hands to its callback.
struct BufferCapture {
  std::mutex mutex;
  std::vector<std::shared_ptr<platform::media::PixelBuffer>> pictures;
  std::vector<platform::media::MediaTime> elapsed;

  static void callback(void* object, platform::media::PixelBuffer* buffer,
                       platform::media::MediaTime time) {
    auto* self = static_cast<BufferCapture*>(object);
    auto copy = platform::media::PixelBuffer::create(buffer->width(), buffer->height(), buffer->format());
    copy->copyPixelsFrom(*buffer);
    std::lock_guard guard(self->mutex);
    self->pictures.push_back(copy);
    self->elapsed.push_back(time);
  }
  size_t count() {
    std::lock_guard guard(mutex);
    return pictures.size();
  }
  std::shared_ptr<platform::media::PixelBuffer> last() {
    std::lock_guard guard(mutex);
    return pictures.empty() ? nullptr : pictures.back();
  }
};

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace zvtest
