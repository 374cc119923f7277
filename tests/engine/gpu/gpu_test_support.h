#pragma once
// Shared pieces of the GPU filter tests: capturing the pixel buffers a chain produces and
// waiting, with a bound, for something to happen on the capture or context threads.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/gpu/glaze_buffer_output.h"
#include "platform/media/camera_pattern.h"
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

using platform::media::PixelBuffer;

// Over R, G and B of two pictures of one size (BGRA or NV12).
inline double psnr(const PixelBuffer& a, const PixelBuffer& b) {
  double squares = 0;
  size_t samples = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const Rgb p = pixelAt(a, x, y), q = pixelAt(b, x, y);
      squares += double((p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b));
      samples += 3;
    }
  if (squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (squares / double(samples)));
}

// A face-like skin ellipse, colour bars with hard steps and soft gradients, all with camera noise.
inline std::shared_ptr<PixelBuffer> portrait(int w, int h) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 7);
  return makeBGRA(w, h, [&](int x, int y) {
    const double dx = (x - w * 0.4) / (w * 0.2), dy = (y - h * 0.5) / (h * 0.35);
    int r, g, b;
    if (dx * dx + dy * dy < 1) {
      r = 200, g = 150, b = 120;
    } else if (x > w * 0.7) {
      const int band = (x / 16) % 6;
      r = band * 40, g = 255 - band * 40, b = y * 255 / h;
    } else {
      r = 60 + x * 100 / w, g = 70, b = 90 + y * 60 / h;
    }
    auto c = [&](double v) { return std::clamp(int(std::lround(v + noise(random))), 0, 255); };
    return Rgb{c(r), c(g), c(b)};
  });
}

// The synthetic back camera's quadrants, counter and flash square, with uniform sensor noise.
inline std::shared_ptr<PixelBuffer> cameraPattern(int w, int h) {
  auto frame = PixelBuffer::create(w, h, platform::media::PixelFormat::NV12FullRange);
  platform::media::drawCameraTestPattern(*frame, false, 30, 30);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> noise(-12, 12);
  return makeBGRA(w, h, [&](int x, int y) {
    const double Y = frame->planeData(0)[size_t(y) * frame->bytesPerRow(0) + size_t(x)];
    const uint8_t* uv = frame->planeData(1) + size_t(y / 2) * frame->bytesPerRow(1) + size_t(x / 2) * 2;
    const double cb = uv[0] - 128.0, cr = uv[1] - 128.0;
    auto c = [&](double v) { return std::clamp(int(std::lround(v)) + noise(random), 0, 255); };
    return Rgb{c(Y + 1.5748 * cr), c(Y - 0.1873 * cb - 0.4681 * cr), c(Y + 1.8556 * cb)};
  });
}

}  // namespace zvtest
