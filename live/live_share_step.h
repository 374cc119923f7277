#pragma once
// The share step that the landscape camera screen and the screen-broadcast screen run before
// every start: the share panel's chosen share first, then the live button's own start, whatever
// the share's outcome. While connected the live button acts at once.

#include <functional>
#include <memory>

#include "platform/ui/control.h"

class BaseRecordViewController;
class RecorderShareView;

// Runs `start` with the sender after the panel's share step (at once without a panel). `start`
// is not run when the screen or the sender went away meanwhile. Presses while the step is
// pending are ignored: the panel would end the pending share and both presses would start.
void shareThenStart(BaseRecordViewController& screen, const std::shared_ptr<RecorderShareView>& share,
                    platform::ui::Control* sender, std::function<void(platform::ui::Control*)> start);
