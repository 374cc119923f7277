#pragma once
// Shared pieces of the capture tests: a delegate that records every stream-state report, and
// settings with short bounds so faults show within seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture/ag_simple_session.h"
#include "engine/capture/kr_capture_manager.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"

namespace captest {

struct Report {
  unsigned long state;
  int info;
  bool keep;
  std::optional<std::string> content;
};

class RecordingDelegate : public KRCaptureManagerDelegate {
 public:
  void captureManager(KRCaptureManager*, unsigned long state, int32_t info, bool keep,
                      const std::optional<std::string>& content) override {
    std::lock_guard lock(mutex_);
    reports_.push_back({state, info, keep, content});
    cond_.notify_all();
  }
  std::vector<Report> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // "1 2 6/123 3": states in order, Info with its code.
  std::string summary() {
    std::string s;
    for (auto& r : reports()) {
      if (!s.empty()) s += ' ';
      s += std::to_string(r.state);
      if (r.state == KRStreamStateInfo) s += "/" + std::to_string(r.info);
    }
    return s;
  }
  bool waitFor(const std::function<bool(const std::vector<Report>&)>& pred, int timeoutMs = 20000) {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(reports_); });
  }
  bool waitForState(unsigned long state, int info = 0, int timeoutMs = 20000) {
    return waitFor([&](const auto& list) {
      for (auto& r : list)
        if (r.state == state && (state != KRStreamStateInfo || r.info == info)) return true;
      return false;
    }, timeoutMs);
  }
  std::optional<Report> find(unsigned long state, int info = 0) {
    for (auto& r : reports())
      if (r.state == state && (state != KRStreamStateInfo || r.info == info)) return r;
    return std::nullopt;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    reports_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Report> reports_;
};

// Short recorder bounds, no storage limit, the synthetic devices.
class CaptureSettings {
 public:
  explicit CaptureSettings(const platform::Json& extra = platform::Json::object()) {
    platform::Settings::resetForTests();
    platform::Json patch = {
        // The first picture may take seconds on a loaded machine (the encoder's library loads at
        // first use), and a push never starts without pictures.
        {"recorder", {{"io_timeout_ms", 3000}, {"config_wait_ms", 8000}, {"min_free_bytes", 1}}},
        {"camera", {{"backend", "synthetic"}}},
        {"media", {{"microphone", "synthetic"}}},
    };
    patch.merge_patch(extra);
    platform::Settings::patchForTests(patch);
    platform::media::resetCameraDevicesForTests();
    KRCaptureManager::resetAuthorizationForTests();
  }
  ~CaptureSettings() {
    platform::Settings::resetForTests();
    platform::media::resetCameraDevicesForTests();
  }
};

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// True once `count` has stayed the same for `quiet` (what was in flight has drained and no more
// comes), within `limit`.
inline bool waitStill(const std::function<uint64_t()>& count,
                      std::chrono::milliseconds quiet = std::chrono::milliseconds(500),
                      std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  auto since = std::chrono::steady_clock::now();
  uint64_t last = count();
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t now = count();
    if (now != last) since = std::chrono::steady_clock::now();
    else if (std::chrono::steady_clock::now() - since >= quiet) return true;
    last = now;
  }
  return false;
}

// Waits, at most `limit`, until every task queued on the session's graph queue so far has run
// (a teardown that outlived the caller's bound among them).
inline bool graphQueueDrained(const AGSimpleSession& session,
                              std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  struct Flag {
    std::mutex mutex;
    std::condition_variable cond;
    bool set = false;
  };
  auto flag = std::make_shared<Flag>();
  session.graphQueue().async([flag] {
    std::lock_guard lock(flag->mutex);
    flag->set = true;
    flag->cond.notify_all();
  });
  std::unique_lock lock(flag->mutex);
  return flag->cond.wait_for(lock, limit, [&] { return flag->set; });
}

}  // namespace captest
