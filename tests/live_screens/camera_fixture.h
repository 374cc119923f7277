#pragma once
// A window on a manual clock with the synthetic camera: the pieces of the camera screens can be
// tried against a real capture manager (GPU chain, preview) without the live session.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/capture/kr_capture_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/media/camera_device.h"
#include "tests/support/ui/ui_harness.h"

namespace livetest {

// Synthetic devices and a fresh camera-access status; set after the harness, which resets the
// settings.
inline void useSyntheticDevices(const platform::Json& extra = platform::Json::object()) {
  platform::Json patch = {{"camera", {{"backend", "synthetic"}}}, {"media", {{"microphone", "synthetic"}}}};
  patch.merge_patch(extra);
  platform::Settings::patchForTests(patch);
  platform::media::resetCameraDevicesForTests();
  KRCaptureManager::resetAuthorizationForTests();
}

// Waits in real time for work of the engine's threads (the GPU chain, the graph queue).
inline bool waitReal(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Runs the main loop until `done`: virtual time moves to timers due meanwhile and by `bound` at
// most, and the wait gives up only once `bound` has passed in real time too (with the clock held
// from the virtual bound on, answers and engine reports still come in). `settle` runs at the end.
inline bool waitOnMainLoop(const std::function<bool()>& done, std::chrono::seconds bound,
                           const std::function<void()>& settle = {}) {
  auto& loop = platform::dispatch::RunLoop::main();
  const auto realEnd = std::chrono::steady_clock::now() + bound;
  bool ok = loop.runUntil(done, bound);
  while (!ok && std::chrono::steady_clock::now() < realEnd) ok = loop.runUntil(done, std::chrono::milliseconds(0));
  if (settle) settle();
  return ok;
}

// Collects the log lines while it lives.
class LogLines {
 public:
  LogLines() {
    previous_ = platform::setLogSink([this](platform::LogLevel, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogLines() { platform::setLogSink(previous_); }
  bool contains(const std::string& part) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  platform::LogSink previous_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace livetest
