#pragma once
// The "3, 2, 1" count-down over the portrait live screen when the live room has opened: each
// number comes up three times its size and faint, shrinks to its size while turning opaque in
// 0.2 s, and the next follows 0.8 s later; after the "1" the view removes itself. The owner adds
// it with its edges pinned, calls animate() and keeps no reference: its superview holds it.

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

class LiveCountDownView : public platform::ui::View {
  PLATFORM_CLASS(LiveCountDownView, platform::ui::View)
 public:
  explicit LiveCountDownView(platform::ui::Rect frame = {});

  std::shared_ptr<platform::ui::Label> countDownLabel;

  void initViews();
  void animate() { animateWithIndex(3); }
  void animateWithIndex(long n);
};
