#pragma once
// A blur over what lies behind the view, with the style's tint. The view tree only records it;
// the renderer blurs the backdrop when it draws the view.

#include "platform/ui/view.h"

namespace platform::ui {

enum class BlurEffectStyle { ExtraLight, Light, Dark };

class VisualEffectView : public View {
  PLATFORM_CLASS(VisualEffectView, View)
 public:
  explicit VisualEffectView(BlurEffectStyle style, Rect frame = {});
  BlurEffectStyle style() const { return style_; }
  // The tint laid over the blurred backdrop.
  Color tintColor() const;
  // Points of backdrop averaged into one.
  double blurRadius() const { return 12.0; }

 private:
  BlurEffectStyle style_;
};

}  // namespace platform::ui
