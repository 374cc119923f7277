#pragma once
// Holds a camera's processing queue busy from another thread, as a frame in a slow chain does,
// until released (or a bound long past what a test needs, so code that waits for the queue
// ends the test instead of hanging it).

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/gpu/glaze_video_camera.h"

namespace zvtest {

class HeldCameraQueue {
 public:
  explicit HeldCameraQueue(GlazeVideoCamera& camera) {
    std::promise<void> holding;
    auto started = holding.get_future();
    thread_ = std::thread([this, &camera, holding = std::move(holding), done = release_.get_future()]() mutable {
      camera.runSync([&] {
        held_ = true;
        holding.set_value();
        done.wait_for(std::chrono::seconds(10));
        held_ = false;
      });
    });
    started.wait();
  }
  ~HeldCameraQueue() { release(); }
  HeldCameraQueue(const HeldCameraQueue&) = delete;
  HeldCameraQueue& operator=(const HeldCameraQueue&) = delete;

  // Whether the queue is still held: false when the bound ran out first.
  bool held() const { return held_.load(); }
  void release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::atomic<bool> held_{false};
  std::promise<void> release_;
  std::thread thread_;
};

}  // namespace zvtest
