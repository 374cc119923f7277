#pragma once
// The blurred backdrop behind the contribution popup: the platform's dark blur. The legacy kind
// (systems before 8.0) lays a faint light veil over it, so a snapshot tells them apart.

#include "platform/ui/visual_effect_view.h"

class ZVBlurBackdropView : public platform::ui::VisualEffectView {
  PLATFORM_CLASS(ZVBlurBackdropView, VisualEffectView)
 public:
  enum class Kind { DarkEffect, Legacy };
  ZVBlurBackdropView(platform::ui::Rect frame, Kind kind);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};
