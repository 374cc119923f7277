/*
 * Runs the share panel's step before a start and ignores a second press while that step is
 * pending. The flag lives on the screen and is cleared only in the share's completion, which holds
 * the screen and the sender weakly and drops the start if either has gone.
 */
#include "live/live_share_step.h"

#include "account/share/recorder_share_view.h"
#include "live/base_record_view_controller.h"

namespace ui = platform::ui;

void shareThenStart(BaseRecordViewController& screen, const std::shared_ptr<RecorderShareView>& share,
                    ui::Control* sender, std::function<void(ui::Control*)> start) {
  if (screen.shareStepPending) return;
  if (!share) {
    start(sender);
    return;
  }
  std::weak_ptr<ui::ViewController> weakScreen = static_cast<ui::ViewController&>(screen).weak_from_this();
  // A null sender stays null and is passed on as null; hadSender tells that case apart from a
  // sender that went away.
  std::weak_ptr<ui::View> weakSender = sender ? sender->shared_from_this() : nullptr;
  screen.shareStepPending = true;
  const bool hadSender = sender != nullptr;
  share->startShareWithCompletion([start = std::move(start), weakScreen, weakSender, hadSender](bool) {
    auto owner = std::dynamic_pointer_cast<BaseRecordViewController>(weakScreen.lock());
    if (!owner) return;
    owner->shareStepPending = false;
    auto button = std::dynamic_pointer_cast<ui::Control>(weakSender.lock());
    if (hadSender && !button) return;  // the button went with its screen
    start(button.get());
  });
}
