/*
 * Logs a notice for the streamer and queues it as a toast on the front screen, and judges whether
 * a disk is nearly full from the space statvfs reports.
 */
#include "foundation/shell/streamer_notice.h"

#include <sys/statvfs.h>

#include <filesystem>

#include "foundation/ui/progress.h"
#include "platform/base/log.h"
#include "platform/dispatch/queue.h"
#include "platform/ui/application.h"
#include "platform/ui/finders.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace zv {

void tellStreamer(const std::string& text) {
  platform::logf("[notice] %s", text.c_str());
  platform::dispatch::mainQueue().async([text] {
    auto window = platform::ui::Application::shared().keyWindow();
    // With no key window or no front screen the toast is dropped; the log line already stands.
    auto* front = window ? platform::ui::frontViewController(window.get()) : nullptr;
    if (front) showTextHUD(*front->view(), text);
  });
}

bool diskFullAt(const std::string& path) {
  // 4 << 20 bytes is 4 MiB, 4,194,304 bytes.
  constexpr unsigned long long kNearlyFull = 4ull << 20;
  std::error_code ec;
  std::filesystem::path at(path);
  // The nearest folder that exists holds what would have been written.
  while (!at.empty() && !std::filesystem::exists(at, ec)) at = at.parent_path();
  struct statvfs fs {};
  // A path with no existing ancestor, or a failing statvfs, counts as not full.
  if (at.empty() || ::statvfs(at.c_str(), &fs) != 0) return false;
  // Free space is available blocks times fragment size: 1,000 blocks of 4096 bytes make 4,096,000
  // bytes, below the bound, so full.
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kNearlyFull;
}

}  // namespace zv
