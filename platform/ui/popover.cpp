/*
 * PopoverController presents its content screen from whichever screen owns the given view, and
 * records the anchor rectangle and the allowed arrows. Visibility and dismissal both go through
 * the content's own presenting link, so content that dismisses itself also ends the popover.
 */
#include "platform/ui/popover.h"

namespace platform::ui {

PopoverController::PopoverController(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}

std::shared_ptr<PopoverController> PopoverController::make(std::shared_ptr<ViewController> content) {
  return std::make_shared<PopoverController>(std::move(content));
}

bool PopoverController::presentFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated) {
  ViewController* owner = view.owningViewController();
  if (!content_ || !owner) return false;
  // Converted against nullptr so that anchorRect() reports window coordinates.
  anchor_ = view.convertRectTo(rect, nullptr);
  arrows_ = arrowDirections;
  // The screen below stays on screen around a popover.
  content_->modalPresentationStyle = ViewController::PresentationStyle::OverFullScreen;
  owner->presentViewController(content_, animated);
  return true;
}

void PopoverController::dismiss(bool animated) {
  // Guarded so that dismissing content that is not presented does nothing.
  if (isPopoverVisible()) content_->dismissViewController(animated);
}

bool PopoverController::isPopoverVisible() const { return content_ && content_->presentingViewController(); }

}  // namespace platform::ui
