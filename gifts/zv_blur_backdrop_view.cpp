#include "gifts/zv_blur_backdrop_view.h"

ZVBlurBackdropView::ZVBlurBackdropView(platform::ui::Rect frame, Kind kind) : View(frame), kind_(kind) {
  setUserInteractionEnabled(false);
  setBackgroundColor(kind == Kind::DarkEffect ? platform::ui::Color(0.07, 0.07, 0.09, 0.82)
                                              : platform::ui::Color(0.2, 0.2, 0.22, 0.78));
}
