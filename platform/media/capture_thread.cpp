/*
 * Ends a capture run: a null stop flag is skipped, and a thread that is not joinable counts as
 * already stopped and returns true.
 */
#include "platform/media/capture_thread.h"

namespace platform::media {

bool stopCaptureThread(std::thread& thread, const std::shared_ptr<std::atomic<bool>>& stop) {
  if (stop) *stop = true;
  if (!thread.joinable()) return true;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
    return false;
  }
  thread.join();
  return true;
}

}  // namespace platform::media
