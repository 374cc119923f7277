/*
 * Builds a dark blur that lets touches through; the legacy kind adds an 8% white veil.
 */
#include "gifts/zv_blur_backdrop_view.h"

ZVBlurBackdropView::ZVBlurBackdropView(platform::ui::Rect frame, Kind kind)
    : VisualEffectView(platform::ui::BlurEffectStyle::Dark, frame), kind_(kind) {
  setUserInteractionEnabled(false);
  if (kind == Kind::Legacy) setBackgroundColor(platform::ui::Color(1, 1, 1, 0.08));
}
