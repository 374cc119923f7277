#include "live/live_share_step.h"

#include "account/share/recorder_share_view.h"

namespace ui = platform::ui;

void shareThenStart(const std::shared_ptr<RecorderShareView>& share, ui::Control* sender,
                    std::function<void(ui::Control*)> start) {
  if (!share) {
    start(sender);
    return;
  }
  std::weak_ptr<ui::View> weakSender = sender ? sender->shared_from_this() : nullptr;
  share->startShareWithCompletion([start = std::move(start), weakSender, hadSender = sender != nullptr](bool) {
    auto button = std::dynamic_pointer_cast<ui::Control>(weakSender.lock());
    if (hadSender && !button) return;  // the button went with its screen
    start(button.get());
  });
}
