#pragma once
// A popover for a pad: a screen shown over the presenting screen, anchored to a rectangle of
// a view, until it is dismissed or its screen dismisses itself.

#include <memory>

#include "platform/ui/view_controller.h"

namespace platform::ui {

namespace popover_arrow {
constexpr unsigned Up = 1, Down = 2, Left = 4, Right = 8, Any = 15;
}

class PopoverController : public std::enable_shared_from_this<PopoverController> {
 public:
  explicit PopoverController(std::shared_ptr<ViewController> content);
  static std::shared_ptr<PopoverController> make(std::shared_ptr<ViewController> content);

  const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
  // Presents the content from the screen that owns `view`; false when the view is on no screen.
  bool presentFromRect(const Rect& rect, View& view, unsigned arrowDirections, bool animated);
  void dismiss(bool animated);
  // True while the content is presented.
  bool isPopoverVisible() const;

  // Where it points: the rectangle in window coordinates and the allowed arrows.
  Rect anchorRect() const { return anchor_; }
  unsigned arrowDirections() const { return arrows_; }

 private:
  std::shared_ptr<ViewController> content_;
  Rect anchor_;
  unsigned arrows_ = 0;
};

}  // namespace platform::ui
