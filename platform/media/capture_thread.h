#pragma once
// The capture threads of the camera and the microphone: one stop flag per run, shared with the
// thread, so a thread that is told to stop from its own callback never touches its device again.

#include <atomic>
#include <memory>
#include <thread>

namespace platform::media {

// Raises the run's stop flag and joins its thread; called on that thread itself (from a
// callback) it detaches it instead and returns false, because joining would wait for itself.
bool stopCaptureThread(std::thread& thread, const std::shared_ptr<std::atomic<bool>>& stop);

}  // namespace platform::media
