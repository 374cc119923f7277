/*
 * Makes blur views non-opaque with a clear background and gives each style its tint; Dark and any
 * value outside the enum get the dark tint.
 */
#include "platform/ui/visual_effect_view.h"

namespace platform::ui {

VisualEffectView::VisualEffectView(BlurEffectStyle style, Rect frame) : View(frame), style_(style) {
  setOpaque(false);
  setBackgroundColor(Color::clear());
}

Color VisualEffectView::tintColor() const {
  switch (style_) {
    case BlurEffectStyle::ExtraLight:
      return Color(0.97, 0.97, 0.97, 0.8);
    case BlurEffectStyle::Light:
      return Color(1.0, 1.0, 1.0, 0.3);
    case BlurEffectStyle::Dark:
      break;
  }
  return Color(0.11, 0.11, 0.11, 0.73);
}

}  // namespace platform::ui
